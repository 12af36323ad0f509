/*
 * Drives the command-line program against simulated boards. Each test starts one or more
 * BoardSimProcess instances, runs the program through runCli, and checks its exit status, its
 * stdout and stderr text, and the files or EEPROM image it leaves. The fixture's board() seeds
 * eeprom.bin, has the simulator load it, and has the simulator save back over it on stop, so a
 * test must call stop() before reading eeprom.bin to see what the pager ended up holding.
 * envWithPorts hands the program extra serial devices through TEVRA_SERIAL_PORTS. The statuses
 * expected are 0 for success, 1 for a failed operation, 2 for a usage error, 3 for a verify
 * difference, and 4 for no board or no device.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

#include "app/cli_runner.h"
#include "integration/board_sim_process.h"
#include "support/scratch_fixture.h"

namespace tevra {
namespace {

using test::BoardSimProcess;
using test::runCli;
using test::tableBytes;

// Scratch-folder fixture that adds a simulated board whose EEPROM round-trips through eeprom.bin,
// and an environment that names serial devices for the program to list.
class CliBoard : public test::ScratchDirTest {
  protected:
    // A board whose EEPROM starts as `image` (the rest FF) and is saved on stop.
    std::unique_ptr<BoardSimProcess> board(const QByteArray& image, QStringList args = {}) {
        writeFile(path("eeprom.bin"), image);
        // Loading and saving the same file means each call to board() overwrites what an earlier
        // board saved. The backup and failed-read tests start a second board and rely on this to
        // begin from the image they pass.
        args << "--load" << path("eeprom.bin") << "--save" << path("eeprom.bin");
        auto sim = std::make_unique<BoardSimProcess>(args);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void. An empty device name is recorded as a failure, and the caller still gets
        // the process.
        EXPECT_FALSE(sim->device().isEmpty());
        return sim;
    }
    // Starts from the whole system environment, so variables such as TEVRA_BOARD_TIMINGS carry
    // over unless a test removes them. The list is colon-joined: {"/s/a", "/s/b"} becomes
    // "/s/a:/s/b".
    QProcessEnvironment envWithPorts(const QStringList& ports) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("TEVRA_SERIAL_PORTS", ports.join(':'));
        return env;
    }
};

// Three names are listed: a simulator that never replies, a simulator reached through the link
// path "board", and a path that does not exist. The last must not appear at all.
TEST_F(CliBoard, PortsShowsNumbersAndWhereABoardAnswers) {
    auto silent = std::make_unique<BoardSimProcess>(QStringList{"--no-reply", "5R"});
    auto answering = std::make_unique<BoardSimProcess>(QStringList{"--link", path("board")});
    const auto r =
        runCli({"ports"}, 60000, envWithPorts({silent->device(), path("board"), path("missing")}));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString out = QString::fromLocal8Bit(r.out);
    // Other serial ports of the machine appear in the listing too, so only lines naming the silent
    // device or a path in the scratch folder are kept.
    QStringList ours;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        if (line.contains(silent->device()) || line.contains(folder())) ours << line;
    }
    // Two lines, not three: the missing path is dropped rather than listed as having no board.
    ASSERT_EQ(ours.size(), 2) << out.toStdString();
    // A row is its number, its device and one of the two verdicts, with nothing after them.
    const QRegularExpression row(R"(^\s*(\d+)\s+(\S+)\s+(board answers|no board)$)");
    int previous = 0;
    for (const QString& line : ours) {
        const auto m = row.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        // Numbers rise strictly down the listing. previous starts at 0, so the first row must be
        // numbered 1 or more.
        EXPECT_GT(m.captured(1).toInt(), previous);
        previous = m.captured(1).toInt();
        // Only the linked path answers; the silent simulator must be reported as having no board.
        EXPECT_EQ(m.captured(3), m.captured(2) == path("board") ? "board answers" : "no board");
    }
    EXPECT_FALSE(out.contains("missing"));
}

// --port takes the number ports prints: the same ports get the same numbers in every run.
TEST_F(CliBoard, PortTakesTheNumberThatPortsLists) {
    const QByteArray image = tableBytes(6, 5);
    auto sim = board(image, {"--link", path("board")});
    auto silent = std::make_unique<BoardSimProcess>(QStringList{"--no-reply", "5R"});
    const auto env = envWithPorts({silent->device(), path("board")});
    const auto listed = runCli({"ports"}, 60000, env);
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // Maps each device to its number from one ports run; those numbers are then passed back as
    // --port under the same environment.
    QMap<QString, QString> numberOf;
    int count = 0;
    const QRegularExpression row(R"(^\s*(\d+)\s+(\S+)\s)");
    for (const QString& line : QString::fromLocal8Bit(listed.out).split('\n')) {
        const auto m = row.match(line);
        if (!m.hasMatch()) continue;
        numberOf[m.captured(2)] = m.captured(1);
        // The highest number seen is the N that the error message below gives as the top of its
        // range "1 to N".
        count = std::max(count, m.captured(1).toInt());
    }
    ASSERT_TRUE(numberOf.contains(path("board"))) << listed.out.toStdString();
    ASSERT_TRUE(numberOf.contains(silent->device())) << listed.out.toStdString();

    // Reading by number must reach the linked board and copy its whole image into r.tbl.
    const auto r = runCli({"read", path("r.tbl"), "--port", numberOf[path("board")]}, 60000, env);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(path("r.tbl")), image);
    const auto none =
        runCli({"read", path("n.tbl"), "--port", numberOf[silent->device()]}, 60000, env);
    // The silent port's number is accepted as a port, so the failure is status 4 with the board's
    // message, not usage status 2.
    EXPECT_EQ(none.exitCode, 4) << none.err.toStdString();
    EXPECT_TRUE(none.err.contains("The Programmed Board is not responding!"));

    // 0 lies below the range and count + 1 just above it. 4294967297 is 2^32 + 1, which would read
    // as 1 if cut to 32 bits. Each of the three must be refused as a usage error.
    for (const QString& number :
         {QString("0"), QString::number(count + 1), QString("4294967297")}) {
        SCOPED_TRACE(number.toStdString());
        const auto bad = runCli({"read", path("n.tbl"), "--port", number}, 60000, env);
        EXPECT_EQ(bad.exitCode, 2);
        // The full message is compared: the option, the value as typed, and the range. With three
        // ports and "0" it reads "--port 0: no serial port has that number (they are 1 to 3;
        // ...)".
        EXPECT_EQ(bad.err.toStdString(),
                  QString("tevra-cli: read: --port %1: no serial port has that number (they "
                          "are 1 to %2; 'tevra-cli ports' lists them)\n")
                      .arg(number)
                      .arg(count)
                      .toStdString());
    }
    // No failing read, the silent port's included, leaves n.tbl behind.
    EXPECT_FALSE(QFile::exists(path("n.tbl")));
}

TEST_F(CliBoard, WriteWritesThenVerifies) {
    // An empty starting image, so what the check below finds in the EEPROM came from the write.
    auto sim = board(QByteArray());
    const QByteArray table = tableBytes(7, 5);
    writeFile(path("t.tbl"), table);
    const auto r = runCli({"write", path("t.tbl"), "--port", sim->device()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Progress and the result go to stderr; stdout stays empty on a write.
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.endsWith("Verify Success!\n")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Writing Now......."));
    EXPECT_TRUE(r.err.contains("Verifying Now....."));
    // Stopping saves the simulator's EEPROM to eeprom.bin. Only after that does the file show the
    // write, and only its first 912 bytes are compared with the table.
    ASSERT_EQ(sim->stop(), 0);
    EXPECT_EQ(readFile(path("eeprom.bin")).left(912), table);
}

// --backup reads the pager into BACKUP first; when that read or that file fails, nothing is
// written to the pager.
TEST_F(CliBoard, WriteBackupReadsThePagerFirstOrWritesNothing) {
    // Two different tables, so the backup (the old pager) and the written result (the new table)
    // can each be told apart.
    const QByteArray pager = tableBytes(8, 5);
    const QByteArray table = tableBytes(9, 5);
    writeFile(path("t.tbl"), table);
    {
        auto sim = board(pager);
        const auto r =
            runCli({"write", path("t.tbl"), "--backup", path("b.tbl"), "--port", sim->device()});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(
            QString("Backup of the pager saved in %1\n").arg(path("b.tbl")).toLocal8Bit()))
            << r.err.toStdString();
        // The backup holds the pager as it was before the write, byte for byte.
        EXPECT_EQ(readFile(path("b.tbl")), pager);
        ASSERT_EQ(sim->stop(), 0);
        EXPECT_EQ(readFile(path("eeprom.bin")).left(912), table);
    }
    // A directory standing where the backup file should go makes the backup write fail.
    QDir(folder()).mkdir("folder");
    // The backup can fail three ways: the board's read reports a bad checksum (1), the backup path
    // is a directory (1), or it names FILE itself, which is refused as a usage error (2).
    const struct {
        const char* name;
        QStringList simArgs;
        QString backup;
        int status;
        QString err;
    } cases[] = {
        {"the read fails",
         {"--bad-read-checksum", "2"},
         path("new.tbl"),
         1,
         "Read error!\ntevra-cli: no backup of the pager; nothing was written to it\n"},
        {"the backup cannot be written",
         {},
         path("folder"),
         1,
         QString("tevra-cli: cannot write %1: is a directory; nothing was written to the pager\n")
             .arg(path("folder"))},
        {"the backup is FILE itself",
         {},
         path("t.tbl"),
         2,
         QString("tevra-cli: write: --backup %1 is FILE itself; the backup would replace the "
                 "table to be written\n")
             .arg(path("t.tbl"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case re-seeds eeprom.bin with the old pager image, undoing the write that the first
        // block made.
        auto sim = board(pager, c.simArgs);
        const auto r =
            runCli({"write", path("t.tbl"), "--backup", c.backup, "--port", sim->device()});
        EXPECT_EQ(r.exitCode, c.status);
        EXPECT_TRUE(r.err.endsWith(c.err.toLocal8Bit())) << r.err.toStdString();
        // The absence of "Writing Now" shows that the write phase never began.
        EXPECT_FALSE(r.err.contains("Writing Now")) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("new.tbl")));
        // FILE keeps its bytes, which matters most in the case where the backup path is FILE.
        EXPECT_EQ(readFile(path("t.tbl")), table);
        ASSERT_EQ(sim->stop(), 0);
        // The pager still holds its old image after every refused or failed backup.
        EXPECT_EQ(readFile(path("eeprom.bin")).left(912), pager);
    }
}

// At the real board's timings (the other tests drive the simulator without the read pause).
TEST_F(CliBoard, ReadFindsTheBoardAndWritesTheFile) {
    const QByteArray image = tableBytes(3, 5);
    auto sim = board(image, {"--link", path("board")});
    auto env = envWithPorts({path("board")});
    env.remove("TEVRA_BOARD_TIMINGS");
    // No --port: the program must find the board by searching the ports that TEVRA_SERIAL_PORTS
    // names.
    const auto r = runCli({"read", path("r.tbl")}, 60000, env);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.endsWith("Read success!\n")) << r.err.toStdString();
    EXPECT_EQ(readFile(path("r.tbl")), image);
}

// The output is checked before the board is read: no "Read success!" ahead of a refusal.
TEST_F(CliBoard, ReadChecksItsFileFirst) {
    writeFile(path("ro.tbl"), tableBytes(4, 5));
    // Owner read-only, so writing the result over it must be refused.
    QFile::setPermissions(path("ro.tbl"), QFile::ReadOwner);
    // A directory as the output is the third refusal.
    QDir(folder()).mkdir("sub");
    const struct {
        QString file;
        const char* error;
    } cases[] = {
        {path("no/such/folder/r.tbl"), "No such file or directory"},
        {path("ro.tbl"), "is read-only"},
        {path("sub"), "is a directory"},
    };
    // One board serves all three cases, since none of them may read it.
    auto sim = board(tableBytes(3, 5));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const auto r = runCli({"read", c.file, "--port", sim->device()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        // Stderr is exactly the one refusal line, so nothing from a board read precedes it. The
        // expected text joins path and reason, e.g. "cannot write <folder>/sub: is a directory".
        EXPECT_EQ(r.err.toStdString(),
                  QString("tevra-cli: cannot write %1: %2\n").arg(c.file, c.error).toStdString());
    }
    // The read-only file keeps its contents.
    EXPECT_EQ(readFile(path("ro.tbl")), tableBytes(4, 5));
}

// A difference says where: the first byte, its field, both values (never the password's), and
// how many bytes differ; status 3.
TEST_F(CliBoard, VerifySaysWhereThePagerDiffers) {
    const QByteArray image = tableBytes(3, 5);
    auto sim = board(image);
    // Copy of the image with each listed byte XORed by mask; mask 0x01 turns 0x41 into 0x40.
    const auto changed = [&](std::initializer_list<int> addresses, std::uint8_t mask) {
        QByteArray t = image;
        for (int a : addresses) t[a] = static_cast<char>(t[a] ^ mask);
        return t;
    };
    // The pager's byte at a as two upper-case, zero-padded hex digits, so 0x0A gives "0A".
    const auto hex = [&](int a) {
        return QString("%1").arg(static_cast<std::uint8_t>(image[a]), 2, 16, QChar('0')).toUpper();
    };
    // The file's byte at a after the XOR, in the same form. For 0x41 and mask 0x01 the report
    // reads "pager 41, file 40".
    const auto flipped = [&](int a, std::uint8_t mask) {
        return QString("%1")
            .arg(static_cast<std::uint8_t>(image[a] ^ mask), 2, 16, QChar('0'))
            .toUpper();
    };
    // Then each setting that differs, by the names dump uses.
    const struct {
        const char* name;
        QByteArray file;
        QString report;
        const char* setting;
    } cases[] = {
        {"one prompt character", changed({300}, 0x01),
         QString("first difference at byte 300 (prompt row 2, character 3): pager %1, file %2\n"
                 "1 byte differs\n")
             .arg(hex(300), flipped(300, 0x01)),
         "\nprompt.02: \""},
        {"the password, and more", changed({877, 878, 900}, 0x04),
         "first difference at byte 877 (password, digit 3): differs (the password is not "
         "shown)\n3 bytes differ\n",
         "\npassword: changed\n"},
    };
    // Verify does not change the pager, so all cases share one board and each only rewrites t.tbl.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("t.tbl"), c.file);
        const auto r = runCli({"verify", path("t.tbl"), "--port", sim->device()});
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        // The report opens with the first difference and then the count of all differing bytes, so
        // three changed bytes give "3 bytes differ". The password's values never appear.
        EXPECT_TRUE(r.out.startsWith(c.report.toUtf8())) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.setting)) << r.out.toStdString();
        // The verdict goes to stderr, and the read inside verify prints no success line of its
        // own.
        EXPECT_TRUE(r.err.contains("Verify Error!\n")) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("Read success!")) << r.err.toStdString();
    }
}

TEST_F(CliBoard, FailedReadLeavesNoFileBehind) {
    // The simulator sends bad read checksums, so the read into a file not yet there fails.
    auto sim = board(tableBytes(1, 5), {"--bad-read-checksum", "3"});
    const auto fresh = runCli({"read", path("new.tbl"), "--port", sim->device()});
    EXPECT_EQ(fresh.exitCode, 1);
    EXPECT_EQ(fresh.out, "");
    EXPECT_TRUE(fresh.err.endsWith("Read error!\n")) << fresh.err.toStdString();
    // Only eeprom.bin remains in the folder: the failed read left neither new.tbl nor any other
    // file.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"eeprom.bin"});

    const QByteArray old = tableBytes(9, 5);
    writeFile(path("old.tbl"), old);
    // A second board, started with --no-reply, must end the read in a timeout, and old.tbl, which
    // already existed, must keep its contents.
    auto sim2 = board(tableBytes(1, 5), {"--no-reply", "3R:2"});
    const auto existing = runCli({"read", path("old.tbl"), "--port", sim2->device()});
    EXPECT_EQ(existing.exitCode, 1);
    EXPECT_EQ(existing.out, "");
    EXPECT_TRUE(existing.err.endsWith("Read Time Out!\n")) << existing.err.toStdString();
    EXPECT_EQ(readFile(path("old.tbl")), old);
}

TEST_F(CliBoard, FailuresEndWithTheirMessageAndStatus) {
    writeFile(path("t.tbl"), tableBytes(2, 5));
    // Each case starts an empty-image board with one fault, then checks the status, the message
    // stderr ends with, and a text stderr must hold.
    const struct {
        const char* name;
        QStringList simArgs;
        int status;
        QByteArray message;
        QByteArray errContains;
    } cases[] = {
        // The port tried and why it would not do, then the box.
        {"no board on the port",
         {"--no-reply", "5R"},
         4,
         ": no board answers\nThe Programmed Board is not responding!\n",
         "tevra-cli: "},
        {"write not acknowledged", {"--wrong-ack", "1"}, 1, "Write error!\n", ""},
        {"board unplugged during the write",
         {"--close-after", "4"},
         1,
         "Write error!\n",
         "The Programmed Board Disconnect !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = board(QByteArray(), c.simArgs);
        const auto r = runCli({"write", path("t.tbl"), "--port", sim->device()});
        // The disconnect case must end in a status and a message, not in a crash of the program.
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.endsWith(c.message)) << r.err.toStdString();
        // errContains checks text ahead of the final message: the program's prefix before the port
        // line, or the disconnect box. An empty string adds no check.
        EXPECT_TRUE(r.err.contains(c.errContains)) << r.err.toStdString();
    }
}

TEST_F(CliBoard, BadArgumentsNeverReachTheBoard) {
    // 100 bytes, too short for a table, so writing it must be refused.
    writeFile(path("short.tbl"), QByteArray(100, 'x'));
    writeFile(path("t.tbl"), tableBytes(0, 5));
    const struct {
        QStringList args;
        const char* err;
        int status;
    } cases[] = {
        {{"write", path("short.tbl"), "--port", path("none")}, "no such device", 4},
        {{"write", path("short.tbl")}, "is 100 bytes long", 1},
        {{"verify", path("absent.tbl")}, "cannot read", 1},
        {{"read"}, "expected one FILE", 2},
        {{"ports", "extra"}, "takes no arguments", 2},
        {{"read", path("r.tbl"), "--lpt", path("none")}, "no such device", 4},
        {{"write", path("t.tbl"), "--lpt", "--port", path("none")}, "do not go together", 2},
        {{"read", "--lpt"}, "expected one FILE", 2},
    };
    // With a missing device named, status 4 for the device is reported even though the file is
    // short. Without --port, the short file itself fails with status 1. --lpt does not take FILE
    // as its device, so "read --lpt" still lacks FILE.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.status);
        // No case prints anything to stdout.
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    }
}

TEST_F(CliBoard, WrongBoardTimingsAreAUsageErrorBeforeTheBoard) {
    const QByteArray pager = tableBytes(1, 5);
    auto sim = board(pager, {"--link", path("board")});
    writeFile(path("t.tbl"), tableBytes(2, 5));
    auto env = envWithPorts({path("board")});
    // A read_pause value that is not a number of milliseconds.
    env.insert("TEVRA_BOARD_TIMINGS", "read_pause=fast");
    // Every board command must be refused with it, ports and a run with an explicit --port
    // included.
    const QStringList commands[] = {{"ports"},
                                    {"read", path("r.tbl")},
                                    {"write", path("t.tbl")},
                                    {"verify", path("t.tbl")},
                                    {"read", path("r.tbl"), "--port", path("board")}};
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto r = runCli(args, 60000, env);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        // Status 2 and one line naming the command, the variable and the allowed range 0..60000.
        EXPECT_EQ(r.err, "tevra-cli: " + args.first().toUtf8() +
                             ": TEVRA_BOARD_TIMINGS: read_pause takes 0..60000 milliseconds, "
                             "not 'fast'\n");
    }
    // The reads never made r.tbl, and the pager kept its image, so the write never reached it.
    EXPECT_FALSE(QFile::exists(path("r.tbl")));
    ASSERT_EQ(sim->stop(), 0);
    EXPECT_EQ(readFile(path("eeprom.bin")).left(912), pager);
}

}  // namespace
}  // namespace tevra
