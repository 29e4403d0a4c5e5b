// The stores shared with other processes and with programs that write while a save runs: another
// process at work makes an operation wait, or refuses it with a clear text, and its staging is
// left alone until it has ended; a file rewritten in place while it is copied is never kept torn;
// a link to another disk, which no restore could put back, is refused when it is saved.
#include "MenuBarHelper/snapshots/LogicProPrefsManager.h"
#include "MenuBarHelper/snapshots/ProToolsPrefsManager.h"
#include "MenuBarHelper/snapshots/StoreLock.h"
#include "MenuBarHelper/snapshots/StudioOnePrefsManager.h"
#include "snapshots/SnapshotStoreTest.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The holder test below reads these two variables; a normal run of the suite leaves them unset, so
// only a process started by startHolder does any work there.
constexpr char kHoldMsVariable[] = "RACKHAND_TEST_HOLD_STORES_MS";
constexpr char kStagingInVariable[] = "RACKHAND_TEST_STAGING_IN";

// Another process of the stores, run from this test program: it takes the stores, starts a
// staging folder of its own as unfinished work, holds the stores for a while and ends.
TEST(StoreHolder, HoldsTheStoresForAWhile)
{
    // An empty value means this is the ordinary test run rather than the child process, so the
    // holder skips instead of taking the stores.
    const QByteArray holdMs = qgetenv(kHoldMsVariable);
    if (holdMs.isEmpty())
        GTEST_SKIP() << "the other process of the sharing tests";
    // The stores must be held before the staging folder appears. If they cannot be taken, the
    // assertion ends the child before it prints its line, and startHolder then returns an empty
    // path.
    const StoreLock::Hold hold = StoreLock::acquire(0);
    ASSERT_TRUE(hold.held()) << hold.refusal().toStdString();
    // The staging folder goes under the folder the parent passed in, with the same staging name
    // the stores use, so the parent's operations treat it as another process's unfinished work.
    const QString staging = QFile::decodeName(qgetenv(kStagingInVariable)) + u'/' + SnapshotFiles::stagingName();
    ASSERT_TRUE(QDir().mkpath(staging + QStringLiteral("/com.apple.logic10")));
    // This printed line is how the parent learns the staging path. The flush matters because
    // stdout is a pipe here and fully buffered, so without it the parent would wait until the
    // child exits.
    std::printf("holding %s\n", QFile::encodeName(staging).constData());
    std::fflush(stdout);
    // The Hold stays in scope through the sleep, so the stores are held for at least the requested
    // milliseconds.
    QThread::msleep(holdMs.toULong());
}

// Hex digests let each 2 MB version be recorded in a set and compared without keeping the bytes.
QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

class SnapshotSharingTest : public SnapshotStoreTest {
protected:
    QString prefs(const QString& name) const { return usr(QStringLiteral("/Library/Preferences/")) + name; }
    static QString logicRoot() { return LogicProPrefsManager::snapshotRoot(); }

    /// Starts the other process; returns the staging folder it made.
    QString startHolder(QProcess& holder, int holdMs)
    {
        // The two added variables turn the inherited environment into a holder run that knows how
        // long to hold and where to stage.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // this sandbox's folders
        env.insert(QString::fromLatin1(kHoldMsVariable), QString::number(holdMs));
        env.insert(QString::fromLatin1(kStagingInVariable), logicRoot());
        holder.setProcessEnvironment(env);
        // Runs this same test executable, filtered to the holder test alone.
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=StoreHolder.*")});
        if (!holder.waitForStarted())
            return {};
        QByteArray output;
        // Extracts the text between "holding " (8 characters) and the next newline. For "holding
        // /a/b\n", start is 0 and end is 12, so mid(8, 4) gives "/a/b". It returns empty until the
        // whole line has arrived.
        const auto line = [&output] {
            const qsizetype start = output.indexOf("holding ");
            const qsizetype end = start < 0 ? -1 : output.indexOf('\n', start);
            return end < 0 ? QByteArray() : output.mid(start + 8, end - start - 8);
        };
        // Reads until the line is complete, or until 20 s pass with no output. A child that failed
        // yields an empty path.
        while (line().isEmpty() && holder.waitForReadyRead(20000))
            output += holder.readAllStandardOutput();
        return QFile::decodeName(line());
    }
};

