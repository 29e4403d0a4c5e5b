/*
 * Drives the cleanup of UAD demo plugins. A run rescans the plugin catalogue, asks the control
 * panel to export a system profile, and finds the newest fresh profile in the user's Desktop,
 * Downloads or Documents folder. It then parses that profile into demo and authorized lists and
 * matches them against catalogue rows. Disabling matches the selected names to rows, toggles the
 * enabled ones through the view model and counts what ended up disabled. Each user action takes a
 * new work number from beginWork, and every deferred step passes it to isCurrent before touching
 * state. File reading, catalogue queries and matching run one at a time on the single-thread pool
 * m_matching, and their results come back as closures queued to this object's thread, where the
 * setters emit change signals for the sheet.
 */
#include "uadcleanup/UADCleanupManager.h"

#include "Platform/Diagnostics.h"
#include "Platform/Paths.h"
#include "Platform/UADControlPanel.h"
#include "catalogue/PluginDatabase.h"
#include "operations/PluginManagerViewModel.h"
#include "uadcleanup/UADNameMatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <sys/stat.h>

namespace {

// A system profile is a few hundred kilobytes; anything far larger is not one.
constexpr qint64 kMaxProfileBytes = qint64(32) * 1024 * 1024;

// A row counts as UAD when its name starts with "UAD " (space included) or its manufacturer
// contains "universal audio" in any letter case; e.g. a manufacturer of "Universal Audio, Inc."
// matches.
bool isUADRow(const AudioPlugin& plugin)
{
    return plugin.name.startsWith(QStringLiteral("UAD ")) ||
           plugin.manufacturer.toLower().contains(QStringLiteral("universal audio"));
}

// Copies the entries the predicate keeps, in their original order; the expired, demo and
// not-started views below are rebuilt by it on each call, not cached.
template <typename Predicate>
QList<UADPluginAuth> filtered(const QList<UADPluginAuth>& entries, Predicate keep)
{
    QList<UADPluginAuth> result;
    for (const UADPluginAuth& entry : entries) {
        if (keep(entry))
            result.append(entry);
    }
    return result;
}

PluginQuery wholeCatalogue()
{
    // Every row: a catalogue larger than any fixed page must still be matched whole.
    return {.sortKey = CatalogueSortKey::name, .limit = -1};
}

// Only the last path component goes into messages, wrapped in curly quotes: "/tmp/a.txt" becomes
// “a.txt”.
QString quotedName(const QString& path)
{
    return u'“' + QFileInfo(path).fileName() + u'”';
}

} // namespace

QString UADCleanupManager::manualSaveMessage()
{
    return QStringList{QStringLiteral("Please save the UAD System Profile manually:"),
                       QString(),
                       QStringLiteral("1. In the UAD Control Panel, press ⌘I"),
                       QStringLiteral("2. Click \"Save Detailed System Profile\" at the bottom-left"),
                       QStringLiteral("3. Save to your Desktop"),
                       QStringLiteral("4. Then try again")}
        .join(u'\n');
}

// The panel may be null; exportAndParseProfile then reports the not-installed message instead of
// exporting.
UADCleanupManager::UADCleanupManager(PluginDatabase& database, std::shared_ptr<UADControlPanel> panel, QObject* parent)
    : QObject(parent), m_panel(std::move(panel)), m_database(database)
{
    // One piece of matching at a time; a newer one only waits for the older to end.
    m_matching.setMaxThreadCount(1);
}

UADCleanupManager::~UADCleanupManager()
{
    // What the matching thread still posts is dropped with this object.
    m_matching.clear();
    // Blocks until a job already running has finished, since every job captures this and must not
    // outlive the object.
    m_matching.waitForDone();
}

// --- Published state ---

