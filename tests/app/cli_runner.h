#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

namespace tevra::test {

struct CliResult {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

// Runs the built tevra-cli with `args` and waits for it (at most `timeoutMs`).
CliResult runCli(const QStringList& args, int timeoutMs = 60000,
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

}  // namespace tevra::test