TEST_F(SnapshotSharingTest, AnotherProcessAtWorkMakesAnOperationWaitOrRefusesItAndItsStagingStaysUntilItEnds)
{
    writeFile(prefs(QStringLiteral("com.apple.logic10.plist")), "plist");
    const LogicProPrefsManager store(clock, files);

    QProcess busy;
    // 60 s outlasts every refused operation below, so they meet a process that is still busy; the
    // test kills it later rather than waiting.
    const QString theirs = startHolder(busy, 60000);
    ASSERT_FALSE(theirs.isEmpty()) << busy.readAllStandardError().toStdString();
    // The expected refusal names the holder's process id.
    const QString refusal = QStringLiteral("Another Rackhand process (%1) is saving or restoring preferences; nothing "
                                           "was changed. Try again when it has finished.")
                                .arg(busy.processId());
    const auto saved = store.createSnapshot(QStringLiteral("Mix"));
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().errorDescription(), QStringLiteral("Snapshot failed: ") + refusal);
    // resetPreferences reports failure by returning an error, so a value here means it was
    // refused.
    const auto reset = store.resetPreferences();
    ASSERT_TRUE(reset.has_value());
    EXPECT_EQ(reset->errorDescription(), QStringLiteral("Reset failed: ") + refusal);
    // Nothing was changed: the live file is intact, the other process's staging is untouched, and
    // no snapshot exists.
    EXPECT_EQ(readFile(prefs(QStringLiteral("com.apple.logic10.plist"))), "plist");
    EXPECT_TRUE(QFileInfo(theirs).isDir()) << "the other process's work in flight";
    EXPECT_TRUE(store.listSnapshots().empty());

    // Ended half-way: what it left goes with the next operation, which now runs.
    busy.kill();
    // Waiting for the kill to finish ensures the process has ended before the next operation looks
    // at its leftovers.
    busy.waitForFinished();
    ASSERT_TRUE(store.createSnapshot(QStringLiteral("Mix")).ok());
    // The operation that ran cleared the staging folder left by the killed process.
    EXPECT_FALSE(SnapshotFiles::exists(theirs));

    // Busy for a moment only: the operation waits for it.
    QProcess brief;
    // A 300 ms hold is short enough that createSnapshot waits for it instead of refusing.
    const QString briefly = startHolder(brief, 300);
    ASSERT_FALSE(briefly.isEmpty());
    const auto later = store.createSnapshot(QStringLiteral("Later"));
    ASSERT_TRUE(later.ok()) << later.error().errorDescription().toStdString();
    EXPECT_EQ(readFile(later.value().path() + QStringLiteral("/com.apple.logic10.plist")), "plist");
    // The brief holder leaves its staging behind when it exits normally, and the operation that
    // waited removed it.
    EXPECT_FALSE(SnapshotFiles::exists(briefly));
    // Reaps the finished child.
    brief.waitForFinished();
}

TEST_F(SnapshotSharingTest, AFileRewrittenInPlaceWhileItIsSavedIsNeverKeptTorn)
{
    // A workstation that keeps writing its 2 MB preference file in place, in pieces.
    const QByteArray plist = QFile::encodeName(prefs(QStringLiteral("com.apple.logic10.plist")));
    // Version n is an 8-digit zero-padded counter followed by 2 MiB of one letter. For n = 27 this
    // is "00000027" then 'b' (27 % 26 = 1). Neighbouring versions differ in both the header and
    // the body, so a copy that mixes pieces matches no recorded hash.
    const auto version = [](int n) {
        QByteArray bytes = QByteArray::number(n).rightJustified(8, '0');
        bytes += QByteArray(2 * 1024 * 1024, static_cast<char>('a' + n % 26));
        return bytes;
    };
    writeFile(QFile::decodeName(plist), version(0));
    std::mutex mutex;
    // Holds the hashes of every version ever written, starting with the initial one.
    std::set<QByteArray> written{sha256(version(0))};
    std::atomic<bool> stop{false};
    std::thread workstation([&] {
        for (int n = 1; !stop; ++n) {
            const QByteArray bytes = version(n);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                // Each hash is recorded before its bytes are written, so any whole version the
                // store copies is already in the set when it is checked.
                written.insert(sha256(bytes));
            }
            // O_TRUNC without O_CREAT rewrites the existing file in place, and the 64 KiB pieces
            // mean readers can see partly written contents.
            const int fd = ::open(plist.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            for (qsizetype at = 0; fd >= 0 && at < bytes.size(); at += 65536)
                if (::write(fd, bytes.constData() + at,
                            static_cast<size_t>(std::min<qsizetype>(65536, bytes.size() - at))) < 0)
                    break;
            if (fd >= 0)
                ::close(fd);
        }
    });

    const LogicProPrefsManager store(clock, files);
    const QString keptChanging = QStringLiteral("Snapshot failed: “com.apple.logic10.plist” kept changing while it "
                                                "was copied. Try again with Logic Pro closed.");
    // Each of six attempts either is refused with the kept-changing text or keeps a copy equal to
    // one whole version; both outcomes pass.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto made = store.createSnapshot(QStringLiteral("Take %1").arg(i));
        if (!made.ok()) {
            EXPECT_EQ(made.error().errorDescription(), keptChanging);
            continue;
        }
        const QByteArray copy = sha256(readFile(made.value().path() + QStringLiteral("/com.apple.logic10.plist")));
        // The lock is needed because the writer thread inserts into the set concurrently.
        const std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(written.count(copy) == 1) << "a torn copy was reported saved";
    }
    // The loop condition reads this atomic flag, so setting it lets the thread finish its current
    // version and exit before the join.
    stop = true;
    workstation.join();

    // Once the workstation is closed, the save goes through whole.
    const auto quiet = store.createSnapshot(QStringLiteral("Closed"));
    ASSERT_TRUE(quiet.ok()) << quiet.error().errorDescription().toStdString();
    // With the writer stopped, the saved copy must equal the file's final contents.
    EXPECT_EQ(readFile(quiet.value().path() + QStringLiteral("/com.apple.logic10.plist")),
              readFile(QFile::decodeName(plist)));
}