void UADCleanupManager::setShowCleanupSheet(bool show)
{
    // Each flag setter leaves an unchanged value alone, so bound views get a signal only on a real
    // change. Because the pool runs one job at a time, the reset queued on hiding waits until any
    // matching that still holds the rows has ended.
    if (m_showCleanupSheet == show)
        return;
    m_showCleanupSheet = show;
    // The rows kept for matching go with the sheet, freed on the matching thread.
    if (!show)
        m_matching.start([this] { m_prepared.reset(); });
    Q_EMIT showCleanupSheetChanged();
}

void UADCleanupManager::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void UADCleanupManager::setErrorMessage(std::optional<QString> message)
{
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void UADCleanupManager::setCleanupComplete(bool complete)
{
    if (m_cleanupComplete == complete)
        return;
    m_cleanupComplete = complete;
    Q_EMIT cleanupCompleteChanged();
}

void UADCleanupManager::setDisabledCount(int count)
{
    if (m_disabledCount == count)
        return;
    m_disabledCount = count;
    Q_EMIT disabledCountChanged();
}

void UADCleanupManager::setDemoPlugins(QList<UADPluginAuth> entries)
{
    // The list setters emit unconditionally, even when the new list equals the old one.
    m_demoPlugins = std::move(entries);
    Q_EMIT demoPluginsChanged();
}

void UADCleanupManager::setAuthorizedPlugins(QList<UADPluginAuth> entries)
{
    m_authorizedPlugins = std::move(entries);
    Q_EMIT authorizedPluginsChanged();
}

QList<UADPluginAuth> UADCleanupManager::expiredPlugins() const
{
    return filtered(m_demoPlugins,
                    [](const UADPluginAuth& e) { return e.status.kind() == UADAuthStatus::Kind::expired; });
}

QList<UADPluginAuth> UADCleanupManager::activeDemoPlugins() const
{
    return filtered(m_demoPlugins, [](const UADPluginAuth& e) { return e.status.kind() == UADAuthStatus::Kind::demo; });
}

QList<UADPluginAuth> UADCleanupManager::notStartedPlugins() const
{
    return filtered(m_demoPlugins,
                    [](const UADPluginAuth& e) { return e.status.kind() == UADAuthStatus::Kind::demoNotStarted; });
}

int UADCleanupManager::alreadyDisabledCount() const
{
    // Counts over every demo entry, whatever its kind: expired, active or not started.
    return static_cast<int>(
        std::count_if(m_demoPlugins.cbegin(), m_demoPlugins.cend(), [](const auto& e) { return e.isAlreadyDisabled; }));
}

int UADCleanupManager::selectedCount() const
{
    return static_cast<int>(
        std::count_if(m_demoPlugins.cbegin(), m_demoPlugins.cend(), [](const auto& e) { return e.isSelected; }));
}

// --- Selection ---

void UADCleanupManager::toggleSelection(const UADPluginAuth& entry)
{
    for (UADPluginAuth& element : m_demoPlugins) {
        // Entries are found by id, so the passed entry may be an outdated copy; an id absent from
        // the list changes nothing and emits nothing.
        if (element.id == entry.id) {
            element.isSelected = !element.isSelected;
            Q_EMIT demoPluginsChanged();
            return;
        }
    }
}

void UADCleanupManager::selectAll()
{
    for (UADPluginAuth& element : m_demoPlugins) {
        // Already disabled entries keep whatever selection they have: selectAll never marks them,
        // but it does not clear them either.
        if (!element.isAlreadyDisabled)
            element.isSelected = true;
    }
    Q_EMIT demoPluginsChanged();
}

void UADCleanupManager::deselectAll()
{
    for (UADPluginAuth& element : m_demoPlugins)
        element.isSelected = false;
    Q_EMIT demoPluginsChanged();
}

void UADCleanupManager::selectExpiredOnly()
{
    for (UADPluginAuth& element : m_demoPlugins)
        element.isSelected = element.status.kind() == UADAuthStatus::Kind::expired && !element.isAlreadyDisabled;
    Q_EMIT demoPluginsChanged();
}

// --- The run ---

struct UADCleanupManager::PreparedCatalogue {
    // anyUAD is computed from the matcher's rows, which works because matcher is declared, and so
    // built, before it; the rows have already been moved into matcher at that point.
    PreparedCatalogue(QList<AudioPlugin> rows, std::optional<CatalogueVersion> readAt)
        : matcher(std::move(rows)), version(readAt),
          anyUAD(std::any_of(matcher.rows().cbegin(), matcher.rows().cend(), isUADRow))
    {
    }
    UADNameMatcher matcher;
    std::optional<CatalogueVersion> version;
    bool anyUAD;
};

UADCleanupManager::CatalogueSource UADCleanupManager::catalogueSource()
{
    // Rows held in memory (the file would not take a scan) only the window's connection sees.
    if (m_database.isInMemory() || !m_database.isOpen()) {
        // m_catalogueReads counts each full catalogue query, here and in preparedCatalogue.
        ++m_catalogueReads;
        return {QString(), m_database.queryPlugins(wholeCatalogue())};
    }
    // No rows and a path: preparedCatalogue will open its own connection on the file at this path.
    return {m_database.path(), std::nullopt};
}

std::shared_ptr<const UADCleanupManager::PreparedCatalogue>
UADCleanupManager::preparedCatalogue(const CatalogueSource& source)
{
    if (source.rows) {
        // In-memory rows have no file version, so any cached preparation is dropped and this one
        // is never kept.
        m_prepared.reset();
        return std::make_shared<const PreparedCatalogue>(*source.rows, std::nullopt);
    }
    // A connection of this thread's own: SQLite connections stay on one thread. It never sets
    // the file aside from under the window's.
    const PluginDatabase reader(source.path, PluginDatabase::Unreadable::report);
    std::optional<CatalogueVersion> version;
    struct stat file {};
    // The version is the file's device and inode plus the database's lastChange; a negative change
    // or a failed stat leaves it unset. E.g. a replaced file with the same change count still
    // differs by inode.
    if (const qint64 change = reader.lastChange(); change >= 0 && ::stat(QFile::encodeName(source.path), &file) == 0)
        version = CatalogueVersion{quint64(file.st_dev), quint64(file.st_ino), change};
    // The cache is reused only when both versions are set and equal; an unset version always
    // forces a fresh read.
    if (m_prepared && version && m_prepared->version == version)
        return m_prepared;
    // The version is read before the rows: rows newer than their version only cost a reading more.
    ++m_catalogueReads;
    auto prepared = std::make_shared<const PreparedCatalogue>(reader.queryPlugins(wholeCatalogue()), version);
    // Only versioned preparations are cached; an unversioned one is returned but not kept.
    m_prepared = version ? prepared : nullptr;
    return prepared;
}

int UADCleanupManager::beginWork()
{
    // Each call returns a number one larger than the last, so a later action outdates every step
    // still carrying an earlier number.
    return ++m_work;
}

void UADCleanupManager::startCleanup()
{
    ++m_startCount;
    // Whole seconds: file systems stamp files from a coarser clock than ours.
    m_runStart = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    setShowCleanupSheet(true);
    setLoading(true);
    setErrorMessage(std::nullopt);
    setDemoPlugins({});
    setAuthorizedPlugins({});
    setCleanupComplete(false);
    setDisabledCount(0);
    Q_EMIT cleanupStarted();

    const int work = beginWork();
    // Held by QPointer so a deferred step sees null rather than a dangling pointer if the view
    // model is destroyed; without one the rescan is skipped.
    QPointer<PluginManagerViewModel> viewModel = m_pluginManager;
    // Deferred to the next event-loop turn, so the sheet and loading state are published before
    // any work starts.
    QTimer::singleShot(0, this, [this, work, viewModel] {
        if (!isCurrent(work))
            return;
        // The rescan makes every row's enabled state reflect where its bundle lies now.
        if (viewModel)
            rescanThen(*viewModel, [this, work] { exportAndParseProfile(work); });
        else
            exportAndParseProfile(work);
    });
}

void UADCleanupManager::rescanThen(PluginManagerViewModel& viewModel, std::function<void()> next)
{
    // done lets finish act once, whichever fires first: the scan's callback or the view model's
    // destruction.
    auto done = std::make_shared<bool>(false);
    auto connections = std::make_shared<QList<QMetaObject::Connection>>();
    auto finish = [this, done, connections, next = std::move(next)] {
        if (*done)
            return;
        *done = true;
        for (const auto& connection : std::as_const(*connections))
            disconnect(connection);
        // next is posted rather than called, so it runs only after the scan's callback or the
        // destroyed handler has returned.
        QTimer::singleShot(0, this, next);
    };
    // The scan publishes its result later and then calls back (at once when it is refused);
    // a view model that goes away first ends the wait as well.
    connections->append(connect(&viewModel, &QObject::destroyed, this, finish));
    viewModel.scanForPlugins(finish);
}

std::optional<QString> UADCleanupManager::findProfileFile(const QString& folder,
                                                          const std::optional<QDateTime>& notBefore)
{
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return std::nullopt;
    // Files only: no hidden ones, and no FIFOs, sockets or devices (QDir::System is left out).
    // The listing still keeps a symlink to a device, so each entry is asked again: what
    // cannot be read as a file must not hide a profile in a later folder.
    QFileInfoList candidates;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort)) {
        // A name must contain "UADSystemProfile" and have a txt suffix in any case; e.g.
        // "UADSystemProfile 2.TXT" qualifies, "UADSystemProfile.rtf" does not.
        if (!info.fileName().contains(QStringLiteral("UADSystemProfile")) || !info.isFile())
            continue;
        if (info.suffix().toLower() != QStringLiteral("txt"))
            continue;
        // With a lower bound, any file whose time does not compare at or after it is skipped.
        if (notBefore && !(info.lastModified() >= *notBefore))
            continue;
        candidates.append(info);
    }
    // Newest first; files without a valid modification time sort after every dated one, and
    // stable_sort keeps equal times in listing order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime da = a.lastModified();
        const QDateTime db = b.lastModified();
        if (!db.isValid())
            return da.isValid();
        return da.isValid() && da > db;
    });
    if (candidates.isEmpty())
        return std::nullopt;
    // Only the newest candidate is returned; older ones are ignored.
    return candidates.first().absoluteFilePath();
}

