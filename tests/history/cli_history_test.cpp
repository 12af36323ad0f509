// tevra-cli records its transfers and answers from the history, against the virtual boards.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/cli_runner.h"
#include "history/history_fixture.h"
#include "history/history_store.h"
#include "integration/board_sim_process.h"
#include "support/die_with_parent.h"
#include "support/scratch_fixture.h"
#include "support/tree_path.h"
#include "table/factory.h"

namespace tevra::test {
namespace {

// tevra-cli as the ordinary user and group `id`, without any other group: a user who may do
// only what the files' modes let them.
CliResult runAs(uid_t id, const QStringList& args, QProcessEnvironment env) {
    // The session's runtime folder is root's: Qt would say so on stderr.
    env.remove("XDG_RUNTIME_DIR");
    QProcess p;
    const pid_t parent = ::getpid();
    // The modifier runs in the child between fork and exec, so its calls change only the process
    // that becomes tevra-cli. The pid is taken before the fork, since getpid() in the child would
    // give the child's own. The order matters: setgroups and setgid need root, so they must come
    // before setuid gives root up. If any step fails, _exit(126) ends the child, so the CLI never
    // runs with more rights than the case asks for.
    p.setChildProcessModifier([parent, id] {
        dieWithParent(parent);
        if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(126);
    });
    p.setProcessEnvironment(env);
    p.start(cliPath(), args);
    CliResult r;
    // On a failed start or a timeout, r goes back as it was built and no output is read, so the
    // caller's exit-code check fails instead of hanging.
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) return r;
    // A crash is given exit code -1, so that it can never pass for a run that ended with 0.
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = r.crashed ? -1 : p.exitCode();
    // Both streams are read only after the process has finished, so each holds the whole output of
    // the run.
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The names in `folder`, hidden ones too.
QStringList namesIn(const QString& folder) {
    // Hidden and System are included so that dot files, sockets and other special entries also
    // show. Sorting by name lets two listings be compared as joined strings.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Copies the first kTableSize bytes of the factory table into a QByteArray, which can be written
// as a simulator's EEPROM image or compared with a file's bytes.
QByteArray factoryBytes() {
    const PagerTable t = factoryImage();
    return {reinterpret_cast<const char*>(t.data()), static_cast<qsizetype>(kTableSize)};
}

// Each test gets a scratch folder through ScratchDirTest. env() reads the history field every time
// it is called, so a test that reassigns history sends every later cli() and listed() call to the
// new path.
class CliHistory : public ScratchDirTest {
  protected:
    QString history = path("history.sqlite");

    // The image is written to eeprom.bin, and the simulator is started with that same file for
    // both --load and --save. The device check uses EXPECT, so the simulator is still returned
    // when it fails, and later calls fail on the empty device name.
    std::unique_ptr<BoardSimProcess> board(const QByteArray& image) {
        writeFile(path("eeprom.bin"), image);
        auto sim = std::make_unique<BoardSimProcess>(
            QStringList{"--load", path("eeprom.bin"), "--save", path("eeprom.bin")});
        EXPECT_FALSE(sim->device().isEmpty());
        return sim;
    }
    // The process's own environment plus TEVRA_HISTORY pointing at this test's history and
    // TEVRA_STATION set to bench-7. It is built afresh on each call.
    QProcessEnvironment env() const {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("TEVRA_HISTORY", history);
        e.insert("TEVRA_STATION", "bench-7");
        return e;
    }
    // Every recording or listing run goes through here with a 120 s timeout and the test's env().
    CliResult cli(const QStringList& args) const { return runCli(args, 120000, env()); }
    // A table file made by tevra-cli itself: the factory table with `settings` applied.
    QString table(const char* name, const QStringList& settings) const {
        // The factory and edit runs call runCli without env(), so they are not given this test's
        // TEVRA_HISTORY or TEVRA_STATION.
        const QString file = path(name);
        EXPECT_EQ(runCli({"factory", file}).exitCode, 0);
        if (!settings.isEmpty()) {
            const auto r = runCli(QStringList{"edit", file} + settings);
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
        return file;
    }
    // If stdout is not a JSON array, fromJson yields a null document and array() is empty, so size
    // checks fail rather than crash.
    QJsonArray listed(const QStringList& filters = {}) const {
        const auto r = cli(QStringList{"history", "--format", "json"} + filters);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out).array();
    }
};

TEST_F(CliHistory, ReadWriteAndVerifyAreRecordedAndAnswerTheDepotsQuestions) {
    // The board starts with the factory image, so its capcode before the write is the factory one,
    // 1234567, as the diff further down shows.
    auto sim = board(factoryBytes());
    const QString f = table("f.tbl", {"slot.00.capcode=1234600"});
    // --backup reads the board into b.tbl before writing. That is the read that gives the write
    // event its before_sha256.
    auto r = cli({"write", f, "--port", sim->device(), "--backup", path("b.tbl")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith("Verify Success!\n")) << r.err.toStdString();
    ASSERT_EQ(cli({"verify", f, "--port", sim->device()}).exitCode, 0);
    ASSERT_EQ(cli({"read", path("r.tbl"), "--port", sim->device()}).exitCode, 0);

    // Events come back newest first: [0] is the read, [1] the verify, [2] the write. Each carries
    // capcode 1234600, because capcodes are taken from the table after the operation, and the
    // board holds the written table by then.
    const QJsonArray events = listed();
    ASSERT_EQ(events.size(), 3);
    const QStringList operations = {"read", "verify", "write"};
    const QStringList results = {"Read success!", "Verify Success!", "Verify Success!"};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject e = events[i].toObject();
        EXPECT_EQ(e["operation"].toString(), operations[i]);
        EXPECT_EQ(e["result"].toString(), results[i]);
        EXPECT_TRUE(e["success"].toBool());
        EXPECT_EQ(e["link"].toString(), "usb");
        EXPECT_EQ(e["port"].toString(), sim->device());
        EXPECT_EQ(e["station"].toString(), "bench-7");
        EXPECT_EQ(e["program"].toString(), "tevra-cli");
        EXPECT_EQ(e["capcodes"].toArray(),
                  QJsonArray({QJsonObject{{"slot", 0}, {"capcode", 1234600}}}));
        EXPECT_FALSE(e["after_sha256"].toString().isEmpty());
    }
    const int writeId = events[2].toObject()["id"].toInt();
    EXPECT_FALSE(events[2].toObject()["before_sha256"].toString().isEmpty()) << "--backup read";
    // A verify reads nothing before it, so it has no before hash at all: null, not an empty
    // string.
    EXPECT_TRUE(events[1].toObject()["before_sha256"].isNull());

    // Which pager has capcode N: the one the write left; the capcode it had before is gone.
    EXPECT_EQ(listed({"--capcode", "1234600", "--operation", "write"}).size(), 1);
    // 1234567 is on the board only before the write. It matches nothing, because only the capcodes
    // after each operation are indexed.
    EXPECT_EQ(listed({"--capcode", "1234567"}).size(), 0);
    EXPECT_EQ(listed({"--since", "2999-01-01"}).size(), 0);
    // With an until far in the future all 3 events qualify, and --limit 2 cuts the list to 2.
    EXPECT_EQ(listed({"--until", "2999-01-01", "--limit", "2"}).size(), 2);
    r = cli({"history"});
    // The text listing has one line per event, newest first, so lines[2] is the write. The regex
    // expects a right-aligned ID, a UTC time ending in Z, and columns joined by two spaces. The
    // line ends in the device path, which is checked separately because it varies.
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    const QRegularExpression line(
        R"(^ *\d+  \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ  write   Verify Success!   1234600  bench-7  usb )");
    EXPECT_TRUE(line.match(lines[2]).hasMatch()) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(sim->device()));

    // What was in this pager before we reprogrammed it: the backup read, in the write.
    r = cli({"history", "restore", QString::number(writeId), path("out.tbl")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(path("out.tbl")), readFile(f));
    // Exit 3 means the two tables differ. The bytes of b.tbl, taken before the write, are compared
    // with the table the write left, which is the event's after-table.
    r = cli({"diff", path("b.tbl"), "@" + QString::number(writeId)});
    EXPECT_EQ(r.exitCode, 3);
    // The frame mask's copies are bytes no setting shows alone: rows of bytes.
    EXPECT_EQ(r.out.toStdString(),
              "config.144: 20 00 01 00 21 00 01 00 22 00 01 00 23 00 01 00 -> "
              "20 00 04 00 21 00 04 00 22 00 04 00 23 00 04 00\n"
              "config.160: 24 00 01 00 25 00 01 00 26 00 01 00 27 00 01 00 -> "
              "24 00 04 00 25 00 04 00 26 00 04 00 27 00 04 00\n"
              "slot.00.capcode: 1234567 -> 1234600\n"
              "frame: 0100 -> 0400\n"
              "frame.stored: 0100 -> 0400\n");
    // An @ID stands for the table the event left, so comparing the write's event with the file it
    // wrote gives exit 0 and no output.
    r = cli({"diff", "@" + QString::number(writeId), f});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "");

    // The write is this pager's first event in the history, hence "no earlier event". The password
    // is masked in show by default.
    r = cli({"history", "show", QString::number(writeId)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString shown = QString::fromUtf8(r.out);
    for (const char* expected :
         {"\noperation: write\n", "\nresult: success (Verify Success!)\n", "\nstation: bench-7\n",
          "\ntable after:\n", "\nslot.00.capcode: 1234600\n", "\npassword: hidden\n",
          "\nno earlier event of this pager\n"}) {
        EXPECT_TRUE(shown.contains(expected)) << expected << shown.toStdString();
    }
    // The read found what the verify before it had left.
    r = cli({"history", "show", events[0].toObject()["id"].toVariant().toString()});
    EXPECT_TRUE(r.out.endsWith(QString("\nchanges since event %1: none\n")
                                   .arg(events[1].toObject()["id"].toInt())
                                   .toUtf8()))
        << r.out.toStdString();
}

TEST_F(CliHistory, FailedVerifyIsRecordedWithWhatThePagerHolds) {
    auto sim = board(factoryBytes());
    // The leading spaces of "   HELLO" are part of the value.
    const QString other = table("other.tbl", {"prompt.02=   HELLO"});
    const auto r = cli({"verify", other, "--port", sim->device()});
    // A verify that finds other contents exits 3 and prints each difference as expected -> what
    // the pager holds.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(
        r.out.endsWith("\nprompt.02: \"   HELLO\" -> \"    UP OR ESCAPE\"\n"
                       "prompt.02.align: - -> center\n"))
        << r.out.toStdString();
    // --failed keeps only unsuccessful events. For a failed verify, the table read from the board
    // becomes before_sha256, there is no after-table, and so no capcodes are indexed.
    const QJsonArray failed = listed({"--failed"});
    ASSERT_EQ(failed.size(), 1);
    const QJsonObject e = failed[0].toObject();
    EXPECT_EQ(e["result"].toString(), "Verify Error!");
    EXPECT_FALSE(e["success"].toBool());
    EXPECT_TRUE(e["after_sha256"].isNull());
    EXPECT_FALSE(e["before_sha256"].toString().isEmpty());
    EXPECT_TRUE(e["capcodes"].toArray().isEmpty());
}

TEST_F(CliHistory, PagerDoneButNotRecordedSaysWhyAndExitsFive) {
    auto sim = board(factoryBytes());
    // 200 copies of a 20-byte text line make a 4000-byte file that SQLite refuses as "not a
    // database". The CLI must still finish the board operation.
    writeFile(history, QByteArray("this is no database\n").repeated(200));
    const QString f = table("f.tbl", {"slot.00.capcode=1500000"});
    auto r = cli({"write", f, "--port", sim->device()});
    // Exit 5 says the pager was programmed but the event was not recorded. The reason is the last
    // line of stderr, right after the operation's own result.
    EXPECT_EQ(r.exitCode, 5);
    const QString err = QString::fromUtf8(r.err);
    EXPECT_TRUE(err.endsWith(QString("Verify Success!\ntevra-cli: the history was not written "
                                     "(%1): file is not a database\n")
                                 .arg(history)))
        << err.toStdString();
    // A read also exits 5 here, yet r.tbl is still written, so the board work does not depend on
    // the history.
    r = cli({"read", path("r.tbl"), "--port", sim->device()});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(readFile(path("r.tbl")), readFile(f)) << "the pager holds what was written";
    // A failure stays a failure.
    r = cli({"verify", table("g.tbl", {}), "--port", sim->device()});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains("the history was not written")) << r.err.toStdString();
}

TEST_F(CliHistory, FullDiskLeavesThePagerDoneAndTheHistoryWhole) {
    // A small mounted file system lets the test fill the disk on purpose; mounting it needs root.
    SmallDisk disk(path("small"), 256);
    if (!disk.ok()) GTEST_SKIP() << "mounting a small file system needs root";
    // History is moved before any cli() call, because env() reads it each time.
    history = path("small/history.sqlite");
    auto sim = board(factoryBytes());
    const QString f = table("f.tbl", {"slot.00.capcode=1600000"});
    // This verify runs before the disk is filled, so the history file exists with 1 event. That is
    // the event the last check expects to survive.
    ASSERT_EQ(cli({"verify", table("g.tbl", {}), "--port", sim->device()}).exitCode, 0);
    disk.fill();
    auto r = cli({"write", f, "--port", sim->device()});
    EXPECT_EQ(r.exitCode, 5);
    // SQLite's own words for it vary ("database or disk is full", "disk I/O error").
    const QString tail =
        QString("Verify Success!\ntevra-cli: the history was not written (%1): ").arg(history);
    const QString err = QString::fromUtf8(r.err);
    // SQLite's wording varies, so only the fixed prefix is matched. The checks also require that
    // exactly one line follows it and that this line ends stderr.
    EXPECT_TRUE(err.contains(tail) && err.endsWith('\n') &&
                err.indexOf('\n', err.indexOf(tail) + tail.size()) == err.size() - 1)
        << r.err.toStdString();
    // With the history off nothing is written to the full disk, so the read ends with 0, and r.tbl
    // shows the failed-to-record write did reach the board.
    r = cli({"read", path("r.tbl"), "--port", sim->device(), "--history", "off"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(path("r.tbl")), readFile(f)) << "the pager holds what was written";
    // Removes the filler so that the database can be opened and checked with room on the disk.
    QFile::remove(path("small/filler"));
    RawDatabase raw(history);
    EXPECT_EQ(raw.value("PRAGMA integrity_check"), "ok");
    // The write that could not be recorded left no partial row: the file passes integrity_check
    // and still holds only the earlier verify.
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM events"), "1") << "the verify before is kept";
}

TEST_F(CliHistory, OffRecordsNothing) {
    auto sim = board(factoryBytes());
    const QString f = table("f.tbl", {});
    auto e = env();
    // History is turned off once through the environment for the write, and once through --history
    // for the verify.
    e.insert("TEVRA_HISTORY", "off");
    EXPECT_EQ(runCli({"write", f, "--port", sim->device()}, 120000, e).exitCode, 0);
    EXPECT_EQ(cli({"verify", f, "--port", sim->device(), "--history", "off"}).exitCode, 0);
    // Neither run created a history file.
    EXPECT_FALSE(QFile::exists(history));
    const auto r = runCli({"history"}, 60000, e);
    // Asking for a listing while the history is off is an error, exit 1, not an empty listing.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("the history is off")) << r.err.toStdString();
}

TEST_F(CliHistory, DefaultHistoryIsTheUsersOwnInTheirDataFolder) {
    auto sim = board(factoryBytes());
    auto e = QProcessEnvironment::systemEnvironment();
    // Without TEVRA_HISTORY, the file goes under XDG_DATA_HOME/tevra/.
    e.remove("TEVRA_HISTORY");
    e.insert("XDG_DATA_HOME", path("data"));
    const auto r = runCli({"verify", table("f.tbl", {}), "--port", sim->device()}, 120000, e);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("data/tevra/history.sqlite")).constData(), &st), 0);
    // The history file is readable only by its owner (0600), and the folder the CLI made for it is
    // 0700.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(path("data/tevra")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // One text line, for the verify just recorded, when the same file is named with --history.
    EXPECT_EQ(runCli({"history", "--history", path("data/tevra/history.sqlite")}, 60000, e)
                  .out.count('\n'),
              1);
}

