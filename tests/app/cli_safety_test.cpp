// tevra-cli under attack: option values, pipes, signals and second programs that once destroyed a
// file or passed a wrong result off as success. Each case is a row; each row failed before the
// program was mended.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_child.h"
#include "app/cli_runner.h"
#include "integration/board_sim_process.h"
#include "support/child_process.h"
#include "support/scratch_fixture.h"
#include "support/tree_path.h"

namespace tevra {
namespace {

using test::BoardSimProcess;
using test::CliChild;
using test::CliSpawn;
using test::runCli;
using test::tableBytes;

constexpr uid_t kNobody = 65534;

std::string s(const QString& q) {
    return QFile::encodeName(q).toStdString();
}

bool isRoot() {
    return ::geteuid() == 0;
}

// The window program under test, as cliPath() for tevra-cli.
std::string programmerPath() {
    const QByteArray other = qgetenv("TEVRA_PROGRAMMER_UNDER_TEST");
    return other.isEmpty() ? tevra::testing::treePath(TEVRA_PROGRAMMER_PATH) : other.toStdString();
}

// The scratch folder's files (hidden ones too): a save that was cut short leaves a temporary.
QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

class CliSafety : public test::ScratchDirTest {
  protected:
    // A virtual board whose pager holds `image`, saved to eeprom.bin on "save" and on stop.
    std::unique_ptr<BoardSimProcess> board(const QByteArray& image, QStringList args = {}) {
        writeFile(path("eeprom.bin"), image);
        args << "--load" << path("eeprom.bin") << "--save" << path("eeprom.bin");
        auto sim = std::make_unique<BoardSimProcess>(args);
        EXPECT_FALSE(sim->device().isEmpty());
        return sim;
    }
    // What the pager holds now.
    QByteArray pager(BoardSimProcess& sim) {
        EXPECT_EQ(sim.ask("save"), "saved");
        return readFile(path("eeprom.bin")).left(912);
    }
};

// The trace file gets the rules of every file the program writes (--trace and TEVRA_TRACE).
TEST_F(CliSafety, TheTraceNeverTakesThePlaceOfAFileItMayNotWrite) {
    const QByteArray image = tableBytes(1, 7);
    const QByteArray table = tableBytes(2, 7);
    const QByteArray old = tableBytes(3, 7);
    auto sim = board(image);
    BoardSimProcess silent({"--no-reply", "5R"});
    ASSERT_FALSE(silent.device().isEmpty());
    writeFile(path("t.tbl"), table);
    writeFile(path("p.tbl"), image);
    writeFile(path("r.tbl"), old);
    writeFile(path("b.tbl"), old);
    writeFile(path("old.log"), "an earlier trace\n");
    writeFile(path("hist.sqlite"), "the events of the depot\n");
    writeFile(path("ro.tbl"), old);
    QFile::setPermissions(path("ro.tbl"), QFile::ReadOwner);
    writeFile(path("ro.log"), "kept\n");
    ASSERT_EQ(::chmod(s(path("ro.log")).c_str(), 0444), 0);
    ASSERT_TRUE(QFile::link(path("t.tbl"), path("t-link.tbl")));
    ASSERT_EQ(::mkfifo(s(path("fifo")).c_str(), 0600), 0);
    // A folder anybody may write, with the sticky bit, and a link another user put there that
    // leads to a file of root's.
    QDir(folder()).mkdir("shared");
    ASSERT_EQ(::chmod(s(path("shared")).c_str(), 01777), 0);
    writeFile(path("victim"), "root's own\n");
    ASSERT_EQ(::chmod(s(path("victim")).c_str(), 0600), 0);
    ASSERT_TRUE(QFile::link(path("victim"), path("shared/trace.log")));
    const bool planted = ::lchown(s(path("shared/trace.log")).c_str(), kNobody, kNobody) == 0;

    const std::string dev = s(sim->device());
    const std::string t = s(path("t.tbl"));
    auto programEnv = [&](const QString& trace) {
        return std::vector<std::string>{"TEVRA_TRACE=" + s(trace), "QT_QPA_PLATFORM=offscreen"};
    };
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string program;  // a window program instead of tevra-cli
        std::vector<std::string> env;
        rlim_t fileSizeLimit;
        bool rootOnly;
        int status;
        QString err;            // a part of stderr
        QStringList keptWhole;  // files that must keep their bytes
    } cases[] = {
        {"write: the trace is FILE",
         {"write", t, "--port", dev, "--trace", t},
         {},
         {},
         RLIM_INFINITY,
         false,
         2,
         "is FILE itself; the trace would replace it",
         {"t.tbl"}},
        {"write: the trace is FILE spelt another way",
         {"write", t, "--port", dev, "--trace", s(folder() + "/./t.tbl")},
         {},
         {},
         RLIM_INFINITY,
         false,
         2,
         "is FILE itself",
         {"t.tbl"}},
        {"write: the trace is a link to FILE",
         {"write", s(path("t-link.tbl")), "--port", dev, "--trace", t},
         {},
         {},
         RLIM_INFINITY,
         false,
         2,
         "is FILE itself",
         {"t.tbl"}},
        {"read with no board: the trace is FILE",
         {"read", s(path("r.tbl")), "--port", s(silent.device()), "--trace", s(path("r.tbl"))},
         {},
         {},
         RLIM_INFINITY,
         false,
         2,
         "is FILE itself",
         {"r.tbl"}},
        {"write: the trace is the backup",
         {"write", t, "--backup", s(path("b.tbl")), "--port", dev, "--trace", s(path("b.tbl"))},
         {},
         {},
         RLIM_INFINITY,
         false,
         2,
         "is the backup file; the trace would replace it",
         {"b.tbl", "t.tbl"}},
        {"verify: the trace is FILE",
         {"verify", t, "--port", dev, "--trace", t},
         {},
         {},
         RLIM_INFINITY,
         false,
         2,
         "is FILE itself",
         {"t.tbl"}},
        {"a command refused by its own checks leaves an old trace alone",
         {"read", s(path("ro.tbl")), "--port", dev, "--trace", s(path("old.log"))},
         {},
         {},
         RLIM_INFINITY,
         false,
         1,
         "is read-only",
         {"old.log", "ro.tbl"}},
        {"ports: the trace is a FIFO nobody reads",
         {"ports", "--trace", s(path("fifo"))},
         {},
         {},
         RLIM_INFINITY,
         false,
         2,
         "is not a regular file (a FIFO)",
         {}},
        {"window program: TEVRA_TRACE is a FIFO nobody reads",
         {},
         programmerPath(),
         programEnv(path("fifo")),
         RLIM_INFINITY,
         false,
         2,
         "is not a regular file (a FIFO)",
         {}},
        {"window program: TEVRA_TRACE is the history in use",
         {},
         programmerPath(),
         {"TEVRA_TRACE=" + s(path("hist.sqlite")), "TEVRA_HISTORY=" + s(path("hist.sqlite")),
          "QT_QPA_PLATFORM=offscreen"},
         RLIM_INFINITY,
         false,
         2,
         "(TEVRA_TRACE): it is the history file in use",
         {"hist.sqlite"}},
        {"window program: TEVRA_TRACE at the file-size limit",
         {},
         programmerPath(),
         programEnv(path("new.log")),
         // Short of the trace's first lines, long enough for the message on stderr (a file).
         200,
         false,
         2,
         "File too large",
         {}},
        {"root: a link another user put in a shared folder",
         {"verify", t, "--port", dev, "--trace", s(path("shared/trace.log"))},
         {},
         {},
         RLIM_INFINITY,
         true,
         2,
         "is a symbolic link that another user put in a shared folder",
         {"victim"}},
        {"root: a read-only trace file",
         {"verify", t, "--port", dev, "--trace", s(path("ro.log"))},
         {},
         {},
         RLIM_INFINITY,
         true,
         2,
         "is read-only",
         {"ro.log"}},
        {"a trace that cannot be written whole (the file may not grow)",
         {"verify", s(path("p.tbl")), "--port", dev, "--trace", s(path("full.log"))},
         {},
         {"TEVRA_HISTORY=off"},  // the history would meet the same limit
         2048,
         false,
         1,
         QString("the trace file %1 is incomplete: File too large").arg(path("full.log")),
         {}},
    };
    QMap<QString, QByteArray> before;
    for (const auto& c : cases) {
        for (const QString& f : c.keptWhole) before[f] = readFile(path(f.toLocal8Bit()));
    }
    const QByteArray pagerBefore = pager(*sim);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that fails ends here; the next one still runs.
        [&] {
            if (c.rootOnly && !isRoot()) return;
            if (c.rootOnly && !planted) FAIL() << "could not give the link to another user";
            CliSpawn spawn;
            spawn.args = c.args;
            spawn.program = c.program;
            spawn.env = c.env;
            spawn.fileSizeLimit = c.fileSizeLimit;
            CliChild child(spawn);
            ASSERT_TRUE(child.started());
            // A program that waits on a FIFO never ends by itself.
            const auto r = child.wait(20000);
            ASSERT_TRUE(r.finished) << "still running; stderr: " << r.err.toStdString();
            EXPECT_EQ(r.signal, 0) << r.err.toStdString();
            EXPECT_EQ(r.exitCode, c.status) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.err.toLocal8Bit())) << r.err.toStdString();
            for (const QString& f : c.keptWhole) {
                EXPECT_EQ(readFile(path(f.toLocal8Bit())), before[f]) << f.toStdString();
            }
            EXPECT_FALSE(r.err.contains("Writing Now")) << r.err.toStdString();
        }();
    }
    EXPECT_EQ(pager(*sim), pagerBefore);
}

