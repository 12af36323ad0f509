// --version and the window program's --help, run as a script would: no display, no Qt
// platform, so a program that built its window first would fail here.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "support/child_process.h"
#include "support/tree_path.h"

namespace {

struct ProgramCase {
    const char* path;
    const char* name;
};

// Order matters: the tests below pick entries 0, 1 and 4 as window programs, 0 and 4 for the
// display check, and 0 and 1 for the trace check.
const ProgramCase kPrograms[] = {
    {TEVRA_PROGRAMMER_PATH, "tevra-programmer"},
    {TEVRA_PROGRAMMER_LPT_PATH, "tevra-programmer-lpt"},
    {TEVRA_CLI_PATH, "tevra-cli"},
    {TEVRA_BOARD_SIM_PATH, "tevra-board-sim"},
    {TEVRA_STATION_PATH, "tevra-station"},
};

struct ProgramRun {
    // Stays -1 when the child times out or exits abnormally, so neither case passes as a clean
    // exit.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ProgramRun runWithoutDisplay(const QString& program, const QStringList& args,
                             const QString& trace = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing the inherited TEVRA_TRACE first means only the argument decides it: a null string
    // leaves it unset, while an empty but non-null string sets it to empty.
    env.remove("TEVRA_TRACE");
    if (!trace.isNull()) env.insert("TEVRA_TRACE", trace);
    // With these cleared the child has no display and no forced Qt platform, as when it is run
    // from a script.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    tevra::test::ChildProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProgramRun r;
    // After 30 seconds the child is killed and reaped, and the run comes back with exit code -1
    // and no output.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

TEST(ProgramVersion, EveryProgramPrintsItsNameAndTheProjectVersion) {
    // The expected version must be three dot-separated numbers before any program's output is
    // compared with it.
    ASSERT_TRUE(QRegularExpression(R"(^\d+\.\d+\.\d+$)").match(TEVRA_EXPECTED_VERSION).hasMatch());
    for (const auto& c : kPrograms) {
        const ProgramRun r = runWithoutDisplay(tevra::testing::treeFile(c.path), {"--version"});
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_EQ(r.out.toStdString(), std::string(c.name) + " " + TEVRA_EXPECTED_VERSION + "\n")
            << c.name;
        EXPECT_EQ(r.err.toStdString(), "") << c.name;
    }
}

TEST(ProgramVersion, WindowProgramsAnswerHelpWithoutADisplay) {
    for (const auto& c : {kPrograms[0], kPrograms[1], kPrograms[4]}) {
        const ProgramRun r = runWithoutDisplay(tevra::testing::treeFile(c.path), {"--help"});
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_TRUE(r.out.startsWith(QByteArray("Usage: ") + c.name + " ")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("--version")) << c.name;
        EXPECT_EQ(r.err.toStdString(), "") << c.name;
    }
    // Anything else still needs the display, and says so instead of crashing.
    for (const auto& c : {kPrograms[0], kPrograms[4]}) {
        const ProgramRun r = runWithoutDisplay(tevra::testing::treeFile(c.path), {});
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_TRUE(r.err.contains("no display")) << r.err.toStdString();
    }
}

// A trace asked for that cannot be written stops the window programs before any window, as a
// usage error.
TEST(ProgramVersion, WindowProgramsRefuseATraceFileTheyCannotWrite) {
    for (const auto& c : {kPrograms[0], kPrograms[1]}) {
        // Both a path under a directory that does not exist and an empty path must give exit 2 and
        // a message prefixed with the program name.
        for (const QString& trace : {QString("/nonexistent-dir/t.log"), QString("")}) {
            const ProgramRun r = runWithoutDisplay(tevra::testing::treeFile(c.path), {}, trace);
            EXPECT_EQ(r.exitCode, 2) << c.name;
            EXPECT_TRUE(r.err.startsWith(QByteArray(c.name) + ": cannot write the trace file"))
                << r.err.toStdString();
        }
    }
}

}  // namespace
