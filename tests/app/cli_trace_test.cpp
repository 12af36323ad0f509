/*
 * Runs the command-line tool against a simulated board with --trace and reads the log back. Each
 * line that is not empty and does not start with '#' must match a millisecond timestamp, the port,
 * a direction and a payload. The four password bytes may appear only masked. A second test gives
 * trace paths that cannot be written and expects exit code 2, a prefixed message on stderr,
 * nothing on stdout and no table file from the read.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "app/cli_runner.h"
#include "integration/board_sim_process.h"
#include "support/scratch_fixture.h"
#include "table/factory.h"

namespace tevra {
namespace {

using test::BoardSimProcess;
using test::runCli;

// The pager password 1973: its digits sit at table bytes 879 down to 876.
QByteArray tableWithPassword() {
    PagerTable t = factoryImage();
    const std::uint8_t digits[] = {1, 9, 7, 3};
    // Digit d lands at 879 - d, so bytes 876 to 879 end up 3, 7, 9, 1, the order the trace check
    // below looks for.
    for (int d = 0; d < 4; ++d) t[static_cast<std::size_t>(879 - d)] = digits[d];
    return QByteArray(reinterpret_cast<const char*>(t.data()), static_cast<int>(t.size()));
}

QStringList traceLines(const QString& path) {
    QFile f(path);
    // A log that cannot be opened gives no lines, so the count of sent frames stays 0 and the test
    // fails instead of passing on nothing.
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    for (const QByteArray& l : f.readAll().split('\n')) {
        if (!l.isEmpty() && !l.startsWith('#')) lines << QString::fromLatin1(l);
    }
    return lines;
}

using CliTrace = test::ScratchDirTest;

// A write (with its verify) and a read with --trace: both directions, each line with its
// time to the millisecond and the port, and the password nowhere in the clear.
TEST_F(CliTrace, WriteAndReadAreTracedWithoutThePassword) {
    BoardSimProcess sim;
    ASSERT_FALSE(sim.device().isEmpty());
    QFile t(path("t.tbl"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(tableWithPassword());
    t.close();
    // The device is escaped so that the characters of its path are not read as regex syntax; group
    // 1 is the direction and group 2 the payload.
    const QRegularExpression line("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  " +
                                  QRegularExpression::escape(sim.device()) + "  (TX|RX|--)  (.*)$");
    const struct {
        QStringList args;
        const char* log;
    } runs[] = {
        {{"write", path("t.tbl"), "--port", sim.device(), "--trace", path("w.log")}, "w.log"},
        {{"read", path("r.tbl"), "--trace", path("r.log"), "--port", sim.device()}, "r.log"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.log);
        const auto r = runCli(run.args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        int sent = 0;
        int receivedHidden = 0;
        const QStringList lines = traceLines(path(run.log));
        for (const QString& l : lines) {
            const auto m = line.match(l);
            ASSERT_TRUE(m.hasMatch()) << l.toStdString();
            if (m.captured(1) == "TX") ++sent;
            if (m.captured(1) == "RX" && m.captured(2).contains("** ** ** **")) ++receivedHidden;
            // 876..879 hold 3 7 9 1, in one frame whichever way it travels.
            EXPECT_FALSE(m.captured(2).contains("03 07 09 01")) << l.toStdString();
        }
        EXPECT_GT(sent, 0);
        EXPECT_EQ(receivedHidden, 1);  // the reply of the read block that holds them
    }
    const QStringList written = traceLines(path("w.log"));
    // The write run must also send the masked group in exactly one TX line, so outgoing data is
    // masked as well as the read reply.
    EXPECT_EQ(written.filter(QRegularExpression("  TX  .*\\*\\* \\*\\* \\*\\* \\*\\*")).size(), 1);
    QFile back(path("r.tbl"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // The read-back table holds the real digits, so masking touches only the trace.
    EXPECT_EQ(back.readAll(), tableWithPassword());
}

TEST_F(CliTrace, ATraceFileThatCannotBeWrittenIsAUsageError) {
    QFile t(path("t.tbl"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(tableWithPassword());
    t.close();
    for (const QStringList& args :
         {QStringList{"ports", "--trace", folder()},
          QStringList{"verify", path("t.tbl"), "--trace", path("no/such/dir/t.log")},
          QStringList{"read", path("r.tbl"), "--trace", ""}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("tevra-cli: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("trace")) << r.err.toStdString();
        EXPECT_EQ(r.out, "");
    }
    // The read run never creates its output table, so the trace path is refused before any
    // transfer starts.
    EXPECT_FALSE(QFile::exists(path("r.tbl")));
}

}  // namespace
}  // namespace tevra
