/*
 * The tray helper's controller: it keeps the menu as plain data rebuilt from its own state,
 * watches the plug-in folders with a debounced rescan, remembers which plug-in keys are known,
 * tracks the enabled count, checks for updates and starts the main program.
 * applicationDidFinishLaunching sets things up in order: notice handler, first menu, folder watch,
 * known state, count, update check, timers and bus observers. A folder event only restarts the
 * debounce timer, and its timeout runs onDirectoryChanged, which rescans, compares the active keys
 * with everything known, announces new ones and saves. Every change of state ends in buildMenu,
 * which emits menuChanged for the tray.
 */
#include "MenuBarHelper/MenuBarAppDelegate.h"

#include "MenuBarHelper/EnabledCountReader.h"
#include "MenuBarHelper/HelperUpdateCheck.h"
#include "MenuBarHelper/KnownPluginsStore.h"
#include "Platform/ApplicationLauncher.h"
#include "Platform/Clock.h"
#include "Platform/FolderWatcher.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/RackhandBus.h"
#include "Platform/UpdateServer.h"
#include "Platform/UserNotifier.h"
#include "Platform/Workspace.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#ifndef RACKHAND_INSTALL_BINDIR
// Used when the build defines no install folder; installedMainAppPath puts it before the main
// program's name.
#define RACKHAND_INSTALL_BINDIR "/usr/local/bin"
#endif

