// UAD clean-up.
// - Matching: 200 profile entries against a 20,000-row catalogue, pair by pair as the rules
//   were first applied and with the catalogue prepared once per row as now, side by side.
// - Opening the sheet: the longest time the GUI thread's event loop did not turn (and the most
//   CPU time the thread itself spent in one such gap, which load does not inflate), from the
//   run's start (the profile export, read, parse and match, the catalogue read) to the list
//   painted and some turns after, over catalogues of 5,000, 20,000 and 100,000 bundles with a
//   profile of 200 entries, and over 20,000 bundles with a profile of 8,000 entries; beside
//   it the same turns of an idle sheet. Measured under the platform this program runs on
//   (offscreen unless QT_QPA_PLATFORM says otherwise) and under an X server: an Xvfb this
//   program starts on a free display and stops again (--no-xvfb leaves it out). Then, over the
//   same sheet, the disable road: from the disable button's press over every entry to its outcome
//   shown (the batch is the view model's, on its recording runner).
// Targets: matching under 200 ms; no stall over 50 ms. Reported, not asserted.
#include "Platform/Paths.h"
#include "Platform/UADControlPanel.h"
#include "RecordingServices.h"
#include "catalogue/ActivityLogManager.h"
#include "catalogue/PluginDatabase.h"
#include "operations/PluginManagerViewModel.h"
#include "operations/ProgressWindowManager.h"
#include "operations/ScanMemory.h"
#include "uadcleanup/UADCleanupManager.h"
#include "uadcleanup/UADMatchingCorpus.h"
#include "uadcleanup/UADNameMatcher.h"
#include "uadcleanup/ui/UADCleanupSheet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr int kRows = 20000;
constexpr int kEntries = 200;

/// What each benchmark measured, for the side-by-side summary printed at the end.
std::map<std::string, double>& figures()
{
    static std::map<std::string, double> table;
    return table;
}

double milliseconds(const QElapsedTimer& clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

/// A catalogue of `rows` generated UAD-like rows and a profile of `entries` of their names on
/// the Desktop, in a home and data folder of its own.
struct Fixture {
    QTemporaryDir dir;
    GeneratedCatalogue generated;
    std::unique_ptr<PluginDatabase> database;
    std::unique_ptr<ActivityLogManager> activityLog;
    ProgressWindowManager progress;
    std::unique_ptr<PluginManagerViewModel> viewModel;
    QString profilePath;

    Fixture(int rows, int entries) : generated(rows, entries)
    {
        for (const auto& [variable, folder] : {std::pair{"HOME", "/home"}, std::pair{"XDG_DATA_HOME", "/data"}})
            qputenv(variable, (dir.path() + QLatin1String(folder)).toUtf8());
        auto clock = std::make_shared<ManualClock>();
        activityLog = std::make_unique<ActivityLogManager>(clock);
        database = std::make_unique<PluginDatabase>(Paths::dataFile(QStringLiteral("plugins.db")));
        QList<AudioPlugin> catalogue = generated.rows;
        for (AudioPlugin& row : catalogue) {
            row.format = PluginFormat::vst3;
            row.originalPath = row.currentPath =
                QStringLiteral("/Library/Audio/Plug-Ins/VST3/%1.vst3").arg(row.id.toString(QUuid::WithoutBraces));
        }
        if (const QString failed = database->replaceAllPlugins(catalogue); !failed.isEmpty())
            qFatal("The catalogue could not be written: %s", qPrintable(failed));
        viewModel =
            std::make_unique<PluginManagerViewModel>(*database, *activityLog, progress, recordingServices(clock));

        // The profile: the generated names, in the states a profile mixes.
        const char* states[] = {": Demo expired", ": Demo, 14 days remaining", ": Demo not started"};
        QByteArray profile = "UAD System Profile\nUAD-2 Plug-in Authorizations\n";
        for (qsizetype i = 0; i < entries; ++i)
            profile += generated.profileNames.at(i).toUtf8() + states[i % 3] + '\n';
        QDir().mkpath(Paths::user(QStringLiteral("/Desktop")));
        profilePath = Paths::user(QStringLiteral("/Desktop/UADSystemProfile.txt"));
        QFile file(profilePath);
        if (file.open(QIODevice::WriteOnly))
            file.write(profile);
    }
};

// The matching benchmarks' catalogue; torn down in main() while the application object exists.
std::unique_ptr<Fixture>& fixtureSlot()
{
    static std::unique_ptr<Fixture> instance;
    return instance;
}

Fixture& fixture()
{
    auto& slot = fixtureSlot();
    if (!slot)
        slot = std::make_unique<Fixture>(kRows, kEntries);
    return *slot;
}

QList<QString> entryNames()
{
    return fixture().generated.profileNames.first(kEntries);
}

// Each entry against every row, tokens worked out for every pair.
void BM_MatchPairByPair(benchmark::State& state)
{
    const QList<AudioPlugin>& rows = fixture().generated.rows;
    const QList<QString> names = entryNames();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qsizetype found = 0;
        for (const QString& name : names) {
            PairByPair::Stage stage{};
            found += PairByPair::matchedDBPlugins(name, rows, stage).size();
        }
        benchmark::DoNotOptimize(found);
        figures()["pairByPair"] = milliseconds(clock);
    }
}
BENCHMARK(BM_MatchPairByPair)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The catalogue prepared once, then each entry looked up.
void BM_MatchPrepared(benchmark::State& state)
{
    const QList<AudioPlugin>& rows = fixture().generated.rows;
    const QList<QString> names = entryNames();
    double prepare = 0.0;
    double total = 0.0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const UADNameMatcher matcher(rows);
        prepare += milliseconds(clock);
        qsizetype found = 0;
        for (const QString& name : names)
            found += matcher.matches(name).size();
        benchmark::DoNotOptimize(found);
        total += milliseconds(clock);
    }
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["prepareMs"] = figures()["prepare"] = prepare / rounds;
    figures()["prepared"] = total / rounds;
}
BENCHMARK(BM_MatchPrepared)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// --- Stalls of the GUI thread ---

