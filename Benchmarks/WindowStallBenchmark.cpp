// The window's event loop at 5,000, 20,000 and 100,000 bundles of the demo tree: the longest time
// its thread did not turn (a stall) in each moment a user feels, under a real X server (an Xvfb
// this program starts on a free display and stops again) and offscreen. Target: no stall over
// 50 ms. The empty tree is the baseline: what the window costs with nothing to show.
//
// Each run is a child process of this program that starts the window as the program does (the
// real settings store, recording doubles for the rest) and prints its figures:
// - first start (no catalogue): typing into the search field during the scan, a key every 120 ms;
// - next start (catalogue kept): the start until the scan is published, the first keystroke after
//   it, "Load All" and the key after it;
// - next start with five saved profiles: the start until the scan is published;
// - each start: the turn that builds the window and the turn that shows it, beside an empty
//   window of the same size shown on the same display (the floor of showing one).
//
// Usage: rackhand_window_benchmark [--sizes 5000,20000] [--runs N] [--platforms offscreen,xcb]

#include "MakeDemoTree/DemoTree.h"
#include "Platform/Paths.h"
#include "Platform/PlatformServices.h"
#include "Platform/UpdateServer.h"
#include "Platform/linux/SettingsDefaultsStore.h"
#include "RecordingServices.h"
#include "catalogue/ActivityLogManager.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/PluginDatabase.h"
#include "catalogue/ProfileManager.h"
#include "operations/PluginManagerViewModel.h"
#include "operations/ScanMemory.h"
#include "shell/AppDelegate.h"
#include "shell/ContentView.h"
#include "shell/UpdateChecker.h"
#include "shell/WindowState.h"
#include "uadcleanup/UADCleanupManager.h"
#include "widgets/Prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kTargetMs = 50;
constexpr int kKeyEveryMs = 120;
constexpr int kSettleMs = 400;

// --- The child: one start of the window ---

/// The event loop's turns: a 1 ms timer notes every gap between two of its ticks.
class TurnWatch final {
public:
    explicit TurnWatch(const QElapsedTimer& clock) : m_clock(clock)
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_gaps.emplace_back(m_last, now);
            m_last = now;
        });
    }
    void start()
    {
        m_last = m_clock.nsecsElapsed();
        m_ticker.start();
    }
    qint64 now() const { return m_clock.nsecsElapsed(); }
    /// The longest gap that overlaps [from, until], in ms.
    double longest(qint64 from, qint64 until) const
    {
        qint64 longest = 0;
        for (const auto& [start, end] : m_gaps) {
            if (end >= from && start <= until)
                longest = std::max(longest, end - start);
        }
        return double(longest) / 1e6;
    }
    /// Every gap longer than `ms`, as (start, length) in ms.
    std::vector<std::pair<double, double>> longerThan(double ms) const
    {
        std::vector<std::pair<double, double>> found;
        for (const auto& [start, end] : m_gaps) {
            if (double(end - start) / 1e6 > ms)
                found.emplace_back(double(start) / 1e6, double(end - start) / 1e6);
        }
        return found;
    }
    /// The first gap: everything done before the loop first turned.
    double first() const { return m_gaps.empty() ? -1 : double(m_gaps.front().second - m_gaps.front().first) / 1e6; }

private:
    const QElapsedTimer& m_clock;
    QTimer m_ticker;
    qint64 m_last = 0;
    std::vector<std::pair<qint64, qint64>> m_gaps;
};

/// Runs the event loop for `ms`.
void turnFor(int ms)
{
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename T>
T* child(const char* name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* found = top->findChild<T*>(QString::fromLatin1(name)))
            return found;
    }
    return nullptr;
}

