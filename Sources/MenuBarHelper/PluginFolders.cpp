/*
 * Turns the rows of PluginFolderTable into the folders the helper watches and the plug-in keys
 * found in them. Rows that are watched but not recursive become active folders, each tagged with
 * its format; rows that are watched and recursive become disabled folders. The two scans reduce
 * entries to "name|tag" keys. Active folders are read one level deep and take the folder's tag,
 * while disabled folders are read at any depth and take the tag of each entry's own extension.
 * watchedFolders combines both lists with every non-bundle subfolder below the disabled ones, and
 * displayName recovers the name from a key.
 */
#include "MenuBarHelper/PluginFolders.h"

#include "Platform/PluginFolderTable.h"
#include "Platform/PluginFormatTable.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace PluginFolders {

namespace {

// The tag of the first format the helper tags whose text (display name or extension) matches;
// empty when none does.
template <typename TextOf, typename Text>
QString firstTag(TextOf textOf, const Text& text)
{
    // Rows are searched in table order and the first match wins; rows with an empty tag are
    // skipped, so an untagged format never answers a lookup.
    for (const PluginFormatTable::Row& row : PluginFormatTable::kRows) {
        if (*row.tag != '\0' && text == QLatin1String(textOf(row)))
            return QString::fromLatin1(row.tag);
    }
    return {};
}

// The name without its last extension ("Foo.bar.vst3" -> "Foo.bar"); a name without
// one, or a hidden-style name, stays whole.
QString withoutExtension(const QString& name)
{
    // Only a dot after the first character counts: "Foo" and ".hidden" both come back whole, since
    // their index is -1 or 0.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

QList<Folder> pluginDirectories()
{
    QList<Folder> folders;
    for (const PluginFolderTable::Row& row : PluginFolderTable::rows()) {
        // A watched row that is not recursive is active; its format's display name is turned into
        // the tag every entry of the folder gets.
        if (row.watched && !row.recursive)
            folders.append({PluginFolderTable::pathOf(row), formatTag(QLatin1String(row.format))});
    }
    return folders;
}

QStringList disabledDirectories()
{
    QStringList folders;
    for (const PluginFolderTable::Row& row : PluginFolderTable::rows()) {
        if (row.watched && row.recursive)
            folders.append(PluginFolderTable::pathOf(row));
    }
    return folders;
}

QString formatTag(QLatin1String format)
{
    const QString tag = firstTag([](const PluginFormatTable::Row& row) { return row.displayName; }, format);
    // A display name that no tagged row carries still yields a tag, "Unknown", so active keys
    // always have a non-empty tag part.
    return tag.isEmpty() ? QStringLiteral("Unknown") : tag;
}

QString extensionTag(const QString& extension)
{
    // An exact match, so callers lower-case the extension first; an unknown extension yields an
    // empty string.
    return firstTag([](const PluginFormatTable::Row& row) { return row.extension; }, extension);
}

QSet<QString> scanPluginDirectories(const QList<Folder>& folders)
{
    QSet<QString> keys;
    for (const Folder& folder : folders) {
        const QDir dir(folder.path);
        // Missing folders are skipped without error, so a folder can appear later and be picked up
        // by the next scan.
        if (!dir.exists())
            continue;
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            if (!entry.startsWith(QLatin1Char('.')))
                keys.insert(withoutExtension(entry) + QLatin1Char('|') + folder.tag);
        }
    }
    return keys;
}

QSet<QString> scanDisabledDirectories(const QStringList& folders)
{
    QSet<QString> keys;
    for (const QString& folder : folders) {
        if (!QFileInfo(folder).isDir())
            continue;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            // A hidden entry at the top hides everything below it as well.
            if (it.filePath().mid(folder.size() + 1).startsWith(QLatin1Char('.')))
                continue;
            const QString name = it.fileName();
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            // Names without an extension, or with only a leading dot, carry no format and are not
            // counted.
            if (dot <= 0)
                continue;
            // An extension with no tagged format leaves the entry out, so loose files below a
            // disabled folder are ignored.
            const QString tag = extensionTag(name.mid(dot + 1).toLower());
            if (!tag.isEmpty())
                keys.insert(name.left(dot) + QLatin1Char('|') + tag);
        }
    }
    return keys;
}

namespace {

// The disabled scan counts what lies below these folders at any depth; bundles end the descent.
void appendLayoutFolders(const QString& folder, QStringList& folders)
{
    // Symbolic links are left out, so the recursion cannot loop through a link back to an
    // ancestor.
    const QStringList children = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& child : children) {
        const qsizetype dot = child.lastIndexOf(QLatin1Char('.'));
        // A directory whose extension names a format is a plug-in bundle: it is listed by the scan
        // but not watched or descended into.
        if (dot > 0 && !extensionTag(child.mid(dot + 1).toLower()).isEmpty())
            continue;
        const QString path = folder + QLatin1Char('/') + child;
        folders.append(path);
        appendLayoutFolders(path, folders);
    }
}

} // namespace

QStringList watchedFolders(const QList<Folder>& active, const QStringList& disabled)
{
    QStringList folders;
    for (const Folder& folder : active)
        folders.append(folder.path);
    // Order is active paths, disabled roots, then their subfolders depth-first; duplicates are not
    // removed.
    folders += disabled;
    for (const QString& folder : disabled)
        appendLayoutFolders(folder, folders);
    return folders;
}

QString displayName(const QString& key)
{
    const qsizetype bar = key.indexOf(QLatin1Char('|'));
    // Splits at the first bar; a key with no bar is returned whole.
    return bar < 0 ? key : key.left(bar);
}

} // namespace PluginFolders
