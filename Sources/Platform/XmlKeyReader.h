#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

/// A reader of plain XML property lists that builds only the values of a few top-level keys,
/// through `Values` (whole QVariants, or only what a scan takes).
/// It accepts a strict subset of what libplist reads (the layout every tool writes: an XML
/// declaration, a doctype, <plist> around one <dict>, the usual value tags without
/// attributes) and says "unsure" on anything else, which then goes to libplist. Within that
/// subset the two agree value for value; a test holds them side by side.
template <class Values>
class XmlKeyReader {
public:
    using Value = typename Values::Value;
    using Map = typename Values::Map;
    using List = typename Values::List;

    XmlKeyReader(const QByteArray& bytes, const QList<QByteArray>& keys)
        : m_p(bytes.constData()), m_end(bytes.constData() + bytes.size()), m_keys(keys)
    {
    }

    /// The values, or nothing when unsure.
    std::optional<Map> read()
    {
        skipSpace();
        if (startsWith("<?xml") && !readDeclaration())
            return std::nullopt;
        skipSpace();
        if (startsWith("<!DOCTYPE") && !skipDoctype())
            return std::nullopt;
        skipSpace();
        if (!openPlist())
            return std::nullopt;
        skipSpace();
        Tag tag;
        if (!readTag(&tag) || tag.name != "dict" || tag.closing)
            return std::nullopt;
        Map result;
        if (!tag.empty && !readDict(0, &result, true))
            return std::nullopt;
        skipSpace();
        if (!readTag(&tag) || tag.name != "plist" || !tag.closing)
            return std::nullopt;
        skipSpace();
        while (m_p < m_end && *m_p == '\0')
            ++m_p; // NULs padding the end, as the libplist path tolerates them
        if (m_p != m_end)
            return std::nullopt;
        return result;
    }

private:
    static constexpr int kMaxDepth = 32; // deeper files go to libplist and its guards

    struct Tag {
        std::string_view name;
        bool closing = false;
        bool empty = false; // <name/>
    };

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void skipSpace()
    {
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
    }
    bool startsWith(std::string_view text) const
    {
        return size_t(m_end - m_p) >= text.size() && std::memcmp(m_p, text.data(), text.size()) == 0;
    }

    // <?xml version="1.0" encoding="UTF-8"?>, written out in full: libplist refuses a whole file
    // for a declaration it cannot read (a NUL, a quote left open), and any other encoding is
    // its to judge, so anything but these plain attributes goes to libplist.
    bool readDeclaration()
    {
        m_p += 5; // "<?xml"
        bool versionSeen = false;
        for (;;) {
            const char* const before = m_p;
            skipSpace();
            if (startsWith("?>")) {
                m_p += 2;
                return versionSeen;
            }
            if (m_p == before)
                return false; // attributes are set apart by spaces
            std::string_view name;
            std::string_view value;
            if (!readAttribute(&name, &value))
                return false;
            if (name == "version" && !versionSeen && value == "1.0")
                versionSeen = true;
            else if (name == "encoding" && versionSeen && (value == "UTF-8" || value == "utf-8"))
                continue;
            else if (name == "standalone" && versionSeen && (value == "yes" || value == "no"))
                continue;
            else
                return false;
        }
    }

    // name="value" or name='value', the value plain printable ASCII without markup.
    bool readAttribute(std::string_view* name, std::string_view* value)
    {
        const char* start = m_p;
        while (m_p < m_end && *m_p >= 'a' && *m_p <= 'z')
            ++m_p;
        *name = std::string_view(start, size_t(m_p - start));
        if (name->empty() || m_p >= m_end || *m_p != '=')
            return false;
        ++m_p;
        return readLiteral(value);
    }

    // "text" or 'text', plain printable ASCII without markup: the text between the quotes.
    bool readLiteral(std::string_view* text)
    {
        if (m_p >= m_end || (*m_p != '"' && *m_p != '\''))
            return false;
        const char quote = *m_p++;
        const char* const start = m_p;
        while (m_p < m_end && *m_p != quote) {
            if (!isPlainLiteral(*m_p))
                return false;
            ++m_p;
        }
        if (m_p == m_end)
            return false;
        *text = std::string_view(start, size_t(m_p - start));
        ++m_p;
        return true;
    }

