/*
 * Builds the plug-in list in stages on one WorkPool. walkAllFolders posts a walk for each existing
 * root folder of every non-Waves format, plus one task that reads the Waves records.
 * recordsInFormatOrder then joins pointers to the records in allCases order, crossReference works
 * on the records through those pointers, inNameOrder builds the returned list and releaseTrees
 * frees the walked trees. scan() owns the walks, the Waves records, the folder rules and the depth
 * flag, and the tasks reach all of these by reference. scanAllPlugins wraps scan() with the
 * object's properties and signals; createPluginFromURL and crossReferenceManufacturers reuse the
 * record code for one bundle or a given list.
 */
#include "catalogue/PluginScanner.h"

#include "catalogue/BundleFacts.h"
#include "catalogue/DisabledLayout.h"
#include "catalogue/FolderWalk.h"
#include "catalogue/ManufacturerCrossReference.h"
#include "catalogue/NameOrder.h"
#include "catalogue/PoolLoops.h"
#include "catalogue/ScanRecord.h"
#include "catalogue/WavesScan.h"
#include "catalogue/WorkPool.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <deque>
#include <fcntl.h>
#include <numeric>
#include <utility>
#include <vector>

using namespace Scanning;

namespace {

/// Walks every format's folders on the pool, reading the Waves records beside them, and
/// waits for all of it. The walks hold `rules` and `depthWarned`, which must outlive them.
void walkAllFolders(WorkPool& pool, std::deque<FolderWalk>& walks, std::vector<ScanRecord>& wavesRecords,
                    const FolderRules& rules, std::atomic_bool& depthWarned)
{
    // Walks are appended in allCases order, so each format's walks form one contiguous run of the
    // deque; recordsInFormatOrder finds the runs by that order alone.
    for (PluginFormat format : PluginFormats::allCases) {
        if (format == PluginFormat::wavesBundle) {
            // Only this one task writes wavesRecords, so it needs no lock; the vector is read only
            // after pool.wait() below.
            pool.post([&wavesRecords] {
                QList<AudioPlugin> waves = scanWavesBundlePlugins();
                wavesRecords.reserve(static_cast<size_t>(waves.size()));
                for (AudioPlugin& plugin : waves)
                    wavesRecords.push_back(annotated(std::move(plugin)));
            });
            continue;
        }
        for (const QString& folder : rootFolders(format)) {
            if (!DisabledLayout::pathExists(folder))
                continue;
            QByteArray native = QFile::encodeName(folder);
            // emplace_back on a deque never moves existing elements, so the &walk captured by
            // tasks posted earlier stays valid while more walks are added.
            FolderWalk& walk = walks.emplace_back(format, folder, rules, depthWarned);
            // The task owns its own encoded copy of the folder path, since the loop's `native` may
            // be gone before the task runs.
            pool.post([&pool, &walk, native = std::move(native)] { listFolder(pool, walk, walk.root, native, 0); });
        }
    }
    pool.wait();
}

/// Pointers into the walked trees, in format order: the records themselves are not moved until
/// the end. A bundle is one record per format, however many names reach it; the formats share
/// no record, so each is collected on a task of its own, then they are put in format order.
/// `formatDone` hears the share of formats done.
std::vector<ScanRecord*> recordsInFormatOrder(WorkPool& pool, std::deque<FolderWalk>& walks,
                                              std::vector<ScanRecord>& wavesRecords,
                                              const std::function<void(double)>& formatDone)
{
    struct FormatRecords {
        PluginFormat format;
        std::deque<FolderWalk>::iterator begin, end; // the format's walks
        std::vector<ScanRecord*> records;
    };
    std::vector<FormatRecords> formats;
    auto walk = walks.begin();
    // Splits the deque into one range per format. Example: walks [au, au, vst3, clap] give au
    // [0,2), vst3 [2,3), vst2 and aax empty, clap [3,4), and Waves, which has no walks, the empty
    // range at the end.
    for (PluginFormat format : PluginFormats::allCases) {
        const auto formatEnd =
            std::find_if(walk, walks.end(), [format](const FolderWalk& w) { return w.format != format; });
        formats.push_back({format, walk, formatEnd, {}});
        walk = formatEnd;
    }
    // Six items, one per format; each task writes only its own FormatRecords, so the records
    // vectors need no lock.
    forEachOnPool(pool, formats.size(), [&formats, &wavesRecords](size_t index) {
        FormatRecords& format = formats[index];
        // The sum of recordCount only sizes the reserve; for Waves it is zero because
        // walkAllFolders creates no Waves walks.
        const size_t count = std::accumulate(format.begin, format.end, size_t(0),
                                             [](size_t sum, const FolderWalk& root) { return sum + root.recordCount; });
        // Waves records come first in the Waves slot; they stay in wavesRecords and are pointed
        // to, not moved.
        if (format.format == PluginFormat::wavesBundle) {
            format.records.reserve(wavesRecords.size() + count);
            for (ScanRecord& record : wavesRecords)
                format.records.push_back(&record);
        }
        format.records.reserve(format.records.size() + count);
        // Looked up by (device, inode) even among plain folders: a folder mounted at a second
        // name is one bundle too.
        BundlePlaces places;
        places.reserve(static_cast<qsizetype>(count));
        for (auto w = format.begin; w != format.end; ++w)
            collectRecords(*w, format.records, places);
    });
    std::vector<ScanRecord*> records;
    records.reserve(std::accumulate(formats.cbegin(), formats.cend(), size_t(0),
                                    [](size_t sum, const FormatRecords& f) { return sum + f.records.size(); }));
    // Progress is reported only after all collecting is done, on the calling thread: done / 6.0
    // counts the six allCases formats, so it reads 1/6, 2/6 and so on, reaching 1.0 after Waves.
    int done = 0;
    for (const FormatRecords& format : formats) {
        records.insert(records.end(), format.records.cbegin(), format.records.cend());
        ++done;
        if (formatDone)
            formatDone(done / 6.0);
    }
    return records;
}

} // namespace