namespace {

// An informational, disabled item; the listed new names use indent 1.
MenuItemModel label(const QString& title, int indent = 0)
{
    MenuItemModel item;
    item.title = title;
    item.enabled = false;
    item.information = true;
    item.indent = indent;
    return item;
}

MenuItemModel command(const QString& title, const char* key, std::function<void()> action)
{
    MenuItemModel item;
    item.title = title;
    item.key = QString::fromLatin1(key);
    item.action = std::move(action);
    return item;
}

// Only numeric pieces count: "1.2b.3" gives pieces "1", "2b", "3", and "2b" fails to convert, so
// the result is [1, 3]; "1..2" gives [1, 2] because empty pieces are skipped.
QList<qint64> versionParts(const QString& version)
{
    QList<qint64> parts;
    for (const QString& piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 value = piece.toLongLong(&ok);
        if (ok)
            parts.append(value);
    }
    return parts;
}

// Must be a regular file with the executable bit, so a folder of the same name is passed over.
bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

// Quitting defaults to leaving the event loop, and the timers and update check are children of
// this object. The download address holds the server default until an answer replaces it.
MenuBarAppDelegate::MenuBarAppDelegate(PlatformServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_quit([] { QCoreApplication::quit(); }),
      m_helperDirectory(QCoreApplication::applicationDirPath()),
      m_pluginDirectories(PluginFolders::pluginDirectories()),
      m_disabledDirectories(PluginFolders::disabledDirectories()), m_debounceTimer(new QTimer(this)),
      m_updateCheckTimer(new QTimer(this)), m_countSyncTimer(new QTimer(this)),
      m_updateCheck(new HelperUpdateCheck(this)),
      m_updateDownloadURL(QString::fromLatin1(UpdateServer::kDefaultDownloadURL))
{
    // Single-shot: restarting it on each event makes a burst end in a single timeout.
    m_debounceTimer->setSingleShot(true);
    m_debounceTimer->setInterval(kDebounceMs);
    connect(m_debounceTimer, &QTimer::timeout, this, &MenuBarAppDelegate::onDirectoryChanged);
    m_updateCheckTimer->setInterval(kUpdateCheckIntervalMs);
    connect(m_updateCheckTimer, &QTimer::timeout, this, &MenuBarAppDelegate::checkForUpdates);
    m_countSyncTimer->setInterval(kCountSyncIntervalMs);
    connect(m_countSyncTimer, &QTimer::timeout, this, &MenuBarAppDelegate::synchroniseCount);
    connect(m_updateCheck, &HelperUpdateCheck::answered, this, &MenuBarAppDelegate::applyUpdateAnswer);
}

// Stops the watch and clears the activation handler, so the services are left holding no handler
// bound to this delegate.
MenuBarAppDelegate::~MenuBarAppDelegate()
{
    if (m_services.folderWatcher)
        m_services.folderWatcher->stop();
    if (m_services.userNotifier)
        m_services.userNotifier->setActivationHandler({});
}

// The latency is only read when the watch starts, so it takes effect only if set before
// applicationDidFinishLaunching; the debounce applies at once.
void MenuBarAppDelegate::setWatchTiming(int latencyMs, int debounceMs)
{
    m_watchLatencyMs = latencyMs;
    m_debounceTimer->setInterval(debounceMs);
}

void MenuBarAppDelegate::applicationDidFinishLaunching()
{
    // A click on any of our notices opens the main application.
    if (m_services.userNotifier) {
        // The notifier may call the handler after this delegate is gone; the guarded pointer turns
        // such a call into nothing.
        QPointer<MenuBarAppDelegate> self(this);
        m_services.userNotifier->setActivationHandler([self] {
            if (self)
                self->openMainApp();
        });
    }
    // The first menu shows "No plugins found" until the state is loaded.
    buildMenu({});
    // The watch is armed before the folders are listed: a bundle installed in between is
    // either in the list or raises an event, never neither.
    startWatching();
    loadLastKnownState();

    // Only a failed read falls back to the folders; a catalogue that counts 0 means 0.
    const std::optional<qint64> counted = EnabledCountReader::read();
    // When the catalogue cannot be read, the count is the number of keys in the active folders.
    m_totalPluginCount = counted ? *counted : scanPluginDirectories().size();
    m_lastScannedAt = now();
    buildMenu({});

    // One check now, then one every kUpdateCheckIntervalMs; the count is re-read every
    // kCountSyncIntervalMs.
    checkForUpdates();
    m_updateCheckTimer->start();
    m_countSyncTimer->start();
    if (m_services.notificationCenter) {
        m_services.notificationCenter->observe(QString::fromLatin1(RackhandBus::kAppDidLaunch), this,
                                               [this](const QVariantMap& info) { handleMainAppLaunched(info); });
        m_services.notificationCenter->observe(QString::fromLatin1(RackhandBus::kPluginCountChanged), this,
                                               [this](const QVariantMap&) { handlePluginCountChanged(); });
    }
}

// --- Menu ---

void MenuBarAppDelegate::buildMenu(const QStringList& newPluginNames)
{
    // An empty list leaves the earlier unseen names in place, so rebuilds between a detection and
    // the next opening still show them.
    if (!newPluginNames.isEmpty())
        m_unseenNewNames = newPluginNames;
    MenuModel menu;
    appendHeader(menu);
    appendNewPlugins(menu, m_unseenNewNames);
    appendUpdate(menu);
    appendActions(menu);
    m_menu = std::move(menu);
    Q_EMIT menuChanged();
}

void MenuBarAppDelegate::menuWillOpen()
{
    buildMenu({});
    // This opening shows the names of the last detection; the next build leaves them out.
    m_unseenNewNames.clear();
}

void MenuBarAppDelegate::appendHeader(MenuModel& menu) const
{
    MenuItemModel title = label(QStringLiteral("Rackhand"));
    title.heading = true;
    menu.push_back(std::move(title));
    // A count of 0 reads "No plugins found" instead of "0 plugins enabled".
    menu.push_back(label(m_totalPluginCount >= 1
                             ? QString::number(m_totalPluginCount) + QStringLiteral(" plugins enabled")
                             : QStringLiteral("No plugins found")));
    // Left out until the first count or scan has set the time.
    if (m_lastScannedAt)
        menu.push_back(label(QStringLiteral("Last checked: ") + relativeTime(*m_lastScannedAt, now())));
    menu.push_back(MenuItemModel::makeSeparator());
}

void MenuBarAppDelegate::appendNewPlugins(MenuModel& menu, const QStringList& names) const
{
    if (names.isEmpty())
        return;
    menu.push_back(
        label(QStringLiteral("🆕 ") + QString::number(names.size()) + QStringLiteral(" new plugin(s) detected")));
    // Example: 7 names list the first 5, then "… and 2 more".
    const qsizetype listed = std::min<qsizetype>(names.size(), kListedNewNames);
    for (qsizetype i = 0; i < listed; ++i)
        menu.push_back(label(QStringLiteral("   • ") + names.at(i), 1));
    if (names.size() > kListedNewNames)
        menu.push_back(label(QStringLiteral("   … and ") + QString::number(names.size() - kListedNewNames) +
                             QStringLiteral(" more")));
    menu.push_back(MenuItemModel::makeSeparator());
}

void MenuBarAppDelegate::appendUpdate(MenuModel& menu)
{
    // Shown only when the latest version is strictly newer; compareVersions returns 0 or -1 for
    // equal or older.
    if (!m_latestVersion || compareVersions(*m_latestVersion, currentVersion()) < 1)
        return;
    MenuItemModel item;
    item.title = QStringLiteral("⬆️ Update Available: v") + *m_latestVersion;
    item.action = [this] { downloadUpdate(); };
    menu.push_back(std::move(item));
    menu.push_back(MenuItemModel::makeSeparator());
}

void MenuBarAppDelegate::appendActions(MenuModel& menu)
{
    menu.push_back(command(QStringLiteral("Open Rackhand"), "o", [this] { openMainApp(); }));
    menu.push_back(command(QStringLiteral("Check for New Plugins"), "r", [this] { checkForNewPlugins(); }));
    menu.push_back(command(QStringLiteral("Check for Updates"), "u", [this] { checkForUpdatesManually(); }));
    menu.push_back(MenuItemModel::makeSeparator());
    // The provider runs at every build; an empty result adds no separator.
    if (m_preferenceMenus) {
        MenuModel preferences = m_preferenceMenus();
        if (!preferences.empty()) {
            std::move(preferences.begin(), preferences.end(), std::back_inserter(menu));
            menu.push_back(MenuItemModel::makeSeparator());
        }
    }
    menu.push_back(command(QStringLiteral("Quit Menu Bar Helper"), "q", [this] { quitApp(); }));
}

void MenuBarAppDelegate::quitApp()
{
    if (m_quit)
        m_quit();
}

// --- Count ---

void MenuBarAppDelegate::synchroniseCount()
{
    const std::optional<qint64> counted = EnabledCountReader::read();
    // A failed read or an unchanged count leaves the menu and the last-checked time alone, unlike
    // handlePluginCountChanged, which also stamps the time and always rebuilds.
    if (!counted || *counted == m_totalPluginCount)
        return;
    m_totalPluginCount = *counted;
    buildMenu({});
}

void MenuBarAppDelegate::handlePluginCountChanged()
{
    const std::optional<qint64> counted = EnabledCountReader::read();
    if (!counted)
        return;
    m_totalPluginCount = *counted;
    m_lastScannedAt = now();
    buildMenu({});
}

void MenuBarAppDelegate::handleMainAppLaunched(const QVariantMap& userInfo)
{
    // Drops a pending update once the main program reports a version at least as new as the
    // latest. A missing or non-text version counts as this helper's own; example: latest "2.1",
    // launched "2.1", comparison 0, the offer goes.
    if (!m_latestVersion || compareVersions(*m_latestVersion, currentVersion()) < 1)
        return;
    const QVariant version = userInfo.value(QStringLiteral("version"));
    const QString launched = version.typeId() == QMetaType::QString ? version.toString() : currentVersion();
    if (compareVersions(launched, *m_latestVersion) >= 0) {
        m_latestVersion.reset();
        buildMenu({});
    }
}

QString MenuBarAppDelegate::relativeTime(const QDateTime& date, const QDateTime& now)
{
    // A date in the future gives negative seconds and so "just now". Examples: 90 s gives "1m
    // ago", 7200 s gives "2h ago".
    const qint64 seconds = date.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("just now");
    if (seconds < 3'600)
        return QString::number(seconds / 60) + QStringLiteral("m ago");
    if (seconds < 86'400)
        return QString::number(seconds / 3'600) + QStringLiteral("h ago");
    return QString::number(seconds / 86'400) + QStringLiteral("d ago");
}

// --- Folder watch and new plug-ins ---

QSet<QString> MenuBarAppDelegate::scanPluginDirectories() const
{
    return PluginFolders::scanPluginDirectories(m_pluginDirectories);
}

QSet<QString> MenuBarAppDelegate::scanDisabledDirectories() const
{
    return PluginFolders::scanDisabledDirectories(m_disabledDirectories);
}

void MenuBarAppDelegate::loadLastKnownState()
{
    // The stored set is the known active set; the disabled folders' current contents join the
    // known-all set, so enabling a disabled plug-in later does not count as new.
    if (const std::optional<QSet<QString>> stored = KnownPluginsStore::load()) {
        m_lastKnownPluginKeys = *stored;
        m_lastKnownAllPluginKeys = *stored | scanDisabledDirectories();
        return;
    }
    // First run (or a file that could not be read): what is installed now counts as known.
    m_lastKnownPluginKeys = scanPluginDirectories();
    m_lastKnownAllPluginKeys = m_lastKnownPluginKeys | scanDisabledDirectories();
    // Saved at once so the next start compares against this baseline.
    saveKnownState();
}

void MenuBarAppDelegate::saveKnownState()
{
    const QString problem = KnownPluginsStore::save(m_lastKnownPluginKeys);
    if (!problem.isEmpty())
        log(QStringLiteral("Could not save ") + KnownPluginsStore::filePath() + QStringLiteral(": ") + problem);
}

void MenuBarAppDelegate::startWatching()
{
    if (!m_services.folderWatcher)
        return;
    QPointer<MenuBarAppDelegate> self(this);
    // A rescan waits while the folders keep changing: every event, not only every batch, restarts
    // a wait already running, so a long install is announced once, when it is done.
    m_services.folderWatcher->setActivityHandler([self] {
        // Only extends a wait already running; starting one is left to the change handler.
        if (self && self->m_debounceTimer->isActive())
            self->m_debounceTimer->start();
    });
    m_services.folderWatcher->start(watchedFolders(), m_watchLatencyMs, [self] {
        if (self)
            self->handleDirectoryChange();
    });
}

// Notes when each known-all key first goes missing, then keeps it in the result until it is found
// again or has been missing kKeepAbsentMs. Example: a key missing since t stays known through a
// rescan at t+5 min and is forgotten at t+10 min, so its return after that counts as new.
QSet<QString> MenuBarAppDelegate::withLatelyMissing(const QSet<QString>& all)
{
    const QDateTime at = now();
    for (const QString& key : std::as_const(m_lastKnownAllPluginKeys)) {
        if (!all.contains(key) && !m_missingSince.contains(key))
            m_missingSince.insert(key, at);
    }
    QSet<QString> remembered = all;
    for (auto it = m_missingSince.begin(); it != m_missingSince.end();) {
        // Erasing returns the next iterator, so the loop does not advance again after it.
        if (all.contains(it.key()) || it.value().msecsTo(at) >= kKeepAbsentMs) {
            it = m_missingSince.erase(it);
            continue;
        }
        remembered.insert(it.key());
        ++it;
    }
    return remembered;
}

void MenuBarAppDelegate::handleDirectoryChange()
{
    // Each event restarts the wait: a burst of changes gives one rescan.
    m_debounceTimer->start();
}

QStringList MenuBarAppDelegate::watchedFolders() const
{
    return PluginFolders::watchedFolders(m_pluginDirectories, m_disabledDirectories);
}

void MenuBarAppDelegate::onDirectoryChanged()
{
    // Folders of the layout come and go (a disabled folder's first format folder): the watch
    // follows before the folders are listed, so nothing falls between the two.
    if (m_services.folderWatcher)
        m_services.folderWatcher->setFolders(watchedFolders());
    // The watched folders are updated first, so a folder created by this change is covered before
    // the listing.
    const QSet<QString> active = scanPluginDirectories();
    const QSet<QString> all = active | scanDisabledDirectories();
    // Here the count comes from the scan of active folders; synchroniseCount replaces it with the
    // catalogue's number within its interval when they differ.
    m_totalPluginCount = active.size();
    m_lastScannedAt = now();
    // Compared with the known-all set, which holds disabled and lately missing keys, so
    // re-enabling or a quick reinstall is not reported.
    const QSet<QString> fresh = active - m_lastKnownAllPluginKeys;
    log(QStringLiteral("FSEvent fired — active: %1, knownAll: %2, new: %3")
            .arg(active.size())
            .arg(m_lastKnownAllPluginKeys.size())
            .arg(fresh.size()));
    if (fresh.isEmpty()) {
        buildMenu({});
    } else {
        QStringList names;
        for (const QString& key : fresh)
            names.append(PluginFolders::displayName(key));
        log(QStringLiteral("New plugins: ") + names.join(QStringLiteral(", ")));
        // Sorted after logging, so the log keeps the set's order while notice and menu show names
        // in order.
        std::sort(names.begin(), names.end());
        showNewPluginsNotification(names);
        buildMenu(names);
        if (m_services.notificationCenter)
            m_services.notificationCenter->post(QString::fromLatin1(RackhandBus::kNewPluginsDetected),
                                                {{QStringLiteral("count"), int(names.size())}});
    }
    // Updated only after the comparison, which must use the previous known-all set.
    m_lastKnownAllPluginKeys = withLatelyMissing(all);
    m_lastKnownPluginKeys = active;
    saveKnownState();
}

// The same comparison as the folder rescan, started from the menu: it also says when nothing is
// new, but leaves the count, the last-checked time, the watched folders and the bus announcement
// untouched.
void MenuBarAppDelegate::checkForNewPlugins()
{
    const QSet<QString> active = scanPluginDirectories();
    const QSet<QString> all = active | scanDisabledDirectories();
    const QSet<QString> fresh = active - m_lastKnownAllPluginKeys;
    if (fresh.isEmpty()) {
        if (m_services.userNotifier)
            m_services.userNotifier->send(QStringLiteral("Rackhand"), QStringLiteral("No new plugins detected."));
    } else {
        QStringList names;
        for (const QString& key : fresh)
            names.append(PluginFolders::displayName(key));
        std::sort(names.begin(), names.end());
        showNewPluginsNotification(names);
        buildMenu(names);
    }
    m_lastKnownPluginKeys = active;
    m_lastKnownAllPluginKeys = withLatelyMissing(all);
    saveKnownState();
}

QString MenuBarAppDelegate::newPluginsNoticeBody(const QStringList& names)
{
    // Callers pass only non-empty lists. Examples: one name gives "X was installed…"; three give
    // "3 new plugins installed: A, B, C. …"; five name the first three followed by "…".
    if (names.size() == 1)
        return names.first() + QStringLiteral(" was installed. Open Rackhand to manage it.");
    QString body = QString::number(names.size()) + QStringLiteral(" new plugins installed: ") +
                   names.mid(0, 3).join(QStringLiteral(", "));
    if (names.size() >= 4)
        body += QStringLiteral("…");
    return body + QStringLiteral(". Open Rackhand to manage them.");
}

void MenuBarAppDelegate::showNewPluginsNotification(const QStringList& names)
{
    if (m_services.userNotifier)
        m_services.userNotifier->send(QStringLiteral("Rackhand — New Plugins Detected"), newPluginsNoticeBody(names));
}

// --- Update check ---

QString MenuBarAppDelegate::currentVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0") : version;
}

int MenuBarAppDelegate::compareVersions(const QString& a, const QString& b)
{
    const QList<qint64> left = versionParts(a);
    const QList<qint64> right = versionParts(b);
    // Missing parts count as 0: "1.2" equals "1.2.0", and "1.10" is newer than "1.9" because parts
    // compare as numbers.
    const qsizetype n = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 x = left.value(i, 0);
        const qint64 y = right.value(i, 0);
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

void MenuBarAppDelegate::checkForUpdates()
{
    m_updateCheck->start(currentVersion());
}

void MenuBarAppDelegate::applyUpdateAnswer(const QString& latest, const QString& downloadURL)
{
    m_updateDownloadURL = downloadURL;
    // The notice goes only when this answer is newer and the previous latest was not, so repeated
    // checks finding the same newer version notify once. The latest is stored even when not newer;
    // appendUpdate then shows nothing.
    const bool newer = compareVersions(latest, currentVersion()) >= 1;
    const bool alreadyKnown = m_latestVersion && compareVersions(*m_latestVersion, currentVersion()) > 0;
    m_latestVersion = latest;
    buildMenu({});
    if (newer && !alreadyKnown && m_services.userNotifier)
        m_services.userNotifier->send(QStringLiteral("Rackhand ") + latest + QStringLiteral(" Available"),
                                      QStringLiteral("A new version is ready. Click to download."));
}

void MenuBarAppDelegate::downloadUpdate()
{
    // An invalid address, or no workspace service, does nothing.
    const QUrl url(m_updateDownloadURL);
    if (url.isValid() && m_services.workspace)
        m_services.workspace->openUrl(url);
}

// --- Main application ---

QString MenuBarAppDelegate::installedMainAppPath()
{
    return Paths::system(QStringLiteral(RACKHAND_INSTALL_BINDIR "/") + QString::fromLatin1(kMainExecutableName));
}

void MenuBarAppDelegate::openMainApp()
{
    if (!m_services.applicationLauncher)
        return;
    // A running main application answers a second start by coming to the front.
    const QString installed = installedMainAppPath();
    // Tried in order: the installed program, one beside the helper, then the desktop entry.
    if (isExecutableFile(installed)) {
        m_services.applicationLauncher->launchExecutable(installed);
        return;
    }
    const QString beside = m_helperDirectory + QLatin1Char('/') + QString::fromLatin1(kMainExecutableName);
    if (isExecutableFile(beside)) {
        m_services.applicationLauncher->launchExecutable(beside);
        return;
    }
    m_services.applicationLauncher->launchDesktopEntry(QString::fromLatin1(RackhandBus::kDesktopId));
}

// --- Shared ---

QDateTime MenuBarAppDelegate::now() const
{
    // An injected clock lets tests set the time; without one the time is the current UTC.
    return m_services.clock ? m_services.clock->now() : QDateTime::currentDateTimeUtc();
}

void MenuBarAppDelegate::log(const QString& text) const
{
    HelperLog::print(text);
}