std::optional<QString> UADCleanupManager::findProfileInUserFolders(const std::optional<QDateTime>& notBefore)
{
    // Folders are tried in this order, and the first folder with any candidate wins, even if a
    // later folder holds a newer profile.
    for (const auto* folder : {"/Desktop", "/Downloads", "/Documents"}) {
        if (auto found = findProfileFile(Paths::user(QString::fromLatin1(folder)), notBefore))
            return found;
    }
    return std::nullopt;
}

std::pair<std::optional<QString>, QString> UADCleanupManager::readProfileText(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {std::nullopt, QStringLiteral("The file %1 is not a regular file.").arg(quotedName(path))};
    // The size on the metadata rejects huge files before they are opened.
    if (info.size() > kMaxProfileBytes)
        return {std::nullopt, QStringLiteral("The file %1 is too large to be a system profile.").arg(quotedName(path))};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt,
                QStringLiteral("The file %1 couldn’t be opened: %2").arg(quotedName(path), file.errorString())};
    // Reading one byte past the limit catches a file that grew after the size check; e.g. a file
    // of 32 MiB plus one byte is rejected here.
    const QByteArray bytes = file.read(kMaxProfileBytes + 1);
    if (bytes.size() > kMaxProfileBytes)
        return {std::nullopt, QStringLiteral("The file %1 is too large to be a system profile.").arg(quotedName(path))};
    // Stateless, so a sequence cut off at the end of the file is an error too, not held back.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {
            std::nullopt,
            QStringLiteral("The file %1 couldn’t be opened because it isn’t valid UTF-8 text.").arg(quotedName(path))};
    // Success carries an empty failure text.
    return {std::move(text), QString()};
}