PluginScanner::PluginScanner(QObject* parent) : QObject(parent)
{
    DisabledLayout::createCentralDisabledDirectoryIfNeeded();
}

// A function-local static, built once on first call even with concurrent callers; the QString()
// entry makes a blank manufacturer count as generic too.
const QSet<QString>& PluginScanner::genericManufacturers()
{
    static const QSet<QString> names{QStringLiteral("yourcompany"), QStringLiteral("your company"),
                                     QStringLiteral("mycompany"),   QStringLiteral("my company"),
                                     QStringLiteral("company"),     QStringLiteral("developer"),
                                     QStringLiteral("unknown"),     QString(),
                                     QStringLiteral("aaxplugin"),   QStringLiteral("vst3"),
                                     QStringLiteral("vst"),         QStringLiteral("component"),
                                     QStringLiteral("clap"),        QStringLiteral("synth"),
                                     QStringLiteral("fx"),          QStringLiteral("effect"),
                                     QStringLiteral("instrument")};
    return names;
}

// Keys are lower-case spellings, and several map to one shown name: both "acustica" and
// "acusticaudio" give "Acustica Audio".
const QHash<QString, QString>& PluginScanner::manufacturerNormalization()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("acustica"), QStringLiteral("Acustica Audio")},
        {QStringLiteral("acusticaudio"), QStringLiteral("Acustica Audio")},
        {QStringLiteral("apogeedigital"), QStringLiteral("Apogee")},
        {QStringLiteral("blackroosteraudio"), QStringLiteral("Black Rooster Audio")},
        {QStringLiteral("synchroarts"), QStringLiteral("Synchro Arts")},
        {QStringLiteral("uvisoundsource"), QStringLiteral("UVI")},
        {QStringLiteral("valhalladsp"), QStringLiteral("Valhalla DSP")},
        {QStringLiteral("valhalla dsp, llc"), QStringLiteral("Valhalla DSP")},
        {QStringLiteral("futureaudioworkshop"), QStringLiteral("Future Audio Workshop")},
        {QStringLiteral("nomadfactory"), QStringLiteral("Nomad Factory")},
        {QStringLiteral("soundradix"), QStringLiteral("Sound Radix")},
        {QStringLiteral("mixedinkey"), QStringLiteral("Mixed In Key")},
        {QStringLiteral("_510k"), QStringLiteral("510k")},
        {QStringLiteral("mcdsp"), QStringLiteral("McDSP")},
        {QStringLiteral("izotope"), QStringLiteral("iZotope")},
        {QStringLiteral("acondigital"), QStringLiteral("Acon Digital")},
        {QStringLiteral("gforce"), QStringLiteral("GForce Software")},
        {QStringLiteral("hitnmix"), QStringLiteral("Hit'n'Mix")}};
    return names;
}

