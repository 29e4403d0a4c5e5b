/*
 * Checks the shell text built to move or delete plugin bundles in a batch, and the private
 * temporary files that go with it. The exact-text tests pin the generated script: for each move, a
 * guarded mkdir, symlink checks and mv -T line that reports a failed item by its number, followed
 * by a counter written to the progress file. The other tests run such text with /bin/sh under hard
 * conditions: a folder mounted noexec, or a standard error pipe no one reads. Progress parsing,
 * run-id file names and owner-only file creation are checked as well.
 */
#include "operations/BatchScript.h"

#include "Platform/Paths.h"
#include "Support/SandboxTest.h"
#include "catalogue/PluginModels.h"
#include "operations/BatchFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The sandbox fixture supplies root(), dataDir(), makeDir, writeFile and readFile.
class BatchScriptTest : public SandboxTest {};

TEST_F(BatchScriptTest, ScriptTextIsExact)
{
    // The second move has a single quote in its names, which the script must quote as '"'"' inside
    // single quotes.
    const QList<BatchScript::Move> moves = {
        {QStringLiteral("/L/VST3/A.vst3"), QStringLiteral("/L/Disabled/VST3/A.vst3")},
        {QStringLiteral("/L/Disabled/VST3/It's.vst3"), QStringLiteral("/L/VST3/It's.vst3")},
    };
    // Before mv -T, each line refuses a source that is a symlink and a destination that exists or
    // is a symlink. A failure prints the item's one-based number to standard error, and the
    // counter line runs anyway.
    const QString expected = QStringLiteral(
        "#!/bin/sh\n"
        "n=0\n"
        "trap '' PIPE; exec 9<\"$0\" && flock -s 9 2>/dev/null\n"
        "mkdir -p '/L/Disabled/VST3' && [ ! -L '/L/VST3/A.vst3' ] && [ ! -e '/L/Disabled/VST3/A.vst3' ] && "
        "[ ! -L '/L/Disabled/VST3/A.vst3' ] && mv -T '/L/VST3/A.vst3' '/L/Disabled/VST3/A.vst3' "
        "|| echo 'rackhand: item 1 failed' >&2\n"
        "n=$((n+1)) && printf '%d' $n 2>/dev/null > '/tmp/p'\n"
        "mkdir -p '/L/VST3' && [ ! -L '/L/Disabled/VST3/It'\"'\"'s.vst3' ] && [ ! -e '/L/VST3/It'\"'\"'s.vst3' ] && "
        "[ ! -L '/L/VST3/It'\"'\"'s.vst3' ] && mv -T '/L/Disabled/VST3/It'\"'\"'s.vst3' '/L/VST3/It'\"'\"'s.vst3' "
        "|| echo 'rackhand: item 2 failed' >&2\n"
        "n=$((n+1)) && printf '%d' $n 2>/dev/null > '/tmp/p'");
    EXPECT_EQ(BatchScript::scriptText(moves, QStringLiteral("/tmp/p")), expected);
    // An empty move list leaves only the header: shebang, counter, pipe trap and shared lock.
    EXPECT_EQ(BatchScript::scriptText({}, QStringLiteral("/tmp/p")),
              QStringLiteral("#!/bin/sh\nn=0\ntrap '' PIPE; exec 9<\"$0\" && flock -s 9 2>/dev/null"));
    // Run from its text, the script locks the file it was written to.
    EXPECT_EQ(BatchScript::scriptText({}, QStringLiteral("/tmp/p"), QStringLiteral("/tmp/It's.sh")),
              QStringLiteral("#!/bin/sh\nn=0\ntrap '' PIPE; exec 9<'/tmp/It'\"'\"'s.sh' && flock -s 9 2>/dev/null"));
}