void UADCleanupManager::exportAndParseProfile(int work)
{
    if (!isCurrent(work))
        return;
    if (!m_panel || !m_panel->isInstalled()) {
        // Both failures here end loading but leave the sheet open, showing the message.
        setErrorMessage(QString::fromUtf8(kNotInstalledMessage));
        setLoading(false);
        return;
    }
    const QString requestError = m_panel->requestExport();
    // A failed export request is only logged; the timed search still runs, so a profile saved by
    // hand can still be found.
    if (!requestError.isEmpty())
        Diagnostics::print(QStringLiteral("AppleScript error opening UAD: ") + requestError);

    // A profile saved before this run is not this export's: it may be out of date.
    const QDateTime notBefore = m_runStart;
    // After m_exportWait the folders are searched once; there is no repeated polling.
    QTimer::singleShot(m_exportWait, this, [this, work, notBefore] {
        if (!isCurrent(work))
            return;
        const std::optional<QString> path = findProfileInUserFolders(notBefore);
        if (!path) {
            setErrorMessage(manualSaveMessage());
            setLoading(false);
            return;
        }
        readAndCrossReference(work, *path);
    });
}

void UADCleanupManager::retryWithExistingProfile()
{
    setLoading(true);
    setErrorMessage(std::nullopt);
    const int work = beginWork();
    QTimer::singleShot(0, this, [this, work] {
        if (!isCurrent(work))
            return;
        // With no lower bound, a retry accepts any profile, including one saved before the run
        // started.
        const std::optional<QString> path = findProfileInUserFolders();
        if (!path) {
            setErrorMessage(QString::fromUtf8(kNoProfileOnRetryMessage));
            setLoading(false);
            return;
        }
        readAndCrossReference(work, *path);
    });
}