int probe(int argc, char** argv, const QElapsedTimer& sinceMain)
{
    const std::string kind = argv[2];
    // As the window program's start does, before any thread allocates.
    ScanMemory::sharePoolsPerCore();
    QApplication app(argc, argv);
    if (kind == "bare") {
        // The floor of showing a window of the same size on this display: nothing in it.
        TurnWatch turns(sinceMain);
        QMainWindow window;
        window.resize(1200, 800);
        turns.start();
        const qint64 from = turns.now();
        window.show();
        const double showMs = double(turns.now() - from) / 1e6;
        turnFor(kSettleMs);
        std::printf("probe showMs=%.1f firstTurnMs=%.1f\n", showMs, turns.first());
        std::fflush(stdout);
        return 0;
    }
    auto clock = std::make_shared<ManualClock>();
    PlatformServices services = recordingServices(clock);
    // The settings file is written as the program writes it.
    services.defaults = std::make_shared<SettingsDefaultsStore>();
    services.defaults->setValue(DefaultsStore::standardSuite(), QStringLiteral("onboardingComplete"), true);
    Platform::setServices(services);

    TurnWatch turns(sinceMain);
    PluginManagerViewModel* model = nullptr;
    const std::shared_ptr<Prompter> prompter = Prompts::makeDialogPrompter();
    AppDelegate delegate(services, prompter);
    std::unique_ptr<PluginDatabase> catalogue;
    std::unique_ptr<ActivityLogManager> activityLog;
    std::unique_ptr<UADCleanupManager> uad;
    std::unique_ptr<WindowState> state;
    qint64 buildNs = 0;
    delegate.setContentFactory([&]() -> QWidget* {
        QElapsedTimer build;
        build.start();
        // AppDelegate::makeContent, with the view model kept at hand.
        catalogue = std::make_unique<PluginDatabase>(Paths::dataFile(QString::fromLatin1(CatalogueSchema::kFileName)));
        activityLog = std::make_unique<ActivityLogManager>(clock);
        uad = std::make_unique<UADCleanupManager>(*catalogue, services.uadControlPanel);
        state = std::make_unique<WindowState>(
            std::make_unique<PluginManagerViewModel>(*catalogue, *activityLog, delegate.progressWindowManager(),
                                                     services),
            delegate.updateChecker(),
            std::make_unique<ProfileManager>(nullptr, nullptr, ProfileManager::Reading::inBackground), *uad);
        model = state->pluginManager.get();
        auto* content = new ContentView(*state, *prompter);
        buildNs = build.nsecsElapsed();
        return content;
    });

    bool scanDone = false;
    qint64 scanDoneNs = -1;
    turns.start();
    const qint64 launchStart = turns.now();
    delegate.applicationDidFinishLaunching();
    const qint64 launchNs = turns.now() - launchStart;
    if (!model)
        return 3;
    QObject::connect(model, &PluginManagerViewModel::scanFinished, &app, [&] {
        scanDone = true;
        scanDoneNs = turns.now();
    });
    model->setShowAllPlugins(true);

    std::map<std::string, double> figures;
    figures["buildMs"] = double(buildNs) / 1e6;
    figures["showMs"] = double(launchNs - buildNs) / 1e6;
    QLineEdit* field = nullptr;
    const auto type = [&](char key) {
        if (!field)
            field = child<QLineEdit>("searchField");
        if (!field)
            return;
        field->setFocus();
        QTest::keyClick(field, key);
    };
    const auto untilScanned = [&] {
        QElapsedTimer limit;
        limit.start();
        while (!scanDone && limit.elapsed() < 180000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    };
    // The longest stall of a moment: from its start until it has settled.
    const auto stallOf = [&](const std::function<void()>& act) {
        const qint64 from = turns.now();
        act();
        turnFor(kSettleMs);
        return turns.longest(from, turns.now());
    };

    if (kind == "first") {
        // Typing while the scan runs: a key every 120 ms, one added and one taken back.
        const qint64 from = turns.now();
        int keys = 0;
        while (!scanDone) {
            type(keys++ % 2 == 0 ? 'a' : '\b');
            QElapsedTimer wait;
            wait.start();
            while (!scanDone && wait.elapsed() < kKeyEveryMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        figures["typingDuringScanMs"] = turns.longest(from, scanDoneNs);
        turnFor(kSettleMs);
        figures["publishMs"] = turns.longest(scanDoneNs - 1, turns.now());
        figures["keys"] = keys;
    } else {
        untilScanned();
        turnFor(kSettleMs);
        figures["startToScanMs"] = turns.longest(0, turns.now());
        figures["firstTurnMs"] = turns.first();
        if (kind == "next") {
            figures["firstKeyMs"] = stallOf([&] { type('c'); });
            stallOf([&] { type('\b'); });
            auto* loadAll = child<QAbstractButton>("loadAllButton");
            figures["loadAllMs"] = stallOf([&] {
                if (loadAll)
                    loadAll->click();
            });
            figures["keyAfterLoadAllMs"] = stallOf([&] { type('c'); });
        }
    }
    figures["rows"] = double(model->plugins().size());
    // RACKHAND_BENCH_TRACE=1: every stall over 30 ms with when it began, beside the scan's end.
    if (qEnvironmentVariableIntValue("RACKHAND_BENCH_TRACE") == 1) {
        std::fprintf(stderr, "trace %s: scan published at %.1f ms\n", kind.c_str(), double(scanDoneNs) / 1e6);
        for (const auto& [start, length] : turns.longerThan(30))
            std::fprintf(stderr, "trace %s: %.1f ms from %.1f ms\n", kind.c_str(), length, start);
    }
    std::printf("probe");
    for (const auto& [name, value] : figures)
        std::printf(" %s=%.1f", name.c_str(), value);
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}

// --- The parent: trees, runs and the summary ---

struct Tree {
    QTemporaryDir dir;
    QString root, home, data, config;
};

std::unique_ptr<Tree> makeTree(int count)
{
    auto tree = std::make_unique<Tree>();
    tree->root = tree->dir.path() + QStringLiteral("/root");
    tree->home = tree->dir.path() + QStringLiteral("/home");
    tree->data = tree->dir.path() + QStringLiteral("/data");
    tree->config = tree->dir.path() + QStringLiteral("/config");
    QDir().mkpath(tree->data);
    QDir().mkpath(tree->root);
    QDir().mkpath(tree->home);
    if (count > 0) {
        const DemoTree::Summary summary = DemoTree::write({tree->root, tree->home, count, 1});
        if (!summary.error.isEmpty())
            std::fprintf(stderr, "demo tree: %s\n", qPrintable(summary.error));
    }
    return tree;
}

QString dataFolder(const Tree& tree)
{
    return tree.data + QStringLiteral("/Rackhand");
}

using Figures = std::map<std::string, double>;

Figures runProbe(const char* self, const Tree& tree, const QString& kind, const QString& platform,
                 const QString& display)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RACKHAND_SYSTEM_ROOT"), tree.root);
    env.insert(QStringLiteral("HOME"), tree.home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), tree.data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), tree.config);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    if (platform == QLatin1String("xcb"))
        env.insert(QStringLiteral("DISPLAY"), display);
    // Nothing answers there: the update check fails at once and never leaves the machine.
    env.insert(QString::fromLatin1(UpdateServer::kAddressVariable), QStringLiteral("http://127.0.0.1:9"));
    child.setProcessEnvironment(env);
    child.start(QString::fromLocal8Bit(self), {QStringLiteral("--probe"), kind});
    if (!child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished();
    }
    Figures figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("probe "))
            continue;
        for (const QByteArray& field : line.mid(6).split(' ')) {
            const QList<QByteArray> pair = field.split('=');
            if (pair.size() == 2)
                figures[pair[0].toStdString()] = pair[1].toDouble();
        }
    }
    return figures;
}

