#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>
#include <vector>

namespace tevra::test {

struct CliResult {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

// The tevra-cli under test: the one built with the tests, or the program that the variable
// TEVRA_CLI_UNDER_TEST names (to watch a test fail against an older build).
QString cliPath();

// Runs the built tevra-cli with `args` and waits for it (at most `timeoutMs`).
CliResult runCli(const QStringList& args, int timeoutMs = 60000,
                 const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// The same with arguments as raw bytes, for file names that are not UTF-8 (QProcess would
// change them on the way).
CliResult runCliBytes(const std::vector<std::string>& args, int timeoutMs = 60000);

// The factory image with every `step`-th byte from address 256 on taken from `seed`, so that
// tables of different seeds differ all over the writable part.
QByteArray tableBytes(int seed, std::size_t step);

}  // namespace tevra::test