void UADCleanupManager::runOffThread(int work, std::function<std::function<void()>()> job)
{
    // The job runs on the pool thread and returns the closure that publishes its result; that
    // closure is queued to this object's thread and dropped if newer work has begun meanwhile.
    m_matching.start([this, work, job = std::move(job)] {
        // m_matchingHook, when set, runs on the pool thread before each job.
        if (m_matchingHook)
            m_matchingHook();
        std::function<void()> publish = job();
        QMetaObject::invokeMethod(
            this,
            [this, work, publish = std::move(publish)] {
                if (isCurrent(work))
                    publish();
            },
            Qt::QueuedConnection);
    });
}

void UADCleanupManager::readAndCrossReference(int work, const QString& path)
{
    Diagnostics::print(QStringLiteral("📄 Reading UAD system profile: ") + path);
    // The file, the catalogue, the parse and the matching are the matching thread's, while
    // the sheet shows its loading state.
    runOffThread(work, [this, path, source = catalogueSource()]() -> std::function<void()> {
        auto [text, failure] = readProfileText(path);
        if (!text) {
            return [this, failure = std::move(failure)] {
                setErrorMessage(QString::fromUtf8(kReadFailurePrefix) + failure);
                setLoading(false);
            };
        }
        const auto catalogue = preparedCatalogue(source);
        // The lists sit behind a shared_ptr so the publishing std::function stays copyable while
        // the lists are moved out only once.
        auto lists = std::make_shared<CrossReference>(parseAndCrossReference(*text, catalogue->matcher));
        return [this, lists] {
            publishCrossReference(std::move(*lists));
            setLoading(false);
        };
    });
}

