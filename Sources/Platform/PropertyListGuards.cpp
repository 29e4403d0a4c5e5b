#include "Platform/PropertyListGuards.h"

#include "Platform/BinaryPlistLayout.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace PropertyListGuards {

namespace {

// libplist parses and frees containers recursively: a hostile file nested some 100,000
// levels deep overflows the stack. Real Info.plists nest a handful of levels, so anything
// deeper than this is refused before libplist sees it.
constexpr int kMaxNesting = 512;

// Deepest <array>/<dict> nesting of an XML plist, counted on the raw tags. Comments and
// CDATA sections are skipped as a parser skips them, so "<!--</array>-->" cannot hide
// real depth.
bool xmlNestingWithinLimit(const QByteArray& bytes)
{
    const auto skipPast = [](const char* from, const char* end, const char* marker, size_t length) {
        for (const char* q = from; end - q >= qsizetype(length); ++q) {
            if (std::memcmp(q, marker, length) == 0)
                return q + length;
        }
        return end;
    };
    const auto isNameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == ':';
    };
    int depth = 0;
    const char* const end = bytes.constData() + bytes.size();
    for (const char* p = bytes.constData(); p < end; ++p) {
        if (*p != '<')
            continue;
        if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
            p = skipPast(p + 4, end, "-->", 3) - 1;
            continue;
        }
        if (end - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
            p = skipPast(p + 9, end, "]]>", 3) - 1;
            continue;
        }
        const bool closing = p + 1 < end && p[1] == '/';
        const char* name = p + (closing ? 2 : 1);
        qsizetype length = 0;
        if (end - name >= 5 && std::memcmp(name, "array", 5) == 0)
            length = 5;
        else if (end - name >= 4 && std::memcmp(name, "dict", 4) == 0)
            length = 4;
        if (length == 0)
            continue;
        const char* after = name + length;
        if (after < end && isNameChar(*after))
            continue; // another tag that merely starts with these letters
        if (closing) {
            depth = std::max(0, depth - 1);
            continue;
        }
        const void* close = std::memchr(after, '>', size_t(end - after));
        if (close && static_cast<const char*>(close) > after && static_cast<const char*>(close)[-1] == '/')
            continue; // <array/>: opens nothing
        if (++depth > kMaxNesting)
            return false;
    }
    return true;
}

// Height of every object reached (1 for a leaf); each is walked once, so shared
// sub-trees cost nothing, and the longest route counts even when a shorter one
// reached an object first. Walked without recursion.
class NestingWalk {
public:
    explicit NestingWalk(const BinaryPlistLayout& layout)
        : m_layout(layout), m_state(size_t(layout.objectCount), kUnseen), m_height(size_t(layout.objectCount), 0)
    {
    }

    bool withinLimits()
    {
        m_plain = true;
        if (!enter(m_layout.topObject))
            return false;
        while (!m_path.empty()) {
            if (m_path.size() > size_t(kMaxNesting))
                return false;
            Frame& frame = m_path.back();
            const bool ok = frame.next == frame.count ? leave() : step(frame);
            if (!ok)
                return false;
        }
        return true;
    }

    /// After withinLimits(): whether every object reached is plain (BinaryPlistLayout::isPlain).
    bool allPlain() const { return m_plain; }

private:
    enum : unsigned char { kUnseen, kOnPath, kDone };
    struct Frame {
        quint64 object;
        quint64 first;
        quint64 count;
        quint64 next;
        quint32 tallestChild;
    };

    bool enter(quint64 object)
    {
        Frame frame{object, 0, 0, 0, 0};
        if (!m_layout.inspect(object, &frame.first, &frame.count))
            return false;
        m_plain = m_plain && m_layout.isPlain(object);
        m_state[size_t(object)] = kOnPath;
        m_path.push_back(frame);
        return true;
    }

    // The top frame has seen all its children: record its height and hand it to its parent.
    bool leave()
    {
        const Frame& frame = m_path.back();
        const quint32 own = frame.tallestChild + 1;
        if (own > quint32(kMaxNesting))
            return false;
        m_state[size_t(frame.object)] = kDone;
        m_height[size_t(frame.object)] = own;
        m_path.pop_back();
        if (!m_path.empty())
            m_path.back().tallestChild = std::max(m_path.back().tallestChild, own);
        return true;
    }

    bool step(Frame& frame)
    {
        const quint64 child = m_layout.reference(frame.first, frame.next);
        ++frame.next;
        if (child >= m_layout.objectCount)
            return false; // libplist refuses the file for it too
        if (m_state[size_t(child)] == kDone) {
            frame.tallestChild = std::max(frame.tallestChild, m_height[size_t(child)]);
            return true;
        }
        if (m_state[size_t(child)] == kOnPath)
            return false; // a reference cycle
        return enter(child);
    }

    const BinaryPlistLayout& m_layout;
    std::vector<unsigned char> m_state;
    std::vector<quint32> m_height;
    std::vector<Frame> m_path;
    bool m_plain = true;
};

} // namespace

bool xmlWithinLimits(const QByteArray& bytes)
{
    qsizetype length = bytes.size();
    while (length > 0 && bytes.at(length - 1) == '\0')
        --length;
    if (std::memchr(bytes.constData(), '\0', size_t(length)))
        return false;
    return xmlNestingWithinLimit(bytes);
}

bool binaryWithinLimits(const BinaryPlistLayout& layout, bool* plain)
{
    NestingWalk walk(layout);
    if (!walk.withinLimits())
        return false;
    if (plain)
        *plain = walk.allPlain();
    return true;
}

bool binaryWithinLimits(const QByteArray& bytes)
{
    BinaryPlistLayout layout;
    return layout.read(bytes) && binaryWithinLimits(layout);
}

bool behindByteOrderMark(const QByteArray& bytes)
{
    return bytes.size() > 3 && bytes.startsWith("\xEF\xBB\xBF") && bytes.at(3) == '<';
}

} // namespace PropertyListGuards