TEST_F(CliHistory, ParallelPortBoardIsRecordedWithItsDevice) {
    const QString device = path("parport0");
    // The device is an empty regular file. The preloaded library is pointed at it and at the image
    // file through the TEVRA_VPARPORT_* variables.
    writeFile(device, {});
    writeFile(path("lpt.eeprom"), factoryBytes());
    auto e = env();
    e.insert("LD_PRELOAD", tevra::testing::treeFile(TEVRA_VPARPORT_PATH));
    // ASan's check that its runtime is loaded first would stop a process that has another library
    // in LD_PRELOAD. The option is appended after a colon, so existing ASAN_OPTIONS stay in force.
    e.insert("ASAN_OPTIONS", e.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    e.insert("TEVRA_VPARPORT_DEVICE", device);
    e.insert("TEVRA_VPARPORT_IMAGE", path("lpt.eeprom"));
    const QString f = table("f.tbl", {"slot.00.capcode=1700000"});
    const auto r = runCli({"write", f, "--lpt", device}, 120000, e);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray events = listed();
    ASSERT_EQ(events.size(), 1);
    // A board reached with --lpt is recorded as link "lpt", with the device path as its port.
    EXPECT_EQ(events[0].toObject()["link"].toString(), "lpt");
    EXPECT_EQ(events[0].toObject()["port"].toString(), device);
    EXPECT_EQ(events[0].toObject()["capcodes"].toArray()[0].toObject()["capcode"].toInt(), 1700000);
}

TEST_F(CliHistory, PasswordIsInNoListingUnlessAsked) {
    auto sim = board(factoryBytes());
    // The password is set through the same edit command as the capcode, so the written table and
    // the recorded event both hold it.
    const QString f = table("f.tbl", {"password=9876", "slot.00.capcode=1111111"});
    ASSERT_EQ(cli({"write", f, "--port", sim->device()}).exitCode, 0);
    const QStringList listings[] = {{"history"},
                                    {"history", "--format", "csv"},
                                    {"history", "--format", "json"},
                                    {"history", "show", "1"},
                                    {"diff", table("plain.tbl", {}), "@1"}};
    for (const QStringList& args : listings) {
        const auto r = cli(args);
        EXPECT_FALSE(r.out.contains("9876")) << args.join(' ').toStdString();
        // The password must not appear in any listing, either as text or as a row of bytes, which
        // is how diff prints fields with no setting of their own.
        EXPECT_FALSE(r.out.contains("06 07 08 09")) << args.join(' ').toStdString();
    }
    // diff still says that the password differs from the plain table, without showing its value.
    EXPECT_TRUE(cli({"diff", path("plain.tbl"), "@1"}).out.contains("\npassword: changed\n"));
    // Only --show-password on show prints the value itself.
    EXPECT_TRUE(
        cli({"history", "show", "1", "--show-password"}).out.contains("\npassword: 9876\n"));
}

// A user who may not write the history looks at it: every look works and leaves nothing beside
// the file, so that the writer who comes next records as before.
TEST_F(CliHistory, ALookByAUserWhoMayNotWriteLeavesNothingThatBlocksAWriter) {
    // chown and running as other users need root.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can look as other users";
    constexpr uid_t kWriter = 65534;  // nobody, who owns the history
    constexpr uid_t kReader = 4242;   // a user of no file here
    auto sim = board(factoryBytes());
    // The simulator's device is made openable by any user, so the non-root writer can program the
    // board too.
    ASSERT_EQ(::chmod(QFile::encodeName(sim->device()).constData(), 0666), 0);
    const QString f = table("f.tbl", {});
    // The table is made readable by all, for the jobs and the writer's verify.
    ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0644), 0);
    writeFile(path("ward.csv"), "slot.00.capcode\n1234501\n");
    // The job names f.tbl as its template and ward.csv as its manifest, with one pager of capcode
    // 1234501 still pending.
    writeFile(path("ward.job"), "name = Ward\ntemplate = f.tbl\nmanifest = ward.csv\n");
    // The report goes beside the folders, where every reader may write.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0777), 0);
    const struct {
        const char* name;
        uid_t reader;
        mode_t fileMode;
        mode_t folderMode;
        bool writerAtWork;  // a writer holds the history open with an event not yet in the file
        bool writerAfter;   // the writer records after the looks
    } cases[] = {
        {"a file the reader may not write, in a folder anyone may write", kReader, 0644, 0777,
         false, true},
        {"the same while a writer is at work", kReader, 0644, 0777, true, true},
        {"the owner's file in the owner's read-only folder", kWriter, 0600, 0500, false, false},
    };
    // Counts the cases, so that each gets its own folder: h1, h2, h3.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row that fails ends here; the next one still runs.
        [&] {
            const QString dir = path(QString("h%1").arg(++n));
            QDir(folder()).mkdir(QFileInfo(dir).fileName());
            // History is set before the verify, so root creates the file in the new folder. Only
            // afterwards are the folder and file handed to kWriter and given the case's modes.
            history = dir + "/history.sqlite";
            ASSERT_EQ(cli({"verify", f, "--port", sim->device()}).exitCode, 0);
            for (const QString& p : {dir, history}) {
                ASSERT_EQ(::chown(QFile::encodeName(p).constData(), kWriter, kWriter), 0);
            }
            ASSERT_EQ(::chmod(QFile::encodeName(history).constData(), c.fileMode), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), c.folderMode), 0);
            std::optional<RawDatabase> writer;
            // Counts the rows the history should hold: the root verify, plus the writer's own row
            // when there is one.
            int events = 1;
            if (c.writerAtWork) {
                // The writer is opened only after chown and chmod, so it holds the file as it will
                // be while the reader looks.
                writer.emplace(history);
                ASSERT_TRUE(writer->exec(
                    "INSERT INTO events (uuid, at_ms, duration_ms, station, operator_name, "
                    "program, link_kind, port, operation, success, message) VALUES ('meanwhile', "
                    "4102444800000, 1, 'bench-9', 'op', 'other', 'usb', '/dev/x', 'read', 1, "
                    "'written "
                    "meanwhile')"));
                ++events;
            }
            // Byte and name snapshots are taken after the writer's insert, so every look is
            // measured against that state.
            const QByteArray before = readFile(history);
            const QStringList namesBefore = namesIn(dir);
            const struct {
                QStringList args;
                const char* out;  // a part of stdout
            } looks[] = {
                {{"history"}, "  verify  Verify Success!"},
                {{"history", "--limit", "1"}, c.writerAtWork ? "written meanwhile" : "verify"},
                {{"history", "show", "1"}, "\noperation: verify\n"},
                {{"job", "status", path("ward.job")}, "done 0, failed 0, pending 1\n"},
                {{"job", "check", path("ward.job")}, "1 pagers, no problem"},
                {{"job", "report", path("ward.job"), "--csv", dir + ".csv"}, ""},
            };
            for (const auto& look : looks) {
                // Each look runs as c.reader with no supplementary groups, so the file's modes
                // decide what it may open or create.
                const auto r = runAs(c.reader, look.args, env());
                EXPECT_EQ(r.exitCode, 0)
                    << look.args.join(' ').toStdString() << ": " << r.err.toStdString();
                EXPECT_TRUE(r.out.contains(look.out)) << r.out.toStdString();
                // After each look, the folder lists the same names as before: no journal, lock or
                // other side file was left behind.
                EXPECT_EQ(namesIn(dir).join(' ').toStdString(), namesBefore.join(' ').toStdString())
                    << "nothing left beside it";
            }
            EXPECT_EQ(readFile(history), before);
            // Closing the writer must leave only the database in the folder, so nothing from the
            // looks is still there to block the next writer.
            writer.reset();
            EXPECT_EQ(namesIn(dir).join(' ').toStdString(), "history.sqlite");
            // The third case's folder is read-only even for its owner, so no later write is tried
            // there.
            if (!c.writerAfter) return;
            // The writer records as kWriter. The listing then has one more line than there were
            // events before.
            const auto r = runAs(kWriter, {"verify", f, "--port", sim->device()}, env());
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_EQ(cli({"history"}).out.count('\n'), events + 1);
        }();
    }
}

