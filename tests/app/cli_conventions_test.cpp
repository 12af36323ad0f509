// Every command keeps one convention: results on stdout, messages and progress on stderr, and
// one exit status per kind of outcome.
#include <gtest/gtest.h>

#include <QFile>

#include <memory>

#include "app/cli_runner.h"
#include "integration/board_sim_process.h"
#include "support/qt_test_support.h"
#include "support/scratch_fixture.h"
#include "table/factory.h"

namespace tevra {
namespace {

using test::BoardSimProcess;
using test::runCli;

using test::bytesOf;

// Whether a case expects stdout to be empty or to hold a result.
enum class Out { Empty, Result };

using CliConventions = test::ScratchDirTest;

TEST_F(CliConventions, EveryCommandKeepsTheStreamsAndExitStatuses) {
    PagerTable table = factoryImage();
    // The two tables differ only in byte 300 (0x41 against 0x42), which is what makes verify of
    // other.tbl report a difference.
    table[300] = 0x41;
    writeFile(path("t.tbl"), bytesOf(table));
    table[300] = 0x42;
    writeFile(path("other.tbl"), bytesOf(table));

    // The board answers through a link at path "board". The silent simulator is started with
    // --no-reply for the cases whose port gets no answer.
    BoardSimProcess board({"--link", path("board")});
    BoardSimProcess silent({"--no-reply", "5R"});
    ASSERT_FALSE(board.device().isEmpty());
    ASSERT_FALSE(silent.device().isEmpty());
    // Commands given no --port find the board through TEVRA_SERIAL_PORTS. The parallel-port list
    // names a path the test never creates.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("TEVRA_SERIAL_PORTS", path("board"));
    env.insert("TEVRA_PARALLEL_PORTS", path("no-parport"));

    const QString b = path("board");
    const QString s = silent.device();
    const struct {
        const char* outcome;
        QStringList args;
        int status;
        Out out;
        const char* errContains;  // "" for an empty stderr
    } cases[] = {
        {"usage", {"factory"}, 2, Out::Empty, "tevra-cli: factory: expected one FILE"},
        {"usage", {"dump", path("t.tbl"), "x"}, 2, Out::Empty, "expected one FILE"},
        {"usage", {"edit", path("t.tbl")}, 2, Out::Empty, "expected FILE and at least one"},
        {"usage", {"edit", path("t.tbl"), "colour=red"}, 2, Out::Empty, "unknown key"},
        {"usage", {"ports", "--bogus"}, 2, Out::Empty, "Unknown option 'bogus'"},
        {"usage", {"read", "--help-all", path("r.tbl")}, 2, Out::Empty, "Unknown option"},
        {"usage", {"write"}, 2, Out::Empty, "expected one FILE"},
        {"usage", {"verify", path("t.tbl"), "--lpt", "--port", b}, 2, Out::Empty, "together"},
        {"usage", {"frobnicate"}, 2, Out::Empty, "unknown command"},
        {"missing file", {"dump", path("none.tbl")}, 1, Out::Empty, "cannot read"},
        {"missing file", {"edit", path("none.tbl"), "contrast=3"}, 1, Out::Empty, "cannot read"},
        {"missing file", {"write", path("none.tbl"), "--port", b}, 1, Out::Empty, "cannot read"},
        {"missing file", {"verify", path("none.tbl")}, 1, Out::Empty, "cannot read"},
        {"missing file", {"read", path("no/dir/r.tbl")}, 1, Out::Empty, "cannot write"},
        {"no board", {"read", path("r.tbl"), "--port", s}, 4, Out::Empty, "not responding"},
        {"no board", {"write", path("t.tbl"), "--port", s}, 4, Out::Empty, "not responding"},
        {"no board", {"verify", path("t.tbl"), "--port", s}, 4, Out::Empty, "not responding"},
        {"no board", {"read", path("r.tbl"), "--port", path("none")}, 4, Out::Empty, "no such"},
        {"success", {"factory", path("f.tbl")}, 0, Out::Empty, ""},
        {"success", {"dump", path("t.tbl")}, 0, Out::Result, ""},
        {"success", {"edit", path("f.tbl"), "contrast=3"}, 0, Out::Empty, ""},
        {"success", {"ports"}, 0, Out::Result, ""},
        {"success", {"write", path("t.tbl")}, 0, Out::Empty, "Verify Success!"},
        {"success", {"verify", path("t.tbl"), "--port", b}, 0, Out::Empty, "Verify Success!"},
        {"success", {"read", path("r.tbl")}, 0, Out::Empty, "Read success!"},
        {"differs", {"verify", path("other.tbl")}, 3, Out::Result, "Verify Error!"},
        {"success", {"--help"}, 0, Out::Result, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.outcome) + ": " + c.args.join(' ').toStdString());
        // Each case gets 60 seconds.
        const auto r = runCli(c.args, 60000, env);
        // A crash fails the case even when the exit status happens to match.
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, c.status) << r.err.toStdString();
        EXPECT_EQ(r.out.isEmpty(), c.out == Out::Empty) << r.out.toStdString();
        // An empty errContains means stderr must be wholly empty, not merely free of some message.
        if (*c.errContains == '\0') {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_TRUE(r.err.contains(c.errContains)) << r.err.toStdString();
            // A message must appear on stderr only and never be copied to stdout.
            EXPECT_FALSE(r.out.contains(c.errContains)) << r.out.toStdString();
        }
        // The tevra-cli: prefix that messages carry must never reach stdout, even in cases that
        // print a result.
        EXPECT_FALSE(r.out.contains("tevra-cli:")) << r.out.toStdString();
    }
}

// Each command's help names the command in its usage line and offers none of Qt's options.
TEST_F(CliConventions, CommandHelpNamesTheCommandAndNoQtOptions) {
    const struct {
        const char* verb;
        const char* usage;
    } cases[] = {
        {"factory", "Usage: tevra-cli factory [options] FILE\n"},
        {"dump", "Usage: tevra-cli dump [options] FILE\n"},
        {"edit", "Usage: tevra-cli edit [options] FILE KEY=VALUE...\n"},
        {"ports", "Usage: tevra-cli ports [options]\n"},
        {"read", "Usage: tevra-cli read [options] FILE\n"},
        {"write", "Usage: tevra-cli write [options] FILE\n"},
        {"verify", "Usage: tevra-cli verify [options] FILE\n"},
    };
    // Each command's --help is a success: exit 0, nothing on stderr, and stdout starting with that
    // command's own usage line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb);
        const auto r = runCli({c.verb, "--help"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.out.startsWith(c.usage)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("-h, --help")) << r.out.toStdString();
        // Qt's own options, and even the word Qt, must not appear in the help.
        for (const char* qt : {"--help-all", "-platform", "-qmljsdebugger", "Qt"}) {
            EXPECT_FALSE(r.out.contains(qt)) << qt;
        }
    }
}

}  // namespace
}  // namespace tevra
