#pragma once

#include <QCommandLineParser>
#include <QStringList>

namespace tevra::cli {

// Each command gets its own arguments (the command name first) and returns the exit status.
// Errors go to stderr as one line; results go to stdout.
int runFactory(const QStringList& args);
int runDump(const QStringList& args);
int runEdit(const QStringList& args);
int runPorts(const QStringList& args);
int runRead(const QStringList& args);
int runWrite(const QStringList& args);
int runVerify(const QStringList& args);

// Prints "tevra-cli: <message>" on stderr and returns 1.
int fail(const QString& message);

// Parses `args` (command name first) with `parser`, which holds the command's options, and
// takes its one positional FILE. False when the command ends here (an error was printed,
// or the help); `status` then holds the exit status.
bool parseFileCommand(QCommandLineParser& parser, const QStringList& args, QString* file,
                      int* status);

}  // namespace tevra::cli