// TEVRA_HISTORY naming another program's database: every command that records, and every look,
// refuses it with its name and leaves it as it was, byte for byte.
TEST_F(CliHistory, AnotherProgramsDatabaseIsRefusedAndLeftAsItWas) {
    // A SQLite file with a table the CLI does not know. The scope below closes it before the CLI
    // runs.
    history = path("notes.db");
    {
        RawDatabase raw(history);
        ASSERT_TRUE(raw.exec("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)"));
        ASSERT_TRUE(raw.exec("INSERT INTO notes (text) VALUES ('keep me')"));
    }
    const QByteArray before = readFile(history);
    // An empty file would match itself trivially, so the bytes must be non-empty for the check
    // below to mean anything.
    ASSERT_FALSE(before.isEmpty());
    auto sim = board(factoryBytes());
    const QString f = table("f.tbl", {});
    writeFile(path("ward.csv"), "slot.00.capcode\n1234501\n");
    writeFile(path("ward.job"), "name = Ward\ntemplate = f.tbl\nmanifest = ward.csv\n");
    const QString reason =
        "it is not a pager history (it holds tables of another program); nothing was written to "
        "it\n";
    // Board operations work on the pager first, so they exit 5 with "not written". Job and history
    // commands open the history before they do anything, so they exit 1 with "cannot open".
    const QString notRecorded =
        "tevra-cli: the history was not written (" + history + "): " + reason;
    const QString notOpened = "tevra-cli: cannot open the history " + history + ": " + reason;
    const struct {
        QStringList args;
        int status;
        QString errEnd;
    } cases[] = {
        {{"read", path("r.tbl"), "--port", sim->device()}, 5, notRecorded},
        {{"write", f, "--port", sim->device()}, 5, notRecorded},
        {{"verify", f, "--port", sim->device()}, 5, notRecorded},
        {{"job", "run", path("ward.job"), "--yes", "--port", sim->device()}, 1, notOpened},
        {{"job", "check", path("ward.job")}, 1, notOpened},
        {{"history", "init"}, 1, notOpened},
        {{"history"}, 1, notOpened},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = cli(c.args);
        EXPECT_EQ(r.exitCode, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith(c.errEnd.toUtf8())) << r.err.toStdString();
        EXPECT_EQ(readFile(history), before);
        // No -wal or -journal file may appear, so SQLite did not even start a transaction on the
        // file.
        EXPECT_FALSE(QFile::exists(history + "-wal"));
        EXPECT_FALSE(QFile::exists(history + "-journal"));
    }
}