UADCleanupManager::CrossReference UADCleanupManager::parseAndCrossReference(const QString& text,
                                                                            const UADNameMatcher& catalogue)
{
    CrossReference lists;
    for (UADPluginAuth entry : UADProfileParser::parsePluginAuthorizations(text)) {
        // Authorized entries are never matched against the catalogue and never become selectable.
        if (entry.status.kind() == UADAuthStatus::Kind::authorized) {
            lists.authorized.append(entry);
            continue;
        }
        const QList<AudioPlugin> matched = catalogue.matches(entry.name);
        // An entry is already disabled only when it matches at least one row and no matched row is
        // enabled; e.g. two matched rows with one enabled gives false, and no match also gives
        // false, so the entry stays selected.
        entry.isAlreadyDisabled = !matched.isEmpty() && std::none_of(matched.cbegin(), matched.cend(),
                                                                     [](const AudioPlugin& p) { return p.isEnabled; });
        entry.isSelected = !entry.isAlreadyDisabled;
        lists.demos.append(entry);
    }
    return lists;
}

void UADCleanupManager::publishCrossReference(CrossReference lists)
{
    setDemoPlugins(std::move(lists.demos));
    setAuthorizedPlugins(std::move(lists.authorized));

    // All-disabled is tested first; an empty demo list means the profile listed only authorized
    // plugins, or none.
    if (!m_demoPlugins.isEmpty() && alreadyDisabledCount() == m_demoPlugins.size())
        setErrorMessage(QString::fromUtf8(kAllAlreadyDisabledMessage));
    else if (m_demoPlugins.isEmpty())
        setErrorMessage(QString::fromUtf8(kAllAuthorizedMessage));
}

// --- Disabling the selected demos ---

void UADCleanupManager::disableSelectedUADDemos(PluginManagerViewModel& viewModel)
{
    // Names go into a set, so entries sharing a name are matched once.
    QSet<QString> names;
    for (const UADPluginAuth& entry : std::as_const(m_demoPlugins)) {
        if (entry.isSelected)
            names.insert(entry.name);
    }
    setLoading(true);
    const int work = beginWork();
    QPointer<PluginManagerViewModel> guard(&viewModel);
    QTimer::singleShot(0, this, [this, work, names, guard] {
        if (isCurrent(work))
            matchAndDisable(work, names, guard, true);
    });
}

void UADCleanupManager::matchAndDisable(int work, const QSet<QString>& names,
                                        const QPointer<PluginManagerViewModel>& viewModel, bool mayRescan)
{
    // A rescan is allowed only on the first pass; the repeat call passes false, so each disable
    // rescans at most once.
    const bool rescan = mayRescan && viewModel;
    runOffThread(work, [this, work, names, viewModel, rescan, source = catalogueSource()]() -> std::function<void()> {
        const auto catalogue = preparedCatalogue(source);
        // A catalogue without any UAD row is most likely stale: scan once before giving up.
        if (rescan && !catalogue->anyUAD) {
            return [this, work, names, viewModel] {
                if (!viewModel) {
                    // With the view model gone no rescan is possible; match the same catalogue
                    // once more without one.
                    matchAndDisable(work, names, viewModel, false);
                    return;
                }
                rescanThen(*viewModel, [this, work, names, viewModel] {
                    if (isCurrent(work))
                        matchAndDisable(work, names, viewModel, false);
                });
            };
        }
        // A row matched by several names is collected once, by id.
        QSet<QUuid> matchedIds;
        for (const QString& name : names) {
            for (const AudioPlugin& plugin : catalogue->matcher.matches(name))
                matchedIds.insert(plugin.id);
        }
        QList<AudioPlugin> toDisable;
        // Walking the rows keeps toDisable in catalogue order and leaves out rows already
        // disabled.
        for (const AudioPlugin& plugin : catalogue->matcher.rows()) {
            if (plugin.isEnabled && matchedIds.contains(plugin.id))
                toDisable.append(plugin);
        }
        return [this, work, toDisable, matchedIds, anyUAD = catalogue->anyUAD, viewModel] {
            disableMatched(work, toDisable, matchedIds, anyUAD, viewModel.data());
        };
    });
}

