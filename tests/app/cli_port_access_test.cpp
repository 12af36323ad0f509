/*
 * Runs tevra-cli as the user nobody, with no supplementary group, against a pseudo-terminal that
 * root has given three different owners and modes, and checks each refusal. The search
 * (TEVRA_SERIAL_PORTS), a named --port and the ports list must each end with status 4, name the
 * port, and give either the dialout hint or the root-only reason. Each must also leave no output
 * file behind. The test needs root, to chown the terminal, and setpriv, to drop privileges;
 * without either it is skipped.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/cli_runner.h"
#include "support/child_process.h"

namespace tevra {
namespace {

// A device of root's own group: joining a group would not help.
constexpr const char* kRootOnly = "cannot open: Permission denied (only root may open it)";
// Expected only when the device's group is dialout and that group may read and write it; a group
// of root gets kRootOnly instead.
constexpr const char* kJoinDialout =
    "cannot open: Permission denied (add yourself to the dialout group: sudo usermod -aG dialout "
    "$USER, then log in again)";

// exitCode stays -1 when the child does not start, does not finish within 60 s or ends by a
// signal; out and err are then empty for the first two.
struct NobodyRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// tevra-cli as the unprivileged user nobody, without any supplementary group.
NobodyRun runAsNobody(const QStringList& args, const QProcessEnvironment& env) {
    tevra::test::ChildProcess p;
    p.setProcessEnvironment(env);
    // setpriv sets the real and effective ids to 65534 and empties the group list before it runs
    // cliPath(), so none of root's groups carry over to tevra-cli.
    p.start(
        "setpriv",
        QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", test::cliPath()} + args);
    NobodyRun r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// A real port an ordinary user may not open: the search, a named port and the port list each
// say which port and why, with the way out: the group to join where the device's group may use
// it, else who may open it. Only the cause: the board behind the port was never asked.
TEST(CliPortAccess, AUserWhoMayNotOpenThePortIsToldWhyAndHow) {
    // Only root may chown the terminal to another owner and group.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a port another user may not open";
    if (QStandardPaths::findExecutable("setpriv").isEmpty()) GTEST_SKIP() << "no setpriv";
    // A system without the dialout group runs only the two root rows; the third is dropped in the
    // loop below.
    const group* dialout = ::getgrnam("dialout");
    const struct {
        const char* name;
        gid_t group;
        mode_t mode;
        const char* reason;
    } devices[] = {
        {"root only", 0, 0600, kRootOnly},
        {"root and its group", 0, 0660, kRootOnly},
        {"group dialout", dialout != nullptr ? dialout->gr_gid : 0, 0660, kJoinDialout},
    };
    for (const auto& d : devices) {
        SCOPED_TRACE(d.name);
        if (d.reason == kJoinDialout && dialout == nullptr) continue;
        // Each row gets a fresh master; grantpt and unlockpt must succeed before its slave, the
        // path from ptsname, can be opened by anyone.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const QString port = QString::fromLocal8Bit(::ptsname(master));
        // nobody is neither the owner nor in group d.group, so with mode 0600 or 0660 its open
        // fails with Permission denied.
        ASSERT_EQ(::chown(::ptsname(master), 0, d.group), 0);
        ASSERT_EQ(::chmod(::ptsname(master), d.mode), 0);
        QTemporaryDir dir;
        // A folder anybody may write, so that if r.tbl were missing afterwards the cause could
        // only be the refused port.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        const QString out = dir.filePath("r.tbl");

        // env lets the search find the port; bare drops the list, so the named-port case reaches
        // it only through --port.
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("TEVRA_SERIAL_PORTS", port);
        auto bare = QProcessEnvironment::systemEnvironment();
        bare.remove("TEVRA_SERIAL_PORTS");
        // The search reports the port with its number in parentheses, e.g. "/dev/pts/5 (port 1):
        // ...".
        const QString listed = QRegularExpression::escape(port) + R"( \(port \d+\): )" +
                               QRegularExpression::escape(d.reason);
        const struct {
            const char* name;
            QStringList args;
            QProcessEnvironment env;
            QString errLine;  // a line of stderr, as a pattern
        } cases[] = {
            {"search", {"read", out}, env, "^tevra-cli: " + listed + "$"},
            {"named port",
             {"read", out, "--port", port},
             bare,
             "^tevra-cli: " + QRegularExpression::escape(port + ": " + d.reason) + "$"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const NobodyRun r = runAsNobody(c.args, c.env);
            // Status 4 for a port that cannot be opened, the same as when no board answers in the
            // parallel-port tests.
            EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
            EXPECT_TRUE(QRegularExpression(c.errLine, QRegularExpression::MultilineOption)
                            .match(r.err)
                            .hasMatch())
                << r.err.toStdString();
            // The message about a silent board must not appear, because the board was never asked.
            EXPECT_FALSE(r.err.contains("The Programmed Board is not responding!"))
                << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(out));
        }

        const NobodyRun ports = runAsNobody({"ports"}, env);
        EXPECT_EQ(ports.exitCode, 4) << ports.err.toStdString();
        // A ports row is a number, the port and the reason, separated by any amount of whitespace.
        const QRegularExpression row("^\\s*\\d+\\s+" + QRegularExpression::escape(port) + "\\s+" +
                                         QRegularExpression::escape(d.reason) + "$",
                                     QRegularExpression::MultilineOption);
        EXPECT_TRUE(row.match(ports.out).hasMatch()) << ports.out.toStdString();
        ::close(master);
    }
}

}  // namespace
}  // namespace tevra
