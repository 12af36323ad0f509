/*
 * Starts tevra-cli for the tests and collects its status and output. runCli goes through
 * ChildProcess with Qt arguments and environment. runCliBytes forks and execs with raw byte
 * arguments and captures stdout and stderr in temporary files. Both give the child an
 * XDG_DATA_HOME in one temporary folder shared by the whole test process, unless the caller's
 * environment set its own. tableBytes builds tables that differ by seed.
 */
#include "app/cli_runner.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "support/child_process.h"
#include "support/tree_path.h"
#include "table/factory.h"

namespace tevra::test {

QString cliPath() {
    // A non-empty TEVRA_CLI_UNDER_TEST wins over the built program.
    const QString other = qEnvironmentVariable("TEVRA_CLI_UNDER_TEST");
    return other.isEmpty() ? tevra::testing::treeFile(TEVRA_CLI_PATH) : other;
}

namespace {

// The user's data folder of every tevra-cli a test starts, unless the test sets its own: what
// the commands record in the history stays in a scratch folder of this test process.
const QString& scratchDataHome() {
    // Made on the first call and kept until the test process ends, so every run shares one folder.
    static const QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

}  // namespace

CliResult runCli(const QStringList& args, int timeoutMs, const QProcessEnvironment& env) {
    ChildProcess p;
    QProcessEnvironment e = env;
    // Equal values, both unset included, mean the caller did not choose a folder, so the scratch
    // one is used.
    if (e.value("XDG_DATA_HOME") == qEnvironmentVariable("XDG_DATA_HOME")) {
        e.insert("XDG_DATA_HOME", scratchDataHome());
    }
    p.setProcessEnvironment(e);
    p.start(cliPath(), args);
    CliResult r;
    if (!p.waitForStarted(10000)) return r;
    // On timeout the child is killed and reaped, crashed is set, exitCode stays -1 and any output
    // is dropped.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.crashed = true;
        return r;
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

namespace {

QByteArray readAllOf(std::FILE* f) {
    QByteArray out;
    // The child wrote through a duplicate of this descriptor, which moved the shared offset to the
    // end, so reading starts again from the start.
    std::rewind(f);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        out.append(buf, static_cast<qsizetype>(n));
    std::fclose(f);
    return out;
}

}  // namespace

CliResult runCliBytes(const std::vector<std::string>& args, int timeoutMs) {
    CliResult r;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::vector<char*> argv;
    std::string program = QFile::encodeName(cliPath()).toStdString();
    argv.push_back(program.data());
    // argv points into these copies and program, so they must live until execv; execv needs
    // non-const char pointers.
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const QByteArray dataHome = QFile::encodeName(scratchDataHome());
    // The child redirects its output to the temp files and execs; 127 marks an exec that failed.
    const pid_t pid = ::fork();
    if (pid == 0) {
        dieWithParent(parent);
        ::setenv("XDG_DATA_HOME", dataHome.constData(), 1);
        ::dup2(::fileno(out), STDOUT_FILENO);
        ::dup2(::fileno(err), STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls every 10 ms; past the deadline it sends SIGKILL and waits so that the child is reaped.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            r.crashed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A death by signal also counts as crashed, and its exitCode is -1.
    r.crashed = r.crashed || !WIFEXITED(status);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readAllOf(out);
    r.err = readAllOf(err);
    return r;
}

QByteArray tableBytes(int seed, std::size_t step) {
    PagerTable t = factoryImage();
    // With seed 5 and step 3, byte 256 becomes 256^5=261, stored as 5, and byte 259 becomes 262,
    // stored as 6; bytes below 256 keep the factory values.
    for (std::size_t i = 256; i < t.size(); i += step) t[i] = static_cast<std::uint8_t>(i ^ seed);
    return QByteArray(reinterpret_cast<const char*>(t.data()), static_cast<int>(t.size()));
}

}  // namespace tevra::test