TEST_F(BatchScriptTest, RunAndDeleteCommandsAreExact)
{
    // Read by the shell, not executed: a temporary folder mounted noexec cannot stop it.
    EXPECT_EQ(BatchScript::runCommand(QStringLiteral("/tmp/rackhand_batch_U.sh")),
              QStringLiteral("/bin/sh '/tmp/rackhand_batch_U.sh'"));
    // Each bundle goes under its hidden name first, and is removed from there.
    EXPECT_EQ(
        BatchScript::deleteCommand({{QStringLiteral("/a/X.vst3"), QStringLiteral("/a/.rackhand-deleted-1")},
                                    {QStringLiteral("/b/It's.clap"), QStringLiteral("/b/.rackhand-deleted-2")}}),
        QStringLiteral("[ ! -L '/a/X.vst3' ] && [ ! -e '/a/.rackhand-deleted-1' ] && "
                       "[ ! -L '/a/.rackhand-deleted-1' ] && mv -T '/a/X.vst3' '/a/.rackhand-deleted-1' && "
                       "rm -rf '/a/.rackhand-deleted-1' && "
                       "[ ! -L '/b/It'\"'\"'s.clap' ] && [ ! -e '/b/.rackhand-deleted-2' ] && "
                       "[ ! -L '/b/.rackhand-deleted-2' ] && mv -T '/b/It'\"'\"'s.clap' '/b/.rackhand-deleted-2' && "
                       "rm -rf '/b/.rackhand-deleted-2'"));
    // No bundles gives an empty command, not a lone test.
    EXPECT_EQ(BatchScript::deleteCommand({}), QString());
}