void PluginScanner::scanAllPlugins(int threads)
{
    m_isScanning = true;
    Q_EMIT isScanningChanged(true);
    m_scanProgress = 0.0;
    Q_EMIT scanProgressChanged(m_scanProgress);
    m_discoveredPlugins.clear();
    Q_EMIT discoveredPluginsChanged();
    m_scanError.reset();

    QList<AudioPlugin> found = scan(threads, [this](double progress) {
        m_scanProgress = progress;
        Q_EMIT scanProgressChanged(m_scanProgress);
    });

    m_discoveredPlugins = std::move(found);
    Q_EMIT discoveredPluginsChanged();
    m_isScanning = false;
    Q_EMIT isScanningChanged(false);
    m_scanProgress = 1.0;
    Q_EMIT scanProgressChanged(m_scanProgress);
}

QList<AudioPlugin> PluginScanner::scan(int threads, const std::function<void(double)>& formatDone)
{
    // The folder rules are read once, so every walk of this scan judges folders by the same
    // layout.
    const FolderRules rules = DisabledLayout::currentLayoutFolders();
    DisabledLayout::createCentralDisabledDirectoryIfNeeded();

    std::atomic_bool depthWarned{false};
    // walks, wavesRecords and depthWarned are declared before the pool, so they are destroyed
    // after it.
    std::deque<FolderWalk> walks; // stable addresses for the tasks
    std::vector<ScanRecord> wavesRecords;
    WorkPool pool(threads > 0 ? threads : WorkPool::defaultThreadCount());
    walkAllFolders(pool, walks, wavesRecords, rules, depthWarned);
    const std::vector<ScanRecord*> records = recordsInFormatOrder(pool, walks, wavesRecords, formatDone);
    // Stage order matters: inNameOrder must run before releaseTrees, since the records pointers
    // point into the walked trees.
    crossReference(records, pool);
    QList<AudioPlugin> found = inNameOrder(records, pool);
    releaseTrees(walks, pool);
    return found;
}

// Each sort key is computed once rather than at every comparison; indices are sorted and the
// plug-ins are then moved into place in one pass. stable_sort keeps plug-ins with equal keys in
// input order, so two bundles of the same name stay as they were given.
void PluginScanner::sortByName(QList<AudioPlugin>& plugins)
{
    std::vector<QString> keys;
    keys.reserve(static_cast<size_t>(plugins.size()));
    for (const AudioPlugin& plugin : std::as_const(plugins))
        keys.push_back(sortKeyOf(plugin.name));
    std::vector<size_t> order(keys.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&keys](size_t a, size_t b) { return codePointLess(keys[a], keys[b]); });
    QList<AudioPlugin> sorted;
    sorted.reserve(plugins.size());
    for (size_t index : order)
        sorted.append(std::move(plugins[static_cast<qsizetype>(index)]));
    plugins = std::move(sorted);
}

std::optional<AudioPlugin> PluginScanner::createPluginFromURL(const QString& bundlePath, PluginFormat format) const
{
    const QByteArray native = QFile::encodeName(bundlePath);
    // Reads the path relative to the current directory (AT_FDCWD), as a directory entry; a bundle
    // that is not there gives no record.
    BundleFacts facts = readBundleFacts(AT_FDCWD, native, DT_DIR);
    if (!facts.present)
        return std::nullopt;
    // The last path component is the bundle's file name: "/Library/Audio/Plug-Ins/VST3/Foo.vst3"
    // gives "Foo.vst3"; with no slash, lastIndexOf returns -1 and the whole path is used.
    return makeRecord(std::move(facts), native.mid(native.lastIndexOf('/') + 1), bundlePath, format,
                      DisabledLayout::currentLayoutFolders());
}

QList<AudioPlugin> PluginScanner::crossReferenceManufacturers(QList<AudioPlugin> plugins)
{
    // records is fully reserved before any pointer is taken and never grows afterwards, so the
    // pointers stay valid.
    std::vector<ScanRecord> records;
    records.reserve(static_cast<size_t>(plugins.size()));
    for (AudioPlugin& plugin : plugins)
        records.push_back(annotated(std::move(plugin)));
    std::vector<ScanRecord*> pointers;
    pointers.reserve(records.size());
    for (ScanRecord& record : records)
        pointers.push_back(&record);
    WorkPool callerOnly(1);
    crossReference(pointers, callerOnly);
    // Records are put back by index, so the output keeps the input order; only the contents may
    // change.
    for (qsizetype i = 0; i < plugins.size(); ++i)
        plugins[i] = std::move(records[static_cast<size_t>(i)].plugin);
    return plugins;
}