    static bool isPlainLiteral(char c)
    {
        return c >= 0x20 && c < 0x7F && c != '<' && c != '>' && c != '&' && c != '"' && c != '\'';
    }

    // <!DOCTYPE plist PUBLIC "..." "..."> (or SYSTEM "..."), without an internal subset, each
    // literal closed and plain: anything else, libplist may refuse whole.
    bool skipDoctype()
    {
        m_p += 9; // "<!DOCTYPE"
        const auto spaces = [this] {
            const char* const before = m_p;
            skipSpace();
            return m_p != before;
        };
        const auto literal = [this] {
            std::string_view text;
            return readLiteral(&text);
        };
        if (!spaces() || !startsWith("plist"))
            return false;
        m_p += 5;
        const bool spaced = spaces();
        if (spaced && startsWith("PUBLIC")) {
            m_p += 6;
            if (!spaces() || !literal() || !spaces() || !literal())
                return false;
        } else if (spaced && startsWith("SYSTEM")) {
            m_p += 6;
            if (!spaces() || !literal())
                return false;
        }
        skipSpace();
        if (m_p >= m_end || *m_p != '>')
            return false;
        ++m_p;
        return true;
    }

    // <plist> or <plist version="1.0">: attributes in plain quotes, no markup inside them.
    bool openPlist()
    {
        if (!startsWith("<plist") || m_end - m_p < 7 || !(isSpace(m_p[6]) || m_p[6] == '>'))
            return false;
        char quote = 0;
        for (const char* q = m_p + 6; q < m_end; ++q) {
            const char c = *q;
            if (c == '<' || c == '&' || c == '\0' || (c == '>' && quote))
                return false;
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '/') {
                return false;
            } else if (c == '>') {
                m_p = q + 1;
                return true;
            }
        }
        return false;
    }

    // A tag without attributes: <name>, </name> or <name/>, spaces allowed before the end.
    bool readTag(Tag* tag)
    {
        if (m_p >= m_end || *m_p != '<')
            return false;
        const char* q = m_p + 1;
        tag->closing = q < m_end && *q == '/';
        if (tag->closing)
            ++q;
        const char* name = q;
        while (q < m_end && *q >= 'a' && *q <= 'z')
            ++q;
        if (q == name)
            return false; // a comment, CDATA, a processing instruction, an odd name
        tag->name = std::string_view(name, size_t(q - name));
        while (q < m_end && isSpace(*q))
            ++q;
        tag->empty = false;
        if (q < m_end && *q == '/' && !tag->closing) {
            tag->empty = true;
            ++q;
        }
        if (q >= m_end || *q != '>')
            return false;
        m_p = q + 1;
        return true;
    }

    // The text up to the closing tag of `name`, which must follow it. Plain text only:
    // entities, CDATA, NULs and carriage returns are libplist's to read.
    bool readText(std::string_view name, std::string_view* text)
    {
        const char* start = m_p;
        bool ascii = true;
        while (m_p < m_end && *m_p != '<') {
            const char c = *m_p;
            if (c == '&' || c == '\0' || c == '\r')
                return false;
            ascii = ascii && (c & 0x80) == 0;
            ++m_p;
        }
        *text = std::string_view(start, size_t(m_p - start));
        if (!ascii && !isValidUtf8(*text))
            return false;
        Tag tag;
        return readTag(&tag) && tag.closing && tag.name == name;
    }

    static bool isValidUtf8(std::string_view text)
    {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
        return !decoder.hasError();
    }

    static bool allOf(std::string_view text, bool (*accepts)(char))
    {
        return std::all_of(text.begin(), text.end(), accepts);
    }

    // One value after its opening tag; built into `out` unless that is null (a value of a key
    // nobody asked for, which is only checked).
    bool readValue(const Tag& tag, int depth, Value* out)
    {
        if (tag.closing || depth > kMaxDepth)
            return false;
        const std::string_view name = tag.name;
        if (name == "dict") {
            Map map;
            if (!tag.empty && !readDict(depth, out ? &map : nullptr, false))
                return false;
            if (out)
                *out = Values::fromMap(std::move(map));
            return true;
        }
        if (name == "array") {
            List list;
            if (!tag.empty && !readArray(depth, out ? &list : nullptr))
                return false;
            if (out)
                *out = Values::fromList(std::move(list));
            return true;
        }
        if (name == "true" || name == "false") {
            if (out)
                *out = Values::fromBool(name == "true");
            return tag.empty;
        }
        if (tag.empty) {
            if (out)
                *out = Values::fromString(std::string_view("")); // libplist's empty text, not a null one
            return name == "string";
        }
        std::string_view text;
        return readText(name, &text) && readTextValue(name, text, out);
    }

    // The value of an element that holds text.
    static bool readTextValue(std::string_view name, std::string_view text, Value* out)
    {
        if (name == "string") {
            if (out)
                *out = Values::fromString(text);
            return true;
        }
        if (name == "integer") {
            const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
            // A leading zero makes libplist read the rest as octal ("0284" is 2): libplist's to read.
            if (digits.empty() || digits.size() > 18 || (digits.size() > 1 && digits.front() == '0') ||
                !allOf(digits, [](char c) { return c >= '0' && c <= '9'; }))
                return false;
            if (out)
                *out = Values::fromInteger(qint64(std::strtoll(std::string(text).c_str(), nullptr, 10)));
            return true;
        }
        // The rest are only checked: a key the caller wants with such a value goes to libplist.
        return !out && isPlainText(name, text);
    }

    static bool isPlainText(std::string_view name, std::string_view text)
    {
        if (name == "real")
            return !text.empty() && allOf(text, [](char c) {
                return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
            });
        if (name == "date")
            return !text.empty() && allOf(text, [](char c) {
                return (c >= '0' && c <= '9') || c == '-' || c == ':' || c == 'T' || c == 'Z';
            });
        if (name == "data")
            return allOf(text, [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                       c == '/' || c == '=' || isSpace(c);
            });
        return false;
    }

    // The next tag inside a container; `*ended` when it is the container's own closing tag
    // (any other closing tag is malformed).
    bool nextInside(std::string_view container, Tag* tag, bool* ended)
    {
        skipSpace();
        if (!readTag(tag))
            return false;
        *ended = tag->closing;
        return !tag->closing || tag->name == container;
    }

    // Hands each entry's opening tag to `readEntry` until `container` closes.
    template <class ReadEntry>
    bool readEntries(std::string_view container, ReadEntry&& readEntry)
    {
        for (;;) {
            Tag tag;
            bool ended = false;
            if (!nextInside(container, &tag, &ended))
                return false;
            if (ended)
                return true;
            if (!readEntry(tag))
                return false;
        }
    }

    bool readArray(int depth, List* out)
    {
        return readEntries("array", [&](const Tag& tag) {
            Value value;
            if (!readValue(tag, depth + 1, out ? &value : nullptr))
                return false;
            if (out)
                Values::append(*out, std::move(value));
            return true;
        });
    }

    // Keys then values; at the top only the wanted keys are built. A later entry of the same
    // key replaces an earlier one, as in libplist.
    bool readDict(int depth, Map* out, bool top)
    {
        return readEntries("dict", [&](Tag tag) {
            std::string_view key;
            if (tag.name != "key" || tag.empty || !readText("key", &key))
                return false;
            skipSpace();
            if (!readTag(&tag))
                return false;
            const bool wanted = out && (!top || isWanted(key));
            Value value;
            if (!readValue(tag, depth + 1, wanted ? &value : nullptr))
                return false;
            if (wanted)
                Values::insert(*out, key, std::move(value));
            return true;
        });
    }

    bool isWanted(std::string_view key) const
    {
        return std::any_of(m_keys.cbegin(), m_keys.cend(), [key](const QByteArray& wanted) {
            return size_t(wanted.size()) == key.size() && std::memcmp(wanted.constData(), key.data(), key.size()) == 0;
        });
    }

    const char* m_p;
    const char* const m_end;
    const QList<QByteArray>& m_keys;
};