TEST_F(CliHistory, WrongRequestsAreRefused) {
    // A port that does not exist ends a board operation with exit 4.
    ASSERT_EQ(cli({"verify", table("f.tbl", {}), "--port", path("missing")}).exitCode, 4);
    // A 3-byte file, far shorter than a table, for the last diff case.
    writeFile(path("short.tbl"), "abc");
    struct Case {
        QStringList args;
        int status;
        const char* err;
    };
    // Exit 2 means the command line was wrong. Exit 1 means the request was well formed but could
    // not be met: an unusable URL, a missing file, a short table.
    const Case cases[] = {
        {{"history", "--format", "xml"}, 2, "--format is text, csv or json"},
        {{"history", "--since", "yesterday"}, 2, "--since yesterday is no ISO 8601"},
        // Every character of a time counts: none is dropped, and none is out of its range.
        {{"history", "--since", "2026-12-15junk"}, 2, "--since 2026-12-15junk is no ISO 8601"},
        {{"history", "--until", "2026-12-15T25:00"}, 2, "--until 2026-12-15T25:00 is no ISO 8601"},
        {{"history", "--since", "2026-12-15T99:99"}, 2, "--since 2026-12-15T99:99 is no ISO 8601"},
        {{"history", "--since", "2026-12-15T10:00+25:00"}, 2, "is no ISO 8601"},
        {{"history", "--until", "2026-12-15T10:60Z"}, 2, "is no ISO 8601"},
        {{"history", "--since", "2026-02-30"}, 2, "--since 2026-02-30 is no ISO 8601"},
        {{"history", "--history", "postgresql://u@db:99999/h"},
         1,
         "tevra-cli: cannot open the history on the server the URL names: the URL's port must be "
         "a number from 1 to 65535\n"},
        {{"history", "--capcode", "-5"}, 2, "--capcode takes a number"},
        {{"history", "--operation", "erase"}, 2, "--operation is read, write, verify or batch"},
        {{"history", "show"}, 2, "takes one ID"},
        {{"history", "show", "x"}, 2, "ID is an event's number"},
        {{"history", "--history", path("none.sqlite")}, 1, "No such file or directory"},
        {{"diff", path("f.tbl")}, 2, "takes A and B"},
        {{"diff", path("f.tbl"), "@x"}, 2, "@x is no @ID of an event"},
        {{"diff", path("f.tbl"), path("short.tbl")}, 1, "is 3 bytes long"},
    };
    for (const Case& c : cases) {
        const auto r = cli(c.args);
        EXPECT_EQ(r.exitCode, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    }
    // An event the history lacks is no usage error.
    QString why;
    // Creates an empty history at the test's path, so that show 999 opens a real store and fails
    // only because the event does not exist.
    ASSERT_NE(HistoryStore::openFile(history, &why), nullptr) << why.toStdString();
    const auto r = cli({"history", "show", "999"});
    // A missing event is exit 1, not the usage error 2.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("no event 999 in the history")) << r.err.toStdString();
}

// --since and --until take the whole time: its time of day, its seconds and their fraction,
// and its zone (local time without one). A date alone in --until takes in that day.
TEST_F(CliHistory, SinceAndUntilFilterOnTheWholeTime) {
    // Turns a UTC time with milliseconds into ms since the epoch, the unit the store records.
    const auto at = [](const char* utc) {
        return QDateTime::fromString(utc, Qt::ISODateWithMs).toMSecsSinceEpoch();
    };
    {
        QString why;
        auto store = HistoryStore::openFile(history, &why);
        ASSERT_NE(store, nullptr) << why.toStdString();
        // The events get IDs 1, 2 and 3 in this order, and the JSON listing gives them newest
        // first.
        for (const char* t :
             {"2026-12-15T01:31:00.000Z", "2026-12-15T23:59:59.500Z", "2026-12-16T00:30:00.000Z"}) {
            HistoryEvent e = makeEvent(HistoryOperation::Read, at(t), true);
            ASSERT_TRUE(store->record(e, &why)) << why.toStdString();
        }
    }
    auto e = env();
    // In POSIX TZ the offset's sign is reversed, so XST-3 puts local time 3 h ahead of UTC.
    e.insert("TZ", "XST-3");  // local time is UTC + 3 h
    struct Case {
        QStringList filter;
        std::vector<int> ids;
    };
    // since is inclusive: 04:31 local is 01:31:00Z, which keeps event 1. until is exclusive:
    // 01:31:00Z drops event 1, and .001 later keeps it. A comma fraction works like a dot, so ,5Z
    // keeps event 2 at 23:59:59.5. --until 2026-12-15T23:31-01 is 2026-12-16T00:31Z, so event 3 at
    // 00:30 is in. A bare date is a local day: --since 2026-12-16 starts at 2026-12-15T21:00Z,
    // which takes events 2 and 3, and --until 2026-12-15 ends at that same instant, which leaves
    // only event 1.
    const Case cases[] = {
        {{"--since", "2026-12-15T23:59:59Z"}, {3, 2}},
        {{"--since", "2026-12-15T23:59:59,5Z"}, {3, 2}},
        {{"--since", "2026-12-15T23:59:59.501Z"}, {3}},
        {{"--since", "2026-12-16T00:00Z"}, {3}},
        {{"--until", "2026-12-15T01:31:00Z"}, {}},
        {{"--until", "2026-12-15T01:31:00.001Z"}, {1}},
        {{"--until", "2026-12-15T24:00Z"}, {2, 1}},
        {{"--since", "2026-12-15T02:31+01:00"}, {3, 2, 1}},
        {{"--since", "2026-12-15T02:31:01+0100"}, {3, 2}},
        {{"--until", "2026-12-15T23:31-01"}, {3, 2, 1}},
        {{"--since", "2026-12-15T04:31"}, {3, 2, 1}},
        {{"--since", "2026-12-15T04:31:01"}, {3, 2}},
        {{"--since", "2026-12-15 04:31:01"}, {3, 2}},
        // A date alone: the local day; in --until, up to its end.
        {{"--since", "2026-12-16"}, {3, 2}},
        {{"--until", "2026-12-15"}, {1}},
        {{"--until", "2026-12-16"}, {3, 2, 1}},
        {{"--since", "2026-12-15T04:31", "--until", "2026-12-16T03:00"}, {2, 1}},
    };
    for (const Case& c : cases) {
        // Every case runs with the TZ environment, so times without a zone are read as UTC+3.
        const auto r = runCli(QStringList{"history", "--format", "json"} + c.filter, 60000, e);
        ASSERT_EQ(r.exitCode, 0) << c.filter.join(' ').toStdString() << r.err.toStdString();
        std::vector<int> ids;
        for (const auto& event : QJsonDocument::fromJson(r.out).array()) {
            ids.push_back(event.toObject()["id"].toInt());
        }
        EXPECT_EQ(ids, c.ids) << c.filter.join(' ').toStdString();
    }
}

// Text of the history is whatever a station wrote: in every listing it neither commands the
// reader's terminal nor splits a line, nor runs as a spreadsheet's formula, and JSON keeps it
// exact.
TEST_F(CliHistory, TextFromTheHistoryReachesNoTerminalAsACommand) {
    // Station, port, operator and program each carry a different kind of control character: escape
    // sequences, a newline, a C1 code and DEL. Operator, program and message also start with
    // characters a spreadsheet takes as a formula.
    const QString station = "bench\x1b]0;OWNED\x07\x1b[1;31mRED";
    const QString port = "/dev/tty\nX";
    const QString operatorName = QString("@op") + QChar(0x9B);  // a C1 control
    const QString program = "+prog\x7f";
    {
        QString why;
        auto store = HistoryStore::openFile(history, &why);
        ASSERT_NE(store, nullptr) << why.toStdString();
        HistoryEvent e = makeEvent(HistoryOperation::Read, 1000, true, tableWithCapcodes(1234567));
        e.station = station;
        e.port = port;
        e.operatorName = operatorName;
        e.program = program;
        e.message = "=1+2";
        ASSERT_TRUE(store->record(e, &why)) << why.toStdString();
    }
    // The way text output shows the station: each control byte as \xHH with uppercase hex, the
    // rest unchanged.
    const QByteArray shownStation = R"(bench\x1B]0;OWNED\x07\x1B[1;31mRED)";
    struct Case {
        QStringList args;
        int lines;
        std::vector<QByteArray> shows;
    };
    // lines counts the newlines in the output: 1 for the text listing, 2 for the CSV header and
    // row, and 0 for no count at all. The C1 character shows as its two UTF-8 bytes, \xC2\x9B.
    const Case cases[] = {
        {{"history"}, 1, {shownStation + R"(  usb /dev/tty\x0AX)", "=1+2"}},
        {{"history", "show", "1"},
         0,
         {"\nstation: " + shownStation + "\n",
          "\noperator: "
          R"(@op\xC2\x9B)"
          "\n",
          "\nprogram: "
          R"(+prog\x7F)"
          "\n",
          "\nboard: "
          R"(usb /dev/tty\x0AX)"
          "\n",
          "\nresult: success (=1+2)\n"}},
        // CSV: the same \xHH, so that a record stays one line; text that a spreadsheet would
        // take for a formula behind a single quote.
        {{"history", "--format", "csv"},
         2,
         {",yes,'=1+2,1234567," + shownStation + R"(,'@op\xC2\x9B,'+prog\x7F,usb,/dev/tty\x0AX,)"}},
        // JSON: the exact text, every control character escaped as JSON escapes it.
        {{"history", "--format", "json"},
         0,
         {R"("station": "bench\u001b]0;OWNED\u0007\u001b[1;31mRED")", R"("port": "/dev/tty\nX")",
          R"("operator": "@op\u009b")", R"("program": "+prog\u007f")"}},
    };
    for (const Case& c : cases) {
        const auto r = cli(c.args);
        const std::string what = c.args.join(' ').toStdString();
        ASSERT_EQ(r.exitCode, 0) << what << r.err.toStdString();
        for (const QByteArray& shown : c.shows) {
            EXPECT_TRUE(r.out.contains(shown)) << what << ": " << shown.toStdString() << " in\n"
                                               << r.out.toStdString();
        }
        if (c.lines != 0) {
            EXPECT_EQ(r.out.count('\n'), c.lines) << what;
        }
        // Every output is scanned: no C0 control except newline may reach the terminal, and no DEL
        // or C1 character either.
        const QString text = QString::fromUtf8(r.out);
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            EXPECT_FALSE((u < 0x20 && u != '\n') || (u >= 0x7F && u < 0xA0))
                << what << ": control character " << int(u) << " in\n"
                << r.out.toStdString();
        }
    }
    // The JSON listing gives back each field exactly as it was recorded.
    const QJsonObject e = listed()[0].toObject();
    EXPECT_EQ(e["station"].toString(), station);
    EXPECT_EQ(e["port"].toString(), port);
    EXPECT_EQ(e["operator"].toString(), operatorName);
    EXPECT_EQ(e["program"].toString(), program);
}