// No file a command writes takes the place of the history in use (its -wal and -shm files
// included) or of a file the same command reads, however the path is spelt or linked; an
// output option given twice is refused rather than one of its files dropped.
TEST_F(CliSafety, NoOutputTakesThePlaceOfTheHistoryOrOfAFileTheCommandReads) {
    ASSERT_EQ(runCli({"factory", path("t.tbl")}).exitCode, 0);
    const QByteArray table = readFile(path("t.tbl"));
    auto sim = board(table);
    const QString h = path("h.sqlite");
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("TEVRA_HISTORY", h);
    // One event in the history, which every refused command must leave there.
    ASSERT_EQ(runCli({"verify", path("t.tbl"), "--port", sim->device()}, 60000, env).exitCode, 0);
    ASSERT_EQ(runCli({"history", "init", "--history", path("other.sqlite")}).exitCode, 0);
    ASSERT_TRUE(QFile::link(h, path("h-link")));
    writeFile(path("ward.csv"), "slot.00.capcode\n1234501\n");
    writeFile(path("ward.job"), "name = Ward\ntemplate = t.tbl\nmanifest = ward.csv\n");
    writeFile(path("d.txt"), "contrast: 3\n");
    const QString dev = sim->device();
    const QString t = path("t.tbl");
    const QString j = path("ward.job");
    const struct {
        const char* name;
        QStringList args;
        QString err;  // all of stderr
    } cases[] = {
        {"read: FILE is the history",
         {"read", h, "--port", dev},
         "read: FILE " + h + " is the history file in use"},
        {"read: FILE is the history spelt another way",
         {"read", folder() + "/./h.sqlite", "--port", dev},
         "read: FILE " + folder() + "/./h.sqlite is the history file in use"},
        {"read: FILE is a link to the history",
         {"read", path("h-link"), "--port", dev},
         "read: FILE " + path("h-link") + " is the history file in use"},
        {"read: FILE is the history's -wal file",
         {"read", h + "-wal", "--port", dev},
         "read: FILE " + h + "-wal is the -wal file of the history in use"},
        {"read: FILE is the history of --history",
         {"read", path("other.sqlite"), "--port", dev, "--history", path("other.sqlite")},
         "read: FILE " + path("other.sqlite") + " is the history file in use"},
        {"factory: FILE is the history",
         {"factory", h},
         "factory: FILE " + h + " is the history file in use"},
        {"factory: FILE is the history's -shm file",
         {"factory", h + "-shm"},
         "factory: FILE " + h + "-shm is the -shm file of the history in use"},
        {"history restore: OUT is the history",
         {"history", "restore", "1", path("h-link")},
         "history restore: OUT " + path("h-link") + " is the history file in use"},
        {"history restore: OUT is empty",
         {"history", "restore", "1", ""},
         "history restore: OUT needs a file name"},
        {"write: the backup is the history",
         {"write", t, "--backup", h, "--port", dev},
         "write: --backup " + h + " is the history file in use"},
        {"verify: the trace is the history",
         {"verify", t, "--trace", h, "--port", dev},
         "verify: --trace " + h + " is the history file in use; the trace would replace it"},
        {"ports: the trace is the history",
         {"ports", "--trace", h},
         "ports: --trace " + h + " is the history file in use; the trace would replace it"},
        {"edit: the output is the history",
         {"edit", t, "-o", h, "contrast=3"},
         "edit: --output " + h + " is the history file in use"},
        {"edit: the output is DUMP",
         {"edit", t, "--from", path("d.txt"), "-o", path("d.txt")},
         "edit: --output " + path("d.txt") + " is the --from file"},
        {"job report: the PDF is the history",
         {"job", "report", j, "--pdf", h},
         "job report: --pdf " + h + " is the history file in use"},
        {"job report: the CSV is the manifest",
         {"job", "report", j, "--csv", path("ward.csv")},
         "job report: --csv " + path("ward.csv") + " is the job's manifest"},
        {"job report: the labels are the template",
         {"job", "report", j, "--labels", t},
         "job report: --labels " + t + " is the job's template"},
        {"job report: the PDF is the CSV",
         {"job", "report", j, "--csv", path("r.out"), "--pdf", path("r.out")},
         "job report: --pdf " + path("r.out") + " is the --csv file"},
        {"job run: the trace is the manifest",
         {"job", "run", j, "--yes", "--port", dev, "--trace", path("ward.csv")},
         "job run: --trace " + path("ward.csv") +
             " is the job's manifest; the trace would replace it"},
        {"job run: the trace is the history",
         {"job", "run", j, "--yes", "--port", dev, "--trace", h},
         "job run: --trace " + h + " is the history file in use; the trace would replace it"},
        {"job report: --csv twice",
         {"job", "report", j, "--csv", path("x.csv"), "--csv", path("y.csv")},
         "job report: --csv is given more than once (" + path("x.csv") + ", " + path("y.csv") +
             "); it names one file"},
        {"write: --backup twice",
         {"write", t, "--backup", path("a.tbl"), "--backup", path("b.tbl"), "--port", dev},
         "write: --backup is given more than once (" + path("a.tbl") + ", " + path("b.tbl") +
             "); it names one file"},
        {"read: --trace twice",
         {"read", path("r.tbl"), "--trace", path("a.log"), "--trace", path("b.log"), "--port", dev},
         "read: --trace is given more than once (" + path("a.log") + ", " + path("b.log") +
             "); it names one file"},
        {"edit: --output twice",
         {"edit", t, "-o", path("a.tbl"), "--output", path("b.tbl"), "contrast=3"},
         "edit: --output is given more than once (" + path("a.tbl") + ", " + path("b.tbl") +
             "); it names one file"},
    };
    const QStringList kept = {"h.sqlite", "other.sqlite", "t.tbl", "ward.csv", "ward.job", "d.txt"};
    QMap<QString, QByteArray> before;
    for (const QString& f : kept) before[f] = readFile(path(f));
    const QStringList filesBefore = filesIn(folder());
    const QByteArray pagerBefore = pager(*sim);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runCli(c.args, 60000, env);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_EQ(r.err.toStdString(), ("tevra-cli: " + c.err + "\n").toStdString());
        for (const QString& f : kept) EXPECT_EQ(readFile(path(f)), before[f]) << f.toStdString();
        EXPECT_EQ(filesIn(folder()), filesBefore) << "no file made, none left behind";
    }
    EXPECT_EQ(pager(*sim), pagerBefore);
    const auto listed = runCli({"history"}, 60000, env);
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out.count('\n'), 1) << listed.out.toStdString();
}

