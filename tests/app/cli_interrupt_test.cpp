// Ctrl+C, SIGTERM and SIGHUP in the middle of a transfer, sent to a real tevra-cli process.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>

#include <signal.h>

#include "app/cli_runner.h"
#include "integration/board_sim_process.h"
#include "support/child_process.h"
#include "support/scratch_fixture.h"

namespace tevra {
namespace {

using test::BoardSimProcess;
using test::tableBytes;

class CliInterrupt : public test::ScratchDirTest {
  protected:
    struct Stopped {
        bool sent = false;
        int exitCode = -1;
        QByteArray err;
    };
    // Runs tevra-cli with `args` and sends `signo` once its progress shows `step`.
    Stopped runAndStop(const QStringList& args, const QByteArray& step, int signo) {
        tevra::test::ChildProcess p;
        p.start(test::cliPath(), args);
        Stopped s;
        if (!p.waitForStarted(10000)) return s;
        const QDeadlineTimer deadline(60000);
        while (!s.err.contains(step) && p.state() == QProcess::Running && !deadline.hasExpired()) {
            p.waitForReadyRead(100);
            s.err += p.readAllStandardError();
        }
        if (s.err.contains(step) && p.state() == QProcess::Running) {
            s.sent = ::kill(static_cast<pid_t>(p.processId()), signo) == 0;
        }
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return s;
        }
        s.err += p.readAllStandardError();
        if (p.exitStatus() == QProcess::NormalExit) s.exitCode = p.exitCode();
        return s;
    }
};

// A transfer stopped part-way exits 128 + the signal and says what it left behind: a read
// leaves no file, nor a temporary one, and an old file as it was; a write warns of a partly
// written table, and writing it again then succeeds.
TEST_F(CliInterrupt, StoppedTransferSaysWhatItLeftBehind) {
    const QByteArray pagerImage = tableBytes(1, 7);
    writeFile(path("eeprom.bin"), pagerImage);
    const QByteArray table = tableBytes(2, 7);
    writeFile(path("t.tbl"), table);
    const QByteArray old = tableBytes(3, 7);
    writeFile(path("old.tbl"), old);
    const struct {
        const char* name;
        QStringList args;
        QByteArray step;
        int signo;
        int status;
        QByteArray message;
    } cases[] = {
        {"read into a new file",
         {"read", path("new.tbl")},
         "Reading Now....... ",
         SIGINT,
         130,
         "tevra-cli: stopped by Ctrl+C; no file was written\n"},
        {"read over a file",
         {"read", path("old.tbl")},
         "Reading Now....... ",
         SIGTERM,
         143,
         "tevra-cli: stopped by SIGTERM; no file was written\n"},
        // The terminal closed: the same account as for Ctrl+C.
        {"read, the terminal gone",
         {"read", path("old.tbl")},
         "Reading Now....... ",
         SIGHUP,
         129,
         "tevra-cli: stopped by SIGHUP; no file was written\n"},
        {"write",
         {"write", path("t.tbl")},
         "Writing Now....... ",
         SIGINT,
         130,
         "tevra-cli: stopped by Ctrl+C; the pager may now hold a partly written table; writing "
         "it again is safe\n"},
        {"verify after the write",
         {"write", path("t.tbl")},
         "Verifying Now..... ",
         SIGTERM,
         143,
         "tevra-cli: stopped by SIGTERM; the table was written but not verified; 'tevra-cli "
         "verify FILE' checks it\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // At the speed of the real line, so that the signal comes part-way.
        BoardSimProcess sim(
            {"--wire-timing", "--load", path("eeprom.bin"), "--save", path("eeprom.bin")});
        ASSERT_FALSE(sim.device().isEmpty());
        // The first step shown is 0 %; wait for the one after it.
        const auto r =
            runAndStop(QStringList(c.args) << "--port" << sim.device(), c.step + " 1", c.signo);
        ASSERT_TRUE(r.sent) << r.err.toStdString();
        EXPECT_EQ(r.exitCode, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith(c.message)) << r.err.toStdString();
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  (QStringList{"eeprom.bin", "old.tbl", "t.tbl"}));
        EXPECT_EQ(readFile(path("old.tbl")), old);
        if (c.args.first() == "write") {
            // The simulator takes the killed process's last frame at line speed; a real
            // board is done with it before anyone can start the program again.
            ASSERT_EQ(sim.ask("idle"), "idle");
            const auto again = test::runCli({"write", path("t.tbl"), "--port", sim.device()});
            EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
            ASSERT_EQ(sim.stop(), 0);
            EXPECT_EQ(readFile(path("eeprom.bin")).left(912), table);
            writeFile(path("eeprom.bin"), pagerImage);
        }
    }
}

}  // namespace
}  // namespace tevra