// A station name with control characters would reach every later reader of the history: it
// is refused where it is set, before a pager is touched.
TEST_F(CliHistory, AStationNameWithControlCharactersIsRefusedWhenItIsSet) {
    const QString f = table("f.tbl", {});
    writeFile(path("port"), {});
    struct Case {
        QString station;  // TEVRA_STATION
        QStringList args;
        int status;
        QString err;
    };
    // The offending character is named in its \xHH form, so the message itself carries no control
    // byte.
    const QString refused = "TEVRA_STATION is no station name: it holds the control character ";
    // These runs would otherwise fail at the missing port with exit 4. Their exit 2 shows that the
    // station is checked before any board is opened. The job run fails the same way although j.job
    // does not exist.
    const Case cases[] = {
        {"bench\x1b]0;OWNED\x07", {"verify", f, "--port", path("missing")}, 2, refused + "\\x1B"},
        {"bench\n7", {"read", path("r.tbl"), "--port", path("missing")}, 2, refused + "\\x0A"},
        {QString("bench") + QChar(0x9B),
         {"write", f, "--port", path("missing")},
         2,
         refused + "\\xC2\\x9B"},
        {"bench\t7",
         {"job", "run", path("j.job"), "--port", path("missing")},
         2,
         refused + "\\x09"},
        // A plain name, in any script, goes on to the board.
        {QString("B\u00e4nk 7"), {"verify", f, "--port", path("missing")}, 4, "no such device"},
        // A lane takes its station from --station.
        {"bench-7",
         {"job", "lane", path("j.job"), "--port", path("port"), "--station", "a\x1b[2Jb"},
         2,
         "job lane: --station is no station name: it holds the control character \\x1B"},
    };
    for (const Case& c : cases) {
        auto e = env();
        e.insert("TEVRA_STATION", c.station);
        const auto r = runCli(c.args, 60000, e);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, c.status) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err.toUtf8())) << what << ": " << r.err.toStdString();
        // No raw ESC byte appears anywhere on stderr, not even where the message quotes the name.
        EXPECT_FALSE(r.err.contains('\x1b')) << what;
    }
    // None of the runs reached the point of recording.
    EXPECT_FALSE(QFile::exists(history)) << "nothing was recorded";
}