// An empty value of a path option (an unset shell variable) is a usage error, not "none".
TEST_F(CliSafety, AnEmptyPathOptionIsAUsageError) {
    const QByteArray image = tableBytes(4, 7);
    const QByteArray table = tableBytes(5, 7);
    auto sim = board(image);
    writeFile(path("t.tbl"), table);
    const QString t = path("t.tbl");
    const struct {
        QStringList args;
        QString err;
    } cases[] = {
        {{"write", t, "--backup", "", "--port", sim->device()},
         "tevra-cli: write: --backup needs a BACKUP\n"},
        {{"write", t, "--port", ""}, "tevra-cli: write: --port needs a N|DEVICE\n"},
        {{"read", path("r.tbl"), "--lpt="}, "tevra-cli: read: --lpt= needs a DEVICE\n"},
        {{"edit", t, "-o", "", "contrast=3"}, "tevra-cli: edit: --output needs a file name\n"},
        {{"edit", t, "--from", ""}, "tevra-cli: edit: --from needs a file name\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = runCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_EQ(r.err.toStdString(), c.err.toStdString());
        EXPECT_EQ(readFile(t), table);
        EXPECT_FALSE(QFile::exists(path("r.tbl")));
    }
    EXPECT_EQ(pager(*sim), image);
}

// Progress and messages that find their reader gone stop nothing: the transfer ends as it would
// have, and the status says how.
TEST_F(CliSafety, AReaderThatGoesAwayStopsNothing) {
    const QByteArray image = tableBytes(6, 7);
    const QByteArray table = tableBytes(7, 7);
    writeFile(path("t.tbl"), table);
    const struct {
        const char* name;
        std::vector<std::string> args;  // the port follows
        bool closeStdout;               // else stderr
        int linesFirst;                 // read before the pipe is closed
        int status;
        QByteArray pagerAfter;
        const char* fileAfter;  // and what it holds: the pager's image
    } cases[] = {
        {"write, stderr closed after two lines",
         {"write", s(path("t.tbl"))},
         false,
         2,
         0,
         table,
         nullptr},
        {"read, stderr closed at once", {"read", s(path("r.tbl"))}, false, 0, 0, image, "r.tbl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that fails ends here; the next one still runs.
        [&] {
            auto sim = board(image);
            int fds[2];
            ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
            CliSpawn spawn;
            spawn.args = c.args;
            spawn.args.push_back("--port");
            spawn.args.push_back(s(sim->device()));
            (c.closeStdout ? spawn.stdoutFd : spawn.stderrFd) = fds[1];
            CliChild child(spawn);
            ::close(fds[1]);
            ASSERT_TRUE(child.started());
            int lines = 0;
            char ch = 0;
            while (lines < c.linesFirst) {
                pollfd p{fds[0], POLLIN, 0};
                ASSERT_EQ(::poll(&p, 1, 30000), 1);
                ASSERT_EQ(::read(fds[0], &ch, 1), 1);
                if (ch == '\n') ++lines;
            }
            ::close(fds[0]);
            const auto r = child.wait(60000);
            ASSERT_TRUE(r.finished);
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.exitCode, c.status);
            EXPECT_EQ(pager(*sim), c.pagerAfter);
            if (c.fileAfter) {
                EXPECT_EQ(readFile(path(c.fileAfter)), image);
            }
        }();
    }
    // What a command produces must arrive: a closed stdout fails it.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    CliSpawn dump;
    dump.args = {"dump", s(path("t.tbl"))};
    dump.stdoutFd = fds[1];
    CliChild child(dump);
    ::close(fds[1]);
    const auto r = child.wait(60000);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("tevra-cli: cannot write the output")) << r.err.toStdString();
}