/// A control panel that "exports" by stamping the profile already on the Desktop as new.
class StampingPanel final : public UADControlPanel {
public:
    explicit StampingPanel(QString path) : m_path(std::move(path)) {}
    bool isInstalled() const override { return true; }
    QString requestExport() override
    {
        QFile file(m_path);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        return {};
    }

private:
    QString m_path;
};

/// The GUI thread's own CPU time: how much of a stall it worked, and how much it waited for a core.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

/// The longest time the event loop did not turn: a 1 ms timer notes each turn. Beside it, the
/// most CPU time the GUI thread spent inside one such gap: on a loaded machine a gap also holds
/// the time the thread waited for a core.
class StallWatch {
public:
    StallWatch()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { note(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuNs();
        m_longest = 0;
        m_busiest = 0;
        m_ticker.start();
    }
    qint64 longestAt = 0; ///< ns since start() when the longest gap began
    /// The longest gap and the busiest so far, the one still open included, without stopping.
    std::pair<double, double> sofar()
    {
        note();
        return {static_cast<double>(m_longest) / 1e6, static_cast<double>(m_busiest) / 1e6};
    }
    qint64 now() const { return m_clock.nsecsElapsed(); }
    /// The longest gap and the busiest, in ms, until now (the one still open included).
    std::pair<double, double> stop()
    {
        note();
        m_ticker.stop();
        return {static_cast<double>(m_longest) / 1e6, static_cast<double>(m_busiest) / 1e6};
    }

private:
    void note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (now - m_last > m_longest)
            longestAt = m_last;
        m_longest = std::max(m_longest, now - m_last);
        m_busiest = std::max(m_busiest, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longest = 0;
    qint64 m_busiest = 0;
};

void turnFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// Notes the first paint inside `sheet` once it shows its list.
class ListPaintWatch final : public QObject {
public:
    explicit ListPaintWatch(UADCleanupSheet& sheet) : m_sheet(sheet) { qApp->installEventFilter(this); }
    ~ListPaintWatch() override { qApp->removeEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!painted && event->type() == QEvent::Paint && m_sheet.state() == UADCleanupSheet::State::list) {
            auto* widget = qobject_cast<QWidget*>(watched);
            painted = widget && (widget == &m_sheet || m_sheet.isAncestorOf(widget));
        }
        return false;
    }

private:
    UADCleanupSheet& m_sheet;
};

struct Stall {
    double idle = 0.0;    ///< the longest gap of the shown sheet doing nothing, as long
    double opening = 0.0; ///< the longest gap from the run's start to the list painted and 150 ms on
    double busy = 0.0;    ///< the GUI thread's most CPU time inside one gap meanwhile
    double disable = 0.0; ///< the same from the disable button's press to its outcome shown and 150 ms on
    double disableBusy = 0.0;
    double beforeBatch = -1.0; ///< the longest gap of the disable road until the batch began
    bool listed = false;
};

/// One run of the clean-up with the sheet shown, as the hidden key sequence starts it.
Stall measureOpening(Fixture& f, int entries)
{
    Stall result;
    UADCleanupManager manager(*f.database, std::make_shared<StampingPanel>(f.profilePath));
    manager.setExportWait(std::chrono::milliseconds(0));
    UADCleanupSheet sheet(manager, *f.viewModel);
    sheet.resize(520, 500);
    sheet.show();
    turnFor(200);
    StallWatch watch;
    watch.start();
    turnFor(300);
    result.idle = watch.stop().first;

    ListPaintWatch painted(sheet);
    QElapsedTimer clock;
    clock.start();
    watch.start();
    qint64 published = -1;
    QObject::connect(&manager, &UADCleanupManager::demoPluginsChanged, &sheet, [&] {
        if (!manager.demoPlugins().isEmpty())
            published = watch.now();
    });
    manager.startCleanup();
    const qint64 started = watch.now();
    while (!painted.painted && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    turnFor(150);
    const qint64 paintedAt = watch.now() - 150000000;
    std::tie(result.opening, result.busy) = watch.stop();
    if (qEnvironmentVariableIsSet("RACKHAND_BENCH_DEBUG"))
        std::fprintf(
            stderr,
            "longest %.1f ms (own work at most %.1f) from %.1f ms; start returned %.1f, published %.1f, painted ~%.1f\n",
            result.opening, result.busy, double(watch.longestAt) / 1e6, double(started) / 1e6, double(published) / 1e6,
            double(paintedAt) / 1e6);
    result.listed = painted.painted && manager.demoPlugins().size() == entries;

    // Then the disable road over every entry: matching again, and the batch the view model runs
    // (its recording runner moves nothing, so the road ends in the error state).
    manager.selectAll();
    turnFor(100);
    clock.restart();
    // The clean-up's own part ends where the view model's batch begins.
    QObject::connect(f.viewModel.get(), &PluginManagerViewModel::operationRunningChanged, &sheet, [&](bool running) {
        if (running && result.beforeBatch < 0)
            result.beforeBatch = watch.sofar().first;
    });
    watch.start();
    manager.disableSelectedUADDemos(*f.viewModel);
    while (manager.isLoading() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    turnFor(150);
    std::tie(result.disable, result.disableBusy) = watch.stop();
    return result;
}

struct StallCase {
    const char* key;
    int rows;
    int entries;
};
constexpr StallCase kStallCases[] = {
    {"open5k", 5000, kEntries},
    {"open20k", 20000, kEntries},
    {"open100k", 100000, kEntries},
    {"open8000entries", 20000, 8000},
};

int rounds()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("RACKHAND_BENCH_ROUNDS", &ok);
    return ok && n > 0 ? n : 5;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

/// Runs every case here, some rounds each, and prints one line per case: "stall <key> <idle>
/// <median> <worst> <busiest> <listed>" (ms; idle, median and worst of the rounds' longest gaps).
void runStalls()
{
    // RACKHAND_BENCH_CASES="open100k open8000entries" measures only those.
    const QString only = qEnvironmentVariable("RACKHAND_BENCH_CASES");
    for (const StallCase& c : kStallCases) {
        if (!only.isEmpty() && !only.split(u' ').contains(QString::fromLatin1(c.key)))
            continue;
        Fixture f(c.rows, c.entries);
        std::vector<double> openings;
        std::vector<double> disables;
        std::vector<double> beforeBatch;
        double idle = 0.0;
        double busy = 0.0;
        double disableBusy = 0.0;
        bool listed = true;
        for (int i = 0; i < rounds(); ++i) {
            const Stall s = measureOpening(f, c.entries);
            openings.push_back(s.opening);
            disables.push_back(s.disable);
            beforeBatch.push_back(s.beforeBatch);
            idle = std::max(idle, s.idle);
            busy = std::max(busy, s.busy);
            disableBusy = std::max(disableBusy, s.disableBusy);
            listed = listed && s.listed;
        }
        const double worst = *std::max_element(openings.cbegin(), openings.cend());
        const double worstDisable = *std::max_element(disables.cbegin(), disables.cend());
        std::printf("stall %s %.1f %.1f %.1f %.1f %d %.1f %.1f %.1f %.1f\n", c.key, idle, median(openings), worst, busy,
                    listed ? 1 : 0, median(disables), worstDisable, disableBusy, median(beforeBatch));
        std::fflush(stdout);
        const std::string key = QGuiApplication::platformName().toStdString() + ":" + c.key;
        figures()[key + ":idle"] = idle;
        figures()[key] = median(openings);
        figures()[key + ":worst"] = worst;
        figures()[key + ":busy"] = busy;
        figures()[key + ":listed"] = listed ? 1 : 0;
        figures()[key + ":disable"] = median(disables);
        figures()[key + ":disableWorst"] = worstDisable;
        figures()[key + ":disableBusy"] = disableBusy;
        figures()[key + ":beforeBatch"] = median(beforeBatch);
    }
}

/// A display number no X server holds: neither its socket nor its lock file exists.
int freeDisplay()
{
    for (int n = 90; n < 200; ++n) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return n;
    }
    return -1;
}

/// Starts an Xvfb of its own, runs the stall cases in a child of this program on it, and
/// stops that Xvfb (and nothing else) again.
void runStallsUnderXvfb(const char* self)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const int display = freeDisplay();
    if (xvfb.isEmpty() || display < 0) {
        std::printf("xvfb: not measured (%s)\n", xvfb.isEmpty() ? "no Xvfb installed" : "no free display");
        return;
    }
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(xvfb, {QStringLiteral(":%1").arg(display), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1400x900x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
    QElapsedTimer clock;
    clock.start();
    while (server.state() != QProcess::NotRunning && !QFileInfo::exists(socket) && clock.elapsed() < 10000)
        server.waitForFinished(50);
    if (!QFileInfo::exists(socket)) {
        std::printf("xvfb: not measured (the server did not start)\n");
        server.kill();
        server.waitForFinished(2000);
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(self), {QStringLiteral("--stalls-only")});
    child.waitForFinished(30 * 60 * 1000);
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 11 || parts[0] != "stall")
            continue;
        const std::string key = "xcb:" + parts[1].toStdString();
        figures()[key + ":idle"] = parts[2].toDouble();
        figures()[key] = parts[3].toDouble();
        figures()[key + ":worst"] = parts[4].toDouble();
        figures()[key + ":busy"] = parts[5].toDouble();
        figures()[key + ":listed"] = parts[6].toDouble();
        figures()[key + ":disable"] = parts[7].toDouble();
        figures()[key + ":disableWorst"] = parts[8].toDouble();
        figures()[key + ":disableBusy"] = parts[9].toDouble();
        figures()[key + ":beforeBatch"] = parts[10].toDouble();
    }
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished(2000);
    }
}

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