/// Each figure's median over the runs.
Figures medianOf(const std::vector<Figures>& runs)
{
    Figures result;
    std::map<std::string, std::vector<double>> values;
    for (const Figures& run : runs) {
        for (const auto& [name, value] : run)
            values[name].push_back(value);
    }
    for (auto& [name, list] : values) {
        std::sort(list.begin(), list.end());
        result[name] = list[list.size() / 2];
    }
    return result;
}

void removeCatalogue(const Tree& tree)
{
    const QDir folder(dataFolder(tree));
    for (const QString& file : folder.entryList({QStringLiteral("plugins.db*")}, QDir::Files))
        QFile::remove(folder.filePath(file));
}

/// Five profiles over the catalogue, each a different mix of enabled and disabled plug-ins,
/// written as the window writes them.
void writeFiveProfiles(const Tree& tree)
{
    qputenv("RACKHAND_SYSTEM_ROOT", tree.root.toUtf8());
    qputenv("HOME", tree.home.toUtf8());
    qputenv("XDG_DATA_HOME", tree.data.toUtf8());
    qputenv("XDG_CONFIG_HOME", tree.config.toUtf8());
    QList<AudioPlugin> plugins;
    {
        PluginDatabase catalogue(Paths::dataFile(QString::fromLatin1(CatalogueSchema::kFileName)));
        plugins = catalogue.queryPlugins({.limit = 1000000});
    }
    ProfileManager profiles;
    for (int i = 0; i < 5; ++i) {
        QList<AudioPlugin> mixed = plugins;
        for (qsizetype row = i; row < mixed.size(); row += 7 + i)
            mixed[row].isEnabled = !mixed[row].isEnabled;
        profiles.saveProfile(QStringLiteral("Profile %1").arg(i + 1), mixed);
    }
}