// Two edits of one file started together: the second waits for the first, so both changes
// stay. Before the lock, about half of the rounds lost one.
TEST_F(CliSafety, TwoEditsOfOneFileAtOnceBothCount) {
    const QByteArray factory =
        runCli({"factory", path("f.tbl")}).exitCode == 0 ? readFile(path("f.tbl")) : QByteArray();
    ASSERT_EQ(factory.size(), 912);
    constexpr int kRounds = 20;
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        writeFile(path("f.tbl"), factory);
        CliSpawn a;
        a.args = {"edit", s(path("f.tbl")), "prompt.01=FIRST EDIT"};
        CliSpawn b;
        b.args = {"edit", s(path("f.tbl")), "prompt.02=SECOND EDIT"};
        CliChild first(a);
        CliChild second(b);
        const auto ra = first.wait();
        const auto rb = second.wait();
        ASSERT_EQ(ra.exitCode, 0) << ra.err.toStdString();
        ASSERT_EQ(rb.exitCode, 0) << rb.err.toStdString();
        const QByteArray dump = runCli({"dump", path("f.tbl")}).out;
        const bool both = dump.contains("prompt.01: \"FIRST EDIT\"\n") &&
                          dump.contains("prompt.02: \"SECOND EDIT\"\n");
        if (!both) ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << kRounds << " rounds";
}

