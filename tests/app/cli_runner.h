#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>
#include <vector>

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

// The same with arguments as raw bytes, for file names that are not UTF-8 (QProcess would
// change them on the way).
CliResult runCliBytes(const std::vector<std::string>& args, int timeoutMs = 60000);

}  // namespace tevra::test
