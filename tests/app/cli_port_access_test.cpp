#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/child_process.h"

namespace tevra {
namespace {

constexpr const char* kDenied =
    "cannot open: Permission denied (add yourself to the dialout group: sudo usermod -aG dialout "
    "$USER, then log in again)";

struct NobodyRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// tevra-cli as the unprivileged user nobody, without any supplementary group.
NobodyRun runAsNobody(const QStringList& args, const QProcessEnvironment& env) {
    tevra::test::ChildProcess p;
    p.setProcessEnvironment(env);
    p.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups",
                                   QStringLiteral(TEVRA_CLI_PATH)} +
                           args);
    NobodyRun r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// A real port that only root may open, and an ordinary user who tries it: the search, a named
// port and the port list each say which port and why, with the way out.
TEST(CliPortAccess, AUserWhoMayNotOpenThePortIsToldWhyAndHow) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a port another user may not open";
    if (QStandardPaths::findExecutable("setpriv").isEmpty()) GTEST_SKIP() << "no setpriv";
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString port = QString::fromLocal8Bit(::ptsname(master));
    ASSERT_EQ(::chown(::ptsname(master), 0, 0), 0);
    ASSERT_EQ(::chmod(::ptsname(master), 0600), 0);
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString out = dir.filePath("r.tbl");

    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("TEVRA_SERIAL_PORTS", port);
    auto bare = QProcessEnvironment::systemEnvironment();
    bare.remove("TEVRA_SERIAL_PORTS");
    const QString listed = QRegularExpression::escape(port) + R"( \(port \d+\): )" +
                           QRegularExpression::escape(kDenied);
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
         "^tevra-cli: " + QRegularExpression::escape(port + ": " + kDenied) + "$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NobodyRun r = runAsNobody(c.args, c.env);
        EXPECT_EQ(r.exitCode, 4) << r.err.toStdString();
        EXPECT_TRUE(QRegularExpression(c.errLine, QRegularExpression::MultilineOption)
                        .match(r.err)
                        .hasMatch())
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("The Programmed Board is not responding!"));
        EXPECT_FALSE(QFile::exists(out));
    }

    const NobodyRun ports = runAsNobody({"ports"}, env);
    EXPECT_EQ(ports.exitCode, 4) << ports.err.toStdString();
    const QRegularExpression row("^\\s*\\d+\\s+" + QRegularExpression::escape(port) + "\\s+" +
                                     QRegularExpression::escape(kDenied) + "$",
                                 QRegularExpression::MultilineOption);
    EXPECT_TRUE(row.match(ports.out).hasMatch()) << ports.out.toStdString();
    ::close(master);
}

}  // namespace
}  // namespace tevra