// A success that could not be recorded names the history it was meant for: the server's URL,
// or, for a URL that cannot be used, the words that say so.
TEST_F(CliHistory, AnOperationNotRecordedNamesTheHistoryItWasFor) {
    auto sim = board(factoryBytes());
    struct Case {
        const char* history;
        const char* err;
    };
    // The first URL names a socket folder that does not exist, so the connection fails and the
    // message names the URL. The second URL cannot be used at all, so the message says "on the
    // server the URL names" instead of repeating it.
    const Case cases[] = {
        {"postgresql://tevra@/x?host=/nonexistent-tevra-socket-folder",
         "Read success!\ntevra-cli: the history was not written "
         "(postgresql://tevra@/x?host=/nonexistent-tevra-socket-folder): "},
        {"postgresql://u@db:99999/h",
         "Read success!\ntevra-cli: the history was not written (on the server the URL names): "
         "the URL's port must be a number from 1 to 65535\n"},
    };
    for (const Case& c : cases) {
        auto e = env();
        e.insert("TEVRA_HISTORY", c.history);
        const auto r = runCli({"read", path("r.tbl"), "--port", sim->device()}, 120000, e);
        // The read itself succeeds each time, so the status is 5, never a failure of the
        // operation.
        EXPECT_EQ(r.exitCode, 5) << c.history << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.err)) << c.history << ": " << r.err.toStdString();
    }
}

// Benches that run history init on one new file at once: one creates it, each other says it
// found it there.
TEST_F(CliHistory, OfInitsRunAtOnceOnANewFileOneCreatesIt) {
    constexpr int kInits = 10;
    const QString file = path("new.sqlite");
    std::vector<std::unique_ptr<QProcess>> inits;
    // All ten processes are started before the first one is waited on, so their inits can overlap
    // on the file that does not exist yet.
    for (int i = 0; i < kInits; ++i) {
        inits.push_back(std::make_unique<QProcess>());
        inits.back()->setProcessEnvironment(env());
        inits.back()->start(cliPath(), {"history", "init", "--history", file});
    }
    int created = 0;
    int there = 0;
    for (auto& p : inits) {
        ASSERT_TRUE(p->waitForFinished(60000));
        const QByteArray out = p->readAllStandardOutput();
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        // Each process counts as at most one of created and there. With the two totals at 1 and 9,
        // every init reported exactly one of the two outcomes.
        created += out.contains(": created the history at version ") ? 1 : 0;
        there += out.contains(": the history is already at version ") ? 1 : 0;
    }
    EXPECT_EQ(created, 1);
    EXPECT_EQ(there, kInits - 1);
}

}  // namespace
}  // namespace tevra::test