void printSummary()
{
    std::map<std::string, double>& f = figures();
    std::printf("\nSummary (wall time; targets are reported, not asserted)\n");
    if (f.count("prepared")) {
        std::printf("  %d entries x %d rows: prepared %.1f ms, %.1f ms of it preparing the rows (target < 200 ms) %s",
                    kEntries, kRows, f["prepared"], f["prepare"], verdict(f["prepared"] < 200.0));
        if (f.count("pairByPair"))
            std::printf(" | pair by pair %.0f ms | %.0fx faster", f["pairByPair"], f["pairByPair"] / f["prepared"]);
        std::printf("\n");
    }
    std::printf("  The clean-up sheet: the longest stall of the GUI thread, median and worst of %d runs; the GUI "
                "thread's own work within one stall at most; an idle sheet's longest stall\n",
                rounds());
    for (const char* platform : {"offscreen", "xcb"}) {
        for (const StallCase& c : kStallCases) {
            const std::string key = std::string(platform) + ":" + c.key;
            if (!f.count(key))
                continue;
            std::printf("  %-9s %6d bundles, %4d entries: opened, stall %7.1f ms (worst %7.1f) (target < 50 ms) %s | "
                        "its own work %6.1f ms %s | idle %5.1f ms%s\n",
                        platform, c.rows, c.entries, f[key], f[key + ":worst"], verdict(f[key] < 50.0),
                        f[key + ":busy"], verdict(f[key + ":busy"] < 50.0), f[key + ":idle"],
                        f[key + ":listed"] > 0 ? "" : " | LIST NOT SHOWN");
            std::printf("  %-9s %6d bundles, %4d entries: disable road until the batch, stall %7.1f ms (target < 50 "
                        "ms) %s | with the view model's batch %7.1f ms (worst %7.1f) %s, its own work %6.1f ms\n",
                        platform, c.rows, c.entries, f[key + ":beforeBatch"], verdict(f[key + ":beforeBatch"] < 50.0),
                        f[key + ":disable"], f[key + ":disableWorst"], verdict(f[key + ":disable"] < 50.0),
                        f[key + ":disableBusy"]);
        }
    }
    std::fflush(stdout);
}

bool takeFlag(int& argc, char** argv, const char* flag)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) {
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // As the window program's start does, before any thread allocates.
    ScanMemory::sharePoolsPerCore();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool stallsOnly = takeFlag(argc, argv, "--stalls-only");
    const bool noXvfb = takeFlag(argc, argv, "--no-xvfb");
    QApplication app(argc, argv);
    if (stallsOnly) {
        runStalls();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    fixtureSlot().reset();
    runStalls();
    if (!noXvfb)
        runStallsUnderXvfb(argv[0]);
    printSummary();
    benchmark::Shutdown();
    return 0;
}