void UADCleanupManager::disableMatched(int work, const QList<AudioPlugin>& toDisable, const QSet<QUuid>& matchedIds,
                                       bool anyUAD, PluginManagerViewModel* viewModel)
{
    // With no match, the message tells whether the catalogue holds any UAD rows at all.
    if (matchedIds.isEmpty()) {
        setLoading(false);
        setErrorMessage(QString::fromUtf8(anyUAD ? kNotMatchedMessage : kNoUADPluginsMessage));
        return;
    }
    // Every matched row is already disabled, so the run completes without a batch and reports them
    // all; e.g. 3 matched and 0 enabled gives a count of 3.
    if (toDisable.isEmpty()) {
        setDisabledCount(static_cast<int>(matchedIds.size()));
        setCleanupComplete(true);
        setLoading(false);
        return;
    }
    // Enabled rows remain, but there is no view model to toggle them.
    if (!viewModel) {
        setLoading(false);
        setErrorMessage(QString::fromUtf8(kNothingDisabledMessage));
        return;
    }
    runDisableBatch(work, *viewModel, toDisable, matchedIds);
}

void UADCleanupManager::runDisableBatch(int work, PluginManagerViewModel& viewModel,
                                        const QList<AudioPlugin>& toDisable, const QSet<QUuid>& matchedIds)
{
    // The view model keeps an earlier operation's error: only what this batch sets counts.
    std::optional<PluginError> error;
    const QMetaObject::Connection watch =
        connect(&viewModel, &PluginManagerViewModel::errorChanged, this, [&error, &viewModel] {
            if (viewModel.error())
                error = viewModel.error();
        });
    // m_runningBatch is true only for the duration of the toggle call.
    m_runningBatch = true;
    viewModel.toggleMultiplePlugins(toDisable);
    m_runningBatch = false;
    disconnect(watch);

    // The batch reports failures only through the view model: judge by the rows themselves,
    // read on the matching thread (a large selection matches thousands of rows). Rows held in
    // memory only the window's connection sees.
    std::optional<QList<AudioPlugin>> rowsHere;
    // In-memory rows are read here, on this thread, for the same reason as in catalogueSource.
    if (m_database.isInMemory() || !m_database.isOpen())
        rowsHere = m_database.getPluginsByIds(matchedIds);
    runOffThread(
        work, [this, path = m_database.path(), rowsHere, toDisable, matchedIds, error]() -> std::function<void()> {
            const QList<AudioPlugin> rows =
                rowsHere ? *rowsHere
                         : PluginDatabase(path, PluginDatabase::Unreadable::report).getPluginsByIds(matchedIds);
            QSet<QUuid> batchIds;
            for (const AudioPlugin& plugin : toDisable)
                batchIds.insert(plugin.id);
            int disabledNow = 0;
            int disabledByBatch = 0;
            // disabledNow counts every matched row now disabled, disabledByBatch only those this
            // batch tried to toggle; e.g. 5 matched, 2 already off and 3 toggled with one failing
            // gives 4 and 2.
            for (const AudioPlugin& plugin : rows) {
                if (plugin.isEnabled)
                    continue;
                ++disabledNow;
                disabledByBatch += batchIds.contains(plugin.id) ? 1 : 0;
            }
            return [this, error, disabledNow, disabledByBatch] {
                // Any error, or no batch row ending up disabled, is reported as a failure, even
                // when other matched rows are disabled.
                if (error || disabledByBatch == 0) {
                    setLoading(false);
                    setErrorMessage(error ? error->errorDescription() : QString::fromUtf8(kNothingDisabledMessage));
                    return;
                }
                // The count shown includes matched rows that were already disabled before the
                // batch.
                setDisabledCount(disabledNow);
                setCleanupComplete(true);
                setLoading(false);
            };
        });
}