TEST_F(BatchScriptTest, TheScriptRunsFromAFolderMountedNoexec)
{
    // A tmpfs mounted noexec in a private mount namespace: the machine's own mounts stay as they are.
    const QString folder = root() + QStringLiteral("/noexec");
    makeDir(folder);
    const QString script = folder + QStringLiteral("/rackhand_batch_X.sh");
    const QString ran = root() + QStringLiteral("/ran");
    using DisabledLayout::shellQuote;
    // Runs the given commands in a new mount namespace after mounting a noexec tmpfs over the
    // folder. It returns the shell's exit code, 99 if the mount fails, or -1 if the shell did not
    // exit normally.
    auto inNoexecFolder = [&](const QString& then) {
        QProcess shell;
        shell.start(QStringLiteral("unshare"),
                    {QStringLiteral("--mount"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                     QStringLiteral("mount -t tmpfs -o noexec,mode=0700 rackhand-test ") + shellQuote(folder) +
                         QStringLiteral(" || exit 99\n") + then});
        shell.waitForFinished();
        return shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
    };
    // Where unshare or the mount is not allowed, the test skips instead of failing.
    if (inNoexecFolder(QStringLiteral("true")) != 0)
        GTEST_SKIP() << "no private mount namespace here";
    // Writes a small script that prints ok into ran, with mode 600 so it has no execute bit.
    const QString write = QStringLiteral("printf '%s' ") + shellQuote("#!/bin/sh\nprintf ok > " + shellQuote(ran)) +
                          QStringLiteral(" > ") + shellQuote(script) + QStringLiteral(" && chmod 600 ") +
                          shellQuote(script) + u'\n';
    // The run command reads the script through /bin/sh, so neither noexec nor the missing execute
    // bit stops it.
    EXPECT_EQ(inNoexecFolder(write + BatchScript::runCommand(script)), 0);
    EXPECT_EQ(readFile(ran), QByteArray("ok"));
    // The tmpfs lived only in the private namespace, so the real folder is left empty.
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(BatchScriptTest, AScriptWhoseWindowIsGoneGoesPastAFailingItem)
{
    // The window died: what the script writes to standard error goes into a pipe no one reads.
    const QString gone = root() + QStringLiteral("/VST3/Gone.vst3");
    const QString kept = root() + QStringLiteral("/VST3/Kept.vst3");
    makeDir(kept);
    const QString disabled = root() + QStringLiteral("/Disabled/VST3/");
    const QString progress = root() + QStringLiteral("/progress");
    const QString script = root() + QStringLiteral("/script.sh");
    writeFile(script, BatchScript::scriptText({{gone, disabled + QStringLiteral("Gone.vst3")},
                                               {kept, disabled + QStringLiteral("Kept.vst3")}},
                                              progress)
                          .toUtf8());
    // A pipe whose read end is closed: a write to it raises SIGPIPE, or fails with EPIPE when the
    // signal is ignored.
    int unread[2];
    ASSERT_EQ(::pipe(unread), 0);
    ::close(unread[0]);
    const QByteArray path = QFile::encodeName(script);
    const pid_t child = ::fork();
    // In the child, SIGPIPE gets its default action, standard error goes to the pipe, and /bin/sh
    // runs the script; _exit(127) is reached only if execl fails.
    if (child == 0) {
        ::signal(SIGPIPE, SIG_DFL); // as a shell started by pkexec finds it
        ::dup2(unread[1], STDERR_FILENO);
        ::execl("/bin/sh", "sh", path.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(unread[1]);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The script's trap '' PIPE keeps the error line for the missing Gone bundle from killing the
    // shell, so Kept is still moved.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_TRUE(QFileInfo(disabled + QStringLiteral("Kept.vst3")).isDir());
    EXPECT_FALSE(QFileInfo::exists(kept));
    // The counter reaches 2 because a failed item still advances it.
    EXPECT_EQ(readFile(progress), QByteArray("2"));
}

TEST_F(BatchScriptTest, TemporaryFileNamesShareTheRunId)
{
    const QUuid id = QUuid::createUuid();
    const QString u = uuidString(id);
    EXPECT_EQ(BatchFiles::scriptPath(id), Paths::tempDir() + "/rackhand_batch_" + u + ".sh");
    EXPECT_EQ(BatchFiles::progressPath(id), Paths::tempDir() + "/rackhand_progress_" + u + ".txt");
    // The id in the file names is upper case.
    EXPECT_EQ(u, u.toUpper());
}

TEST_F(BatchScriptTest, ProgressParsing)
{
    struct Row {
        const char* text;
        qsizetype count;
        std::optional<double> fraction;
    };
    // "7" of 14 gives 0.5. Values outside the range are clamped: 20 gives 1.0 and -3 gives 0.0.
    // Surrounding whitespace and a leading + are accepted, while trailing junk, an inner space, a
    // lone sign and an overflowing number give nullopt, and so does a count of 0.
    const Row rows[] = {
        {"7", 14, 0.5},
        {" 7\n", 14, 0.5},
        {"+7", 14, 0.5},
        {"0", 14, 0.0},
        {"20", 14, 1.0},
        {"-3", 14, 0.0},
        {"abc", 14, std::nullopt},
        {"", 14, std::nullopt},
        {"7x", 14, std::nullopt},
        {"7 8", 14, std::nullopt},
        {"+", 14, std::nullopt},
        {"99999999999999999999999", 14, std::nullopt},
        {"3", 0, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(BatchScript::parseProgress(QByteArray(row.text), row.count), row.fraction);
    }
}

TEST_F(BatchScriptTest, PrivateFilesAreOwnerOnlyAndNeverReplaceAFile)
{
    // With umask 0, the 0600 mode can only come from the writer itself, not from the process mask.
    const mode_t previous = ::umask(0);
    const QString path = Paths::tempDir() + QStringLiteral("/rackhand_progress_X.txt");
    // An empty string means success; a non-empty one is an error message.
    EXPECT_EQ(BatchScript::writePrivateFile(path, "0"), QString());
    ::umask(previous);

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(readFile(path), QByteArray("0"));

    // Writing to a path that already exists fails, keeps the old content and leaves no .part file
    // behind.
    EXPECT_FALSE(BatchScript::writePrivateFile(path, "planted").isEmpty());
    EXPECT_EQ(readFile(path), QByteArray("0"));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".part")));
}

} // namespace