// A second program on another path to the board in use is refused with the holder's name, on
// the first path's lock file or on the lock on the device; the first read goes on unharmed.
TEST_F(CliSafety, OneBoardIsNeverSharedWhateverThePath) {
    const QByteArray image = tableBytes(8, 7);
    const struct {
        const char* name;
        const char* first;  // "device" or a link's name
        const char* second;
    } cases[] = {
        {"two links", "p1", "p2"},
        {"the device, then a link to it", "device", "p2"},
        {"a link, then the device", "p1", "device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that fails ends here; the next one still runs.
        [&] {
            auto sim = board(image);
            QFile::remove(path("p1"));
            QFile::remove(path("p2"));
            QFile::remove(path("a.tbl"));
            ASSERT_TRUE(QFile::link(sim->device(), path("p1")));
            ASSERT_TRUE(QFile::link(sim->device(), path("p2")));
            auto portOf = [&](const char* which) {
                return QString(which) == "device" ? sim->device() : path(which);
            };
            // At the real board's read pauses: still reading when the second one starts.
            test::ChildProcess first;
            auto env = QProcessEnvironment::systemEnvironment();
            env.remove("TEVRA_BOARD_TIMINGS");
            first.setProcessEnvironment(env);
            first.start(test::cliPath(), {"read", path("a.tbl"), "--port", portOf(c.first)});
            ASSERT_TRUE(first.waitForStarted(10000));
            const qint64 holder = first.processId();
            QByteArray firstErr;
            while (!firstErr.contains("Reading Now") && first.state() == QProcess::Running) {
                first.waitForReadyRead(100);
                firstErr += first.readAllStandardError();
            }
            ASSERT_TRUE(firstErr.contains("Reading Now")) << firstErr.toStdString();
            const auto second = runCli({"read", path("b.tbl"), "--port", portOf(c.second)});
            ASSERT_TRUE(first.waitForFinished(60000));
            firstErr += first.readAllStandardError();
            EXPECT_EQ(second.exitCode, 4) << second.err.toStdString();
            const QString err = QString::fromLocal8Bit(second.err);
            // The cause, and nothing that blames the board.
            EXPECT_TRUE(err.startsWith("tevra-cli: ")) << err.toStdString();
            EXPECT_TRUE(err.contains(QString(": cannot open: in use by another program: process %1 "
                                             "(tevra-cli) holds ")
                                         .arg(holder)))
                << err.toStdString();
            EXPECT_FALSE(err.contains("not responding")) << err.toStdString();
            EXPECT_FALSE(QFile::exists(path("b.tbl")));
            EXPECT_EQ(first.exitCode(), 0) << firstErr.toStdString();
            EXPECT_EQ(readFile(path("a.tbl")), image);
        }();
    }

    // A program that keeps no lock file but locks the device it opened.
    auto sim = board(image);
    const int fd = ::open(s(sim->device()).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const auto r = runCli({"read", path("c.tbl"), "--port", sim->device()});
    ::close(fd);
    EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
    EXPECT_TRUE(QRegularExpression("^tevra-cli: " + QRegularExpression::escape(sim->device()) +
                                   ": cannot open: in use by another program: process " +
                                   QString::number(::getpid()) +
                                   " \\([^)]*\\) holds a lock on it\n$")
                    .match(QString::fromLocal8Bit(r.err))
                    .hasMatch())
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("c.tbl")));
}

