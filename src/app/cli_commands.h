#pragma once

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "board/board_timings.h"
#include "board/port_kind.h"
#include "files/safe_file.h"
#include "history/history_recorder.h"

namespace tevra::cli {

// Exit statuses, the same for every command.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailed = 1;   // the operation failed
inline constexpr int kExitUsage = 2;    // the command line is wrong; nothing was done
inline constexpr int kExitDiffers = 3;  // verify: the pager differs from FILE
inline constexpr int kExitNoBoard = 4;  // no board answers, or the port cannot be used
// read, write or verify did its work on the pager, but the history could not record it.
inline constexpr int kExitNotRecorded = 5;
// A transfer stopped by a signal exits with 128 + its number, as a shell reports it.
inline constexpr int kExitSignalBase = 128;

// The convention of streams and statuses, for `tevra-cli --help`.
inline constexpr const char* kConventionHelp =
    "Results go to stdout: dump's listing, the port list, verify's account of the\n"
    "differences. Messages, errors and progress go to stderr.\n"
    "\n"
    "A reader that goes away stops nothing (SIGPIPE is ignored); output that stdout\n"
    "cannot take fails the command. Messages show control characters from input as\n"
    "\\xHH.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  the operation failed (also: a trace that could not be written whole)\n"
    "  2  usage error: unknown command, option or key (also in a --from dump), an\n"
    "     option given an empty value, missing or extra arguments; nothing was done\n"
    "  3  verify found a difference between the pager and FILE; diff found a difference\n"
    "  4  no board found, or the port cannot be used\n"
    "  5  read, write or verify succeeded on the pager, but the history could not record it\n"
    "     (one line on stderr says why)\n"
    "  129, 130, 143  read, write, verify or ports stopped by SIGHUP, Ctrl+C (SIGINT)\n"
    "     or SIGTERM: the port is closed, read leaves no file (a read being saved is\n"
    "     saved first); write says whether the pager may hold a partly written table\n"
    "     (writing it again is safe)\n";

// Each command gets its own arguments (the command name first) and returns the exit status.
// Errors go to stderr as one line; results go to stdout.
int runFactory(const QStringList& args);
int runDump(const QStringList& args);
int runEdit(const QStringList& args);
int runPorts(const QStringList& args);
int runRead(const QStringList& args);
int runWrite(const QStringList& args);
int runVerify(const QStringList& args);
int runHistory(const QStringList& args);
// Lets a history server that wants a password ask for it at the terminal, without echo, when
// stdin is one.
void installPasswordPrompt();
int runDiff(const QStringList& args);
int runJob(const QStringList& args);
// The job verbs run, status and report (dispatched by runJob).
int runJobRun(const QStringList& args);
int runJobStatus(const QStringList& args);
int runJobReport(const QStringList& args);
// The station's lane worker (job lane), kept out of the job help.
int runJobLane(const QStringList& args);
// The station's board search (job boards): every board but those of its lanes.
int runJobBoards(const QStringList& args);

// The application object a command needs: `job report` draws PDF files with Qt's GUI half
// (offscreen, no display); every other command has only the core.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv, const QStringList& args);

// How a command that saves FILE treats it, for the help texts.
inline constexpr const char* kSaveHelp =
    "Saving replaces only a regular file the user may write (a symlink is followed to the\n"
    "file it names) and keeps its mode and owner; a new file is created with mode 0600.\n"
    "A save waits up to 10 seconds for another program that is changing the same file.";

// What a command does with the history, which its --history option's help says: it records
// its transfers there, looks at it, or keeps a job's progress there.
enum class HistoryUse : std::uint8_t { Record, Look, Job };
// The one --history option, FILE|URL (and 'off' where recording may be left out).
QCommandLineOption historyOption(HistoryUse use);
// The history a command works on: --history's, else TEVRA_HISTORY's, else the default file.
HistoryLocation historyOf(const QCommandLineParser& p);

// Prints "tevra-cli: <message>" on stderr and returns `status`.
int fail(const QString& message, int status = kExitFailed);
inline int usageError(const QString& message) {
    return fail(message, kExitUsage);
}

// Adds --help to `parser` and parses `args` (command name first). False when the command
// ends here: a usage error was printed, or the help; `status` then holds the exit status.
// The help names the command in its usage line and shows none of Qt's own options.
bool parseCommand(QCommandLineParser& parser, const QStringList& args, int* status);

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

// A usage error when the file `value` of `option` ("--pdf", "FILE") would replace one of
// `kept`, however either is spelt or linked: "<command>: <option> <value> is <what><tail>".
// False then, with `status` set.
bool notKept(const QString& command, const QString& option, const QString& value,
             std::span<const KeptFile> kept, int* status, const QString& tail = {});

// A usage error when one of `options`, each naming a file the command writes, is given more
// than once: the command would write only the last. False then, with `status` set.
bool givenOnce(const QCommandLineParser& p, const QString& command,
               std::initializer_list<const char*> options, int* status);

// What a command that drives a board was told: which board, on which port, the trace, and the
// board's waits (TEVRA_BOARD_TIMINGS).
struct BoardChoice {
    PortKind kind = PortKind::Usb;
    QString port;  // a device path; empty: search
    QString trace;
    BoardTimings timings;
};

// The one parse of a command that drives a board: the command's own options and positional
// arguments, which `declare` adds to a parser (it may be called more than once), and --port
// N|DEVICE, --lpt [DEVICE] (also --lpt=DEVICE) and --trace LOG. `p` holds the parse when it
// succeeds, for the command's own options; a count of positional arguments other than
// `positionals` is the usage error `wrongCount`. False when the command ends here (an error
// was printed, or the help); `status` then holds the exit status.
bool parseBoardCommand(QCommandLineParser& p,
                       const std::function<void(QCommandLineParser&)>& declare,
                       const QStringList& args, qsizetype positionals, const QString& wrongCount,
                       BoardChoice* out, int* status);

}  // namespace tevra::cli