/// An X server of this program's own on a free display; stopped when this ends.
class OwnXServer final {
public:
    bool start()
    {
        for (int number = 90; number < 200; ++number) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            m_display = QStringLiteral(":%1").arg(number);
            // The server goes with this program even when a signal ends it before it can stop
            // the server itself (a closed pipe, Ctrl-C).
            const pid_t parent = ::getpid();
            m_server.setChildProcessModifier([parent] {
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
                if (::getppid() != parent)
                    ::_exit(1);
            });
            m_server.start(QStringLiteral("Xvfb"),
                           {m_display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_server.waitForStarted(5000))
                return false;
            for (int wait = 0; wait < 100; ++wait) {
                if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                    return true;
                if (m_server.state() != QProcess::Running)
                    break;
                QThread::msleep(50);
            }
            stop();
        }
        return false;
    }
    void stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
    ~OwnXServer() { stop(); }
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

const char* verdict(double ms)
{
    return ms < 0 ? "not measured" : (ms <= kTargetMs ? "met" : "MISSED");
}

void printRow(const char* what, const Figures& figures, const char* name)
{
    const auto it = figures.find(name);
    const double value = it == figures.end() ? -1 : it->second;
    std::printf("    %-52s %8.1f ms (target <= %.0f) %s\n", what, value, kTargetMs, verdict(value));
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    if (argc > 2 && std::strcmp(argv[1], "--probe") == 0)
        return probe(argc, argv, sinceMain);

    std::vector<int> sizes{5000, 20000, 100000};
    QStringList platforms{QStringLiteral("xcb"), QStringLiteral("offscreen")};
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (std::strcmp(argv[i], "--sizes") == 0) {
            sizes.clear();
            for (const QString& size : value.split(u','))
                sizes.push_back(size.toInt());
        } else if (std::strcmp(argv[i], "--runs") == 0) {
            runs = std::max(1, value.toInt());
        } else if (std::strcmp(argv[i], "--platforms") == 0) {
            platforms = value.split(u',');
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);

    OwnXServer xserver;
    if (platforms.contains(QStringLiteral("xcb")) && !xserver.start()) {
        std::printf("Xvfb could not be started: the real-display runs are left out\n");
        platforms.removeAll(QStringLiteral("xcb"));
    }

    std::printf("Longest stall of the window's event loop (median of %d runs each; target <= %.0f ms)\n", runs,
                kTargetMs);
    std::vector<int> all{0};
    all.insert(all.end(), sizes.begin(), sizes.end());
    for (int count : all) {
        const std::unique_ptr<Tree> tree = makeTree(count);
        const QString profilesFile = dataFolder(*tree) + QStringLiteral("/profiles.json");
        const QString profilesAside = profilesFile + QStringLiteral(".aside");
        for (const QString& platform : platforms) {
            std::vector<Figures> first, next, profiled, bare;
            for (int run = 0; run < runs; ++run) {
                removeCatalogue(*tree);
                QFile::rename(profilesFile, profilesAside);
                first.push_back(runProbe(argv[0], *tree, QStringLiteral("first"), platform, xserver.display()));
                next.push_back(runProbe(argv[0], *tree, QStringLiteral("next"), platform, xserver.display()));
                if (!QFileInfo::exists(profilesAside))
                    writeFiveProfiles(*tree);
                else
                    QFile::rename(profilesAside, profilesFile);
                profiled.push_back(runProbe(argv[0], *tree, QStringLiteral("profiles"), platform, xserver.display()));
                if (count == 0)
                    bare.push_back(runProbe(argv[0], *tree, QStringLiteral("bare"), platform, xserver.display()));
            }
            Figures f = medianOf(first);
            Figures n = medianOf(next);
            Figures p = medianOf(profiled);
            std::printf("  %6d bundles%s, %s (%s):\n", count, count == 0 ? " (baseline)" : "",
                        platform == QLatin1String("xcb") ? "Xvfb" : "offscreen",
                        qPrintable(QStringLiteral("%1 rows").arg(n.count("rows") ? n.at("rows") : -1)));
            printRow("next start, five profiles: start to scan published", p, "startToScanMs");
            printRow("next start: start to scan published", n, "startToScanMs");
            printRow("next start: first keystroke after the scan", n, "firstKeyMs");
            printRow("next start: Load All", n, "loadAllMs");
            printRow("next start: the key after Load All", n, "keyAfterLoadAllMs");
            printRow("first start: typing during the scan", f, "typingDuringScanMs");
            printRow("first start: the scan's publication", f, "publishMs");
            printRow("next start: before the first turn (build + show)", n, "firstTurnMs");
            std::printf("    %-52s %8.1f ms, building the window %.1f ms\n", "next start: showing the window",
                        n["showMs"], n["buildMs"]);
            std::printf("    %-52s %8.1f ms, building the window %.1f ms\n", "five profiles: showing the window",
                        p["showMs"], p["buildMs"]);
            if (!bare.empty()) {
                Figures b = medianOf(bare);
                std::printf("    %-52s %8.1f ms, its first turn %.1f ms\n",
                            "an empty window of the same size: showing it", b["showMs"], b["firstTurnMs"]);
            }
            std::fflush(stdout);
        }
    }
    xserver.stop();
    return 0;
}