TEST_F(SnapshotSharingTest, ALinkToAnotherDiskIsRefusedWhenSaved)
{
    // /dev/shm is usually a separate tmpfs. The test skips when that folder is missing or shares
    // the sandbox's device.
    QTemporaryDir other(QStringLiteral("/dev/shm/rackhand-test-XXXXXX"));
    struct stat here {};
    struct stat there {};
    if (!other.isValid() || ::stat(QFile::encodeName(root()).constData(), &here) != 0 ||
        ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    // Canonicalised because the expected message names the link target by this resolved path.
    const QString elsewhere = QFileInfo(other.path()).canonicalFilePath();

    const QString studio = usr(QStringLiteral("/Library/Application Support/PreSonus/Studio One 6"));
    const StudioOneVersion six{QStringLiteral("Studio One 6"), QStringLiteral("Studio One 6"),
                               QUrl::fromLocalFile(studio)};
    const SnapshotStores stores = storesOver(files);
    // Each row gives a store, the live item replaced by a link, an optional plain neighbour, a
    // save wrapped into a common result of snapshot or error text, and the folder where that
    // store's snapshots appear.
    const struct {
        const char* name;
        QString link;  // the live item that is a link to the other disk
        QString plain; // a live item beside it, or empty
        std::function<PrefsResult<PrefsSnapshot, QString>()> save;
        QString root;
    } rows[] = {
        {"Logic Pro", prefs(QStringLiteral("com.apple.logic10")), prefs(QStringLiteral("com.apple.logic10.plist")),
         [&] {
             const auto made = stores.logicPro->createSnapshot(QStringLiteral("Mix"));
             return made.ok() ? PrefsResult<PrefsSnapshot, QString>(made.value())
                              : PrefsResult<PrefsSnapshot, QString>(made.error().errorDescription());
         },
         LogicProPrefsManager::snapshotRoot()},
        {"Pro Tools", usr(QStringLiteral("/Library/Preferences/Avid/Pro Tools")), QString(),
         [&] {
             const auto made = stores.proTools->createSnapshot(QStringLiteral("Mix"));
             return made.ok() ? PrefsResult<PrefsSnapshot, QString>(made.value())
                              : PrefsResult<PrefsSnapshot, QString>(made.error().errorDescription());
         },
         ProToolsPrefsManager::snapshotRoot()},
        {"Studio One", studio + QStringLiteral("/Surface Data[1]"), studio + QStringLiteral("/Studio One.settings"),
         [&] {
             const auto made = stores.studioOne->createSnapshot(QStringLiteral("Mix"), six);
             // Studio One's snapshot value is converted to PrefsSnapshot to fit the common result
             // type.
             return made.ok() ? PrefsResult<PrefsSnapshot, QString>(PrefsSnapshot(made.value()))
                              : PrefsResult<PrefsSnapshot, QString>(made.error().errorDescription());
         },
         StudioOnePrefsManager::snapshotFolder(six.id)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row links to its own target, so rows do not see one another's files.
        const QString target = elsewhere + u'/' + QString::fromLatin1(row.name);
        writeFile(target + QStringLiteral("/Settings"), "far away");
        if (!row.plain.isEmpty())
            writeFile(row.plain, "near");
        // The link's folder must exist before the link can be made in it.
        makeDir(SnapshotFiles::parentPath(row.link));
        ASSERT_TRUE(QFile::link(target, row.link));

        const auto made = row.save();
        ASSERT_FALSE(made.ok()) << "a snapshot that no restore could put back";
        EXPECT_EQ(made.error(), QStringLiteral("Snapshot failed: “") + SnapshotFiles::fileName(row.link) +
                                    QStringLiteral("” is a link to “") + target +
                                    QStringLiteral("”, on another disk, where a restore could not put it back; "
                                                   "nothing was saved."));
        // The refusal leaves no snapshot in the store's root, and the far target keeps its
        // contents.
        EXPECT_EQ(names(row.root), QStringList());
        EXPECT_EQ(readFile(target + QStringLiteral("/Settings")), "far away");
    }
}

} // namespace
