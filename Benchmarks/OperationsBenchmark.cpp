// Disabling and re-enabling 1,000 bundles of the demo tree through the batch road,
// with the sandbox runner really running the generated script. The script's own time
// is measured inside the same run, so the program's overhead (planning, verification,
// catalogue updates, refresh, log) can be compared with it. Reported, not asserted.

#include "MakeDemoTree/DemoTree.h"
#include "Platform/Paths.h"
#include "Platform/PlatformServices.h"
#include "Platform/testing/MemoryDefaultsStore.h"
#include "Platform/testing/RecordingNotificationCenter.h"
#include "Platform/testing/RecordingProcessLauncher.h"
#include "Platform/testing/RecordingWorkspace.h"
#include "Platform/testing/SandboxRunner.h"
#include "catalogue/ActivityLogManager.h"
#include "catalogue/PluginDatabase.h"
#include "operations/PluginManagerViewModel.h"
#include "operations/ProgressWindowManager.h"
#include "operations/ScanMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

/// The scan runs on worker threads; the benchmark waits for its result.
void scanAndWait(PluginManagerViewModel& model)
{
    // The callback can run before scanForPlugins returns; done records that, and exec is skipped
    // then, because a quit() called before exec() does not end a later exec() and the wait would
    // never end.
    QEventLoop loop;
    bool done = false;
    model.scanForPlugins([&] {
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
}

// The demo tree gets a quarter more bundles than this (234) and the first 1,000 enabled records
// are chosen; when fewer are enabled, fewer are chosen and the bundles counter shows the real
// number.
constexpr int kBundles = 1000;

/// Runs commands through the sandbox runner and adds up the time they take.
class TimingRunner final : public PrivilegedRunner {
public:
    // Each call adds its time, failed commands included, so between two takes the total covers
    // every command both batches ran.
    Result run(const QString& shellCommand) override
    {
        QElapsedTimer timer;
        timer.start();
        Result result = m_runner.run(shellCommand);
        m_nanoseconds += timer.nsecsElapsed();
        return result;
    }
    // Returns the total so far and sets it back to zero, so each iteration's reading holds only
    // its own commands.
    qint64 takeNanoseconds() { return std::exchange(m_nanoseconds, 0); }

private:
    SandboxRunner m_runner;
    qint64 m_nanoseconds = 0;
};

// dir is declared first, so it is made before the constructor derives the other folders from its
// path, and as the last member destroyed it removes them all.
struct Sandbox {
    QTemporaryDir dir;
    QString root;
    QString home;

    Sandbox()
    {
        root = dir.path() + QStringLiteral("/root");
        home = dir.path() + QStringLiteral("/home");
        for (const QString& sub :
             {root, home, dir.path() + QStringLiteral("/data"), dir.path() + QStringLiteral("/tmp")})
            QDir().mkpath(sub);
        // The environment is process-wide and outlives the Sandbox; each iteration's new Sandbox
        // sets it again to its own folders before that iteration's database, scans and temp-file
        // count.
        qputenv("RACKHAND_SYSTEM_ROOT", root.toUtf8());
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
        qputenv("TMPDIR", (dir.path() + QStringLiteral("/tmp")).toUtf8());
    }
};

/// A bundle inside another bundle: what a move onto an occupied name would leave.
int nestedBundles(const QString& folder)
{
    // Counts each folder whose path below folder has two or more parts with a bundle extension:
    // A.vst3/Contents/B.vst3 counts once, A.vst3/B.vst3/C.vst3 counts twice, at B.vst3 and at
    // C.vst3.
    static const QStringList kExtensions = {QStringLiteral(".component"), QStringLiteral(".vst3"),
                                            QStringLiteral(".vst"),       QStringLiteral(".aaxplugin"),
                                            QStringLiteral(".clap"),      QStringLiteral(".bundle")};
    int nested = 0;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // The prefix is cut first, so a bundle extension in folder's own name is never counted.
        const QStringList parts = it.next().mid(folder.size()).split(u'/', Qt::SkipEmptyParts);
        int bundleParts = 0;
        for (const QString& part : parts) {
            for (const QString& extension : kExtensions)
                bundleParts += part.endsWith(extension) ? 1 : 0;
        }
        nested += bundleParts > 1 ? 1 : 0;
    }
    return nested;
}

void BM_BatchDisableEnable(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Sandbox sandbox;
        DemoTree::Options options;
        options.root = sandbox.root;
        options.home = sandbox.home;
        options.count = kBundles + kBundles / 4;
        const DemoTree::Summary summary = DemoTree::write(options);
        if (!summary.error.isEmpty()) {
            state.SkipWithError(summary.error.toStdString().c_str());
            return;
        }

        // Kept as a TimingRunner so its time can be read after the services hold the same object
        // as their privileged runner.
        auto runner = std::make_shared<TimingRunner>();
        PlatformServices services;
        services.privilegedRunner = runner;
        services.notificationCenter = std::make_shared<RecordingNotificationCenter>();
        services.defaults = std::make_shared<MemoryDefaultsStore>();
        services.processLauncher = std::make_shared<RecordingProcessLauncher>();
        services.workspace = std::make_shared<RecordingWorkspace>();
        PluginDatabase database(Paths::dataFile(QStringLiteral("plugins.db")));
        ActivityLogManager activityLog;
        ProgressWindowManager progress;
        PluginManagerViewModel model(database, activityLog, progress, services);
        // The untimed scan fills model.plugins(); scanned is kept to set beside the count after
        // the rescan at 279.
        scanAndWait(model);
        const qsizetype scanned = model.plugins().size();
        QList<AudioPlugin> chosen;
        for (const AudioPlugin& plugin : model.plugins()) {
            if (plugin.isEnabled && chosen.size() < kBundles)
                chosen.append(plugin);
        }
        // chosen holds copies from before the first toggle; the ids let back be rebuilt from
        // model.plugins() after it, so the second call gets the records as the first call left
        // them.
        QSet<QUuid> chosenIds;
        for (const AudioPlugin& plugin : chosen)
            chosenIds.insert(plugin.id);
        state.ResumeTiming();

        QElapsedTimer total;
        total.start();
        model.toggleMultiplePlugins(chosen);
        // Read between the two calls so a failure of the first batch is kept even if the second
        // call changes the error.
        const bool disableFailed = model.error().has_value();
        QList<AudioPlugin> back;
        for (const AudioPlugin& plugin : model.plugins()) {
            if (chosenIds.contains(plugin.id))
                back.append(plugin);
        }
        model.toggleMultiplePlugins(back);
        const qint64 totalNs = total.nsecsElapsed();
        const qint64 scriptNs = runner->takeNanoseconds();

        state.PauseTiming();
        const bool failed = disableFailed || model.error().has_value();
        // Untimed rescan after both batches: its record count against scanned shows any record
        // lost or added.
        scanAndWait(model);
        const int nested = nestedBundles(sandbox.root) + nestedBundles(sandbox.home);
        const qsizetype stray =
            QDir(Paths::tempDir())
                .entryList({QStringLiteral("rackhand_batch_*"), QStringLiteral("rackhand_progress_*")}, QDir::Files)
                .size();
        // Overhead per unit of script time: 3.0 s total with 2.0 s of script gives 0.5.
        const double overhead = static_cast<double>(totalNs - scriptNs) / static_cast<double>(scriptNs);
        state.counters["bundles"] = static_cast<double>(chosen.size());
        state.counters["total_s"] = totalNs / 1e9;
        state.counters["script_s"] = scriptNs / 1e9;
        state.counters["overhead_x_script"] = overhead;
        state.counters["nested"] = nested;
        state.counters["stray_temp"] = static_cast<double>(stray);
        std::printf("bundles %lld: total %.3f s, script %.3f s, overhead %.3f s = %.2fx the script; "
                    "scan %lld -> %lld; nested %d; stray temp files %lld; errors %s\n",
                    static_cast<long long>(chosen.size()), totalNs / 1e9, scriptNs / 1e9, (totalNs - scriptNs) / 1e9,
                    overhead, static_cast<long long>(scanned), static_cast<long long>(model.plugins().size()), nested,
                    static_cast<long long>(stray), failed ? "yes" : "none");
        // When disableFailed is set but the model holds no error now, the first call's error is
        // gone and only its place is named.
        if (failed)
            std::printf("error: %s\n", model.error() ? qPrintable(model.error()->detail.left(400)) : "(first batch)");
        state.ResumeTiming();
    }
}
// One iteration: it writes a new 1,250-bundle tree and scans it twice, and the counters and
// printed line describe that single run.
BENCHMARK(BM_BatchDisableEnable)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // As the window program's start does, before any thread allocates.
    ScanMemory::sharePoolsPerCore();
    // Made before any benchmark runs, because scanAndWait's QEventLoop needs an application
    // object.
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