// A relative --port is a path from the current folder, not from /dev/.
TEST_F(CliSafety, ARelativePortPathStartsInTheCurrentFolder) {
    const QByteArray image = tableBytes(9, 7);
    auto sim = board(image);
    QDir(folder()).mkpath("runs/deep");
    ASSERT_TRUE(QFile::link(sim->device(), path("runs/s1.link")));
    ASSERT_TRUE(QFile::link(sim->device(), path("runs/deep/board")));
    const struct {
        const char* port;
        const char* file;
    } cases[] = {{"runs/s1.link", "r1.tbl"}, {"runs/deep/board", "r2.tbl"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        CliSpawn spawn;
        spawn.args = {"read", c.file, "--port", c.port};
        spawn.cwd = s(folder());
        CliChild child(spawn);
        const auto r = child.wait();
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(readFile(path(c.file)), image);
    }
}

// Signals at the moment a save waits to rename its new file into place, on a file system
// without unnamed temporary files: no temporary file is left, and the end says what happened.
TEST_F(CliSafety, SignalsDuringASaveLeaveNoTemporaryFile) {
    const QByteArray image = tableBytes(10, 7);
    const QByteArray old = tableBytes(11, 7);
    const struct {
        const char* name;
        bool read;  // else factory
        int signo;
        int status;  // -1: ends by the signal
        const char* errEnd;
        bool saved;  // the file holds the new contents, else the old
    } cases[] = {
        {"Ctrl+C during a read's save", true, SIGINT, 130,
         "tevra-cli: stopped by Ctrl+C; the pager was read and saved in ", true},
        {"SIGHUP during a read's save", true, SIGHUP, 129,
         "tevra-cli: stopped by SIGHUP; the pager was read and saved in ", true},
        {"SIGPIPE", false, SIGPIPE, 0, "", true},
        {"SIGXFSZ", false, SIGXFSZ, 0, "", true},
        {"SIGUSR1", false, SIGUSR1, -1, "", false},
        {"SIGALRM", false, SIGALRM, -1, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that fails ends here; the next one still runs.
        [&] {
            QDir(path("out")).removeRecursively();
            QDir(folder()).mkdir("out");
            const QString file = path("out/x.tbl");
            writeFile(file, old);
            std::unique_ptr<BoardSimProcess> sim;
            CliSpawn spawn;
            if (c.read) {
                sim = board(image);
                spawn.args = {"read", s(file), "--port", s(sim->device())};
            } else {
                spawn.args = {"factory", s(file)};
            }
            spawn.gate = true;
            spawn.noTmpfile = true;
            CliChild child(spawn);
            ASSERT_TRUE(child.started());
            ASSERT_TRUE(child.reachedGate(60000));
            // The new contents wait under a temporary name of their own.
            const QStringList during = filesIn(path("out"));
            ASSERT_EQ(during.size(), 2) << during.join(' ').toStdString();
            ASSERT_EQ(::kill(child.pid(), c.signo), 0);
            ASSERT_TRUE(child.signalTaken(c.signo, 30000));
            child.openGate();
            const auto r = child.wait();
            ASSERT_TRUE(r.finished);
            if (c.status < 0) {
                EXPECT_EQ(r.signal, c.signo);
            } else {
                EXPECT_EQ(r.signal, 0);
                EXPECT_EQ(r.exitCode, c.status) << r.err.toStdString();
            }
            EXPECT_EQ(filesIn(path("out")), QStringList{"x.tbl"});
            const QByteArray now = readFile(file);
            if (!c.saved) {
                EXPECT_EQ(now, old);
            } else if (c.read) {
                EXPECT_EQ(now, image);
                EXPECT_TRUE(r.err.endsWith(QByteArray(c.errEnd) + file.toLocal8Bit() + "\n"))
                    << r.err.toStdString();
            } else {
                EXPECT_NE(now, old);
                EXPECT_EQ(now.size(), 912);
            }
        }();
    }
}

// edit takes what the window offers, compares each line of a dump with what the table shows
// when the line comes, treats the same mistake the same way from either source, and shows
// what it was given escaped and short.
TEST_F(CliSafety, EditTakesWhatTheWindowOffersAndSaysSoSafely) {
    ASSERT_EQ(runCli({"factory", path("f.tbl")}).exitCode, 0);
    const QByteArray factory = readFile(path("f.tbl"));
    // The dump of a table whose language changed and whose first prompt was typed after it.
    ASSERT_EQ(runCli({"edit", path("f.tbl"), "-o", path("b.tbl"), "language=French",
                      "prompt.01=     NO PAGES"})
                  .exitCode,
              0);
    const QByteArray dumpB = runCli({"dump", path("b.tbl")}).out;
    ASSERT_TRUE(dumpB.contains("prompt.01: \"     NO PAGES\"\n")) << dumpB.toStdString();
    const QByteArray longValue(10000, 'x');
    // Terminal commands (clear the screen, set the window title, ring) and a NUL.
    static constexpr char kHostileLine[] = "personal_alert: \x1b[2J\x1b]0;owned\x07 then\0more\n";
    const struct {
        const char* name;
        QStringList args;  // after "edit A.tbl"
        QByteArray stdinText;
        int status;
        QByteArray err;      // all of stderr; empty: any
        QByteArray errPart;  // a part of it
        bool changesLikeB;   // A ends up as b.tbl; else it keeps the factory bytes
    } cases[] = {
        {"a dump after a language change", {"--from", "-"}, dumpB, 0, "", "", true},
        {"personal_alert=2",
         {"personal_alert=2"},
         {},
         1,
         "tevra-cli: personal_alert=2: '2' is no item of personal_alert: continuous, 2 second, 8 "
         "second, 16 second, 32 second\n",
         "",
         false},
        {"read_time_out=2",
         {"read_time_out=2"},
         {},
         1,
         "",
         "'2' is no item of read_time_out",
         false},
        {"reminder_duration=2",
         {"reminder_duration=2"},
         {},
         1,
         "",
         "'2' is no item of reminder_duration",
         false},
        {"lockout=2", {"lockout=2"}, {}, 1, "", "'2' is no item of lockout", false},
        {"lockout_period=1",
         {"lockout_period=1"},
         {},
         1,
         "",
         "'1' is no item of lockout_period",
         false},
        {"slot.01.mail_alert=2",
         {"mail_alert=on", "slot.01.type=Mail drop", "slot.01.mail_alert=2"},
         {},
         1,
         "",
         "'2' is no item of slot.01.mail_alert: Beep, 1 sec, 16 sec",
         false},
        {"band=1", {"band=1"}, {}, 1, "", "'1' is no item of band", false},
        {"frequency=",
         {"frequency="},
         {},
         1,
         "tevra-cli: frequency=: frequency needs a value: the "
         "frequency in units of 100 Hz\n",
         "",
         false},
        {"password=",
         {"password="},
         {},
         1,
         "tevra-cli: password=: password needs a value: up to four decimal digits\n",
         "",
         false},
        {"control characters and a NUL from a dump",
         {"--from", "-"},
         QByteArray(kHostileLine, sizeof kHostileLine - 1),
         1,
         "tevra-cli: stdin:1: personal_alert=\\x1B[2J\\x1B]0;owned\\x07 then\\x00more: "
         "'\\x1B[2J\\x1B]0;owned\\x07 then\\x00more' is no item of personal_alert: continuous, "
         "2 second, 8 second, 16 second, 32 second\n",
         "",
         false},
        {"a value of 10 KB",
         {"lockout=" + QString(longValue)},
         {},
         1,
         "tevra-cli: lockout=" + QByteArray(60, 'x') + "\xE2\x80\xA6: '" + QByteArray(60, 'x') +
             "\xE2\x80\xA6' is no item of lockout: disable, 30 seconds, 60 seconds, 120 seconds, "
             "175 seconds\n",
         "",
         false},
        {"an unknown key in a dump",
         {"--from", "-"},
         "contrast: 3\nno_such_key: 1\n",
         2,
         "tevra-cli: edit: stdin:2: unknown key 'no_such_key' (tevra-cli edit --help lists the "
         "keys)\n",
         "",
         false},
        {"a line of a dump that is no setting",
         {"--from", "-"},
         "contrast: 3\njust words\n",
         2,
         "tevra-cli: edit: stdin:2: 'just words' is not KEY: VALUE or KEY=VALUE\n",
         "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that fails ends here; the next one still runs.
        [&] {
            writeFile(path("a.tbl"), factory);
            test::ChildProcess edit;
            edit.start(test::cliPath(), QStringList{"edit", path("a.tbl")} + c.args);
            ASSERT_TRUE(edit.waitForStarted());
            edit.write(c.stdinText);
            edit.closeWriteChannel();
            ASSERT_TRUE(edit.waitForFinished(60000));
            const QByteArray err = edit.readAllStandardError();
            EXPECT_EQ(edit.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(edit.exitCode(), c.status) << err.toStdString();
            if (!c.err.isEmpty()) {
                EXPECT_EQ(err.toStdString(), c.err.toStdString());
            }
            EXPECT_TRUE(err.contains(c.errPart)) << err.toStdString();
            if (c.changesLikeB) {
                EXPECT_EQ(runCli({"dump", path("a.tbl")}).out, dumpB);
            } else {
                EXPECT_EQ(readFile(path("a.tbl")), factory);
            }
        }();
    }
}

}  // namespace
}  // namespace tevra
