#pragma once

#include <QCommandLineParser>
#include <QStringList>

#include <filesystem>
#include <string>
#include <string_view>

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

// How a command that saves FILE treats it, for the help texts.
inline constexpr const char* kSaveHelp =
    "Saving replaces only a regular file the user may write (a symlink is followed to the\n"
    "file it names) and keeps its mode and owner; a new file is created with mode 0600.";

// Prints "tevra-cli: <message>" on stderr and returns 1.
int fail(const QString& message);

// Arguments keep the bytes the system gave: a byte that is no part of UTF-8 travels through
// QString as a lone surrogate U+DC80..U+DCFF and comes back as the same byte, so a file name
// that is not UTF-8 still names the same file.
QString argFromBytes(std::string_view bytes);
std::string bytesFromArg(const QString& arg);
inline std::filesystem::path pathArg(const QString& arg) {
    return bytesFromArg(arg);
}

// Parses `args` (command name first) with `parser`, which holds the command's options, and
// takes its one positional FILE. False when the command ends here (an error was printed,
// or the help); `status` then holds the exit status.
bool parseFileCommand(QCommandLineParser& parser, const QStringList& args, QString* file,
                      int* status);

}  // namespace tevra::cli
