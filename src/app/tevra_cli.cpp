// Command-line companion of the programmer: the same rules as the window, for scripts.
#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

#include "app/cli_commands.h"
#include "keys/shown_input.h"
#include "tevra_version.h"

namespace {

// One entry of the command table. It holds the word matched against the first argument, its usage
// text, and the handler. The handler gets the arguments from the command name on and returns the
// exit status.
struct Command {
    const char* name;
    const char* usage;
    std::function<int(const QStringList&)> run;
};

// The order here is the order of the usage text and of --commands. The continuation lines of each
// usage are pre-indented to sit under the description column.
const Command kCommands[] = {
    {"factory", "factory FILE            write the factory table to FILE", tevra::cli::runFactory},
    {"dump",
     "dump FILE               print the settings of the table in FILE, one 'key: value'\n"
     "                          per line, and its bytes",
     tevra::cli::runDump},
    {"edit",
     "edit FILE [-o OUT] [--from DUMP|-] KEY=VALUE...\n"
     "                          set settings by the keys dump prints, with the window's rules\n"
     "                          ('tevra-cli edit --help' lists the keys)",
     tevra::cli::runEdit},
    {"ports",
     "ports [--trace LOG]     list the serial and parallel ports and whether a board answers\n"
     "                          on each, or why a port cannot be opened",
     tevra::cli::runPorts},
    {"read",
     "read FILE [--port N|DEV | --lpt [DEV]] [--trace LOG]\n"
     "                          read the pager on the board into FILE",
     tevra::cli::runRead},
    {"write",
     "write FILE [--port N|DEV | --lpt [DEV]] [--backup BACKUP]\n"
     "           [--trace LOG]\n"
     "                          write FILE into the pager on the board, then verify it;\n"
     "                          with --backup, first read the pager into BACKUP",
     tevra::cli::runWrite},
    {"verify",
     "verify FILE [--port N|DEV | --lpt [DEV]] [--trace LOG]\n"
     "                          compare the pager with FILE",
     tevra::cli::runVerify},
    {"history",
     "history [--capcode N] [--since T] [--until T] [--operation OP] [--failed]\n"
     "        [--limit N] [--format text|csv|json]\n"
     "                          list the events of the pager history, newest first\n"
     "  history show ID [--show-password]\n"
     "                          one event, its table and what changed since the pager's\n"
     "                          previous event\n"
     "  history restore ID OUT  save the table of event ID into OUT\n"
     "  history init [--history FILE|URL]\n"
     "                          create the history or bring it up to date",
     tevra::cli::runHistory},
    {"diff",
     "diff A B [--show-password]\n"
     "                          every setting that differs between two tables (table files\n"
     "                          or @ID history events); exit status 3 when they differ",
     tevra::cli::runDiff},
    {"job",
     "job check|run|status|report JOB [OPTIONS]\n"
     "                          a depot order: a template and a manifest (or an increment\n"
     "                          rule), checked whole, written pager by pager with its\n"
     "                          progress in the history, reported as CSV, PDF and labels\n"
     "                          ('tevra-cli job --help' describes it)",
     tevra::cli::runJob},
};

// Goes to stdout when help is asked for and to stderr after a usage error. That way requested help
// can be piped, while the error case does not mix into a script's output.
void printUsage(std::FILE* to) {
    std::fprintf(to, "Usage: tevra-cli COMMAND [ARGS...]\n\nCommands:\n");
    for (const auto& c : kCommands) std::fprintf(to, "  %s\n", c.usage);
    // The final %s appends kConventionHelp after the shared notes on tracing, history and board
    // timings.
    std::fprintf(to,
                 "\n--trace LOG writes every frame sent to the board and received from it to LOG,\n"
                 "for support; the pager password's digits show as **.\n"
                 "\nread, write and verify record each operation in the pager history, one\n"
                 "file for every program of the user: $XDG_DATA_HOME/tevra/history.sqlite\n"
                 "(~/.local/share/tevra/history.sqlite), or the file TEVRA_HISTORY names;\n"
                 "TEVRA_HISTORY=off records nothing. --history FILE|off overrides it, for\n"
                 "these commands and for history and diff. TEVRA_STATION names the station\n"
                 "in the events (the host name otherwise). A PostgreSQL server's URL\n"
                 "(postgresql://user@host:port/dbname, the password in ~/.pgpass or typed\n"
                 "when asked) keeps the history of several stations on one server; 'tevra-cli\n"
                 "history init' creates or upgrades it.\n"
                 "\nTEVRA_BOARD_TIMINGS changes the USB board's waits (milliseconds), for a\n"
                 "virtual board that needs no pauses: 'read_pause=0,ack_timeout=500'; the keys\n"
                 "are ack_timeout, read_timeout, read_pause, init_wait and search_wait (each\n"
                 "0..60000). A wrong value is a usage error.\n"
                 "\nRun 'tevra-cli COMMAND --help' for the options of one command,\n"
                 "'tevra-cli --version' for the program's version, 'tevra-cli --commands' for\n"
                 "the command names alone, one a line.\n\n%s",
                 tevra::cli::kConventionHelp);
}

// What a command produced must have reached stdout: a closed pipe or a full disk there fails
// the command rather than passing for success.
int checkOutput(int status) {
    // errno is cleared so that a value left by an unrelated earlier call is not reported as the
    // reason for this failure.
    errno = 0;
    // fflush sends out what is still buffered, and ferror catches a write that already failed
    // before this call. Both must be clean for the command's own status to pass through.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    // An earlier write that failed leaves only its flag, not its reason.
    const int err = errno != 0 ? errno : EIO;
    tevra::cli::fail(
        QString("cannot write the output: %1").arg(QString::fromLocal8Bit(std::strerror(err))));
    // A command that already failed keeps its own status, and only success is turned into
    // kExitFailed. Example: dump into a closed pipe returns kExitFailed instead of kExitSuccess,
    // and a diff that returned 3 still returns 3.
    return status == tevra::cli::kExitSuccess ? tevra::cli::kExitFailed : status;
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away (| head) or a file that may not grow must not end the program
    // half-way through a transfer or a save: the writes fail instead, and are reported.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // Taken from argv, not QCoreApplication::arguments(), which changes a file name that is
    // not UTF-8.
    QStringList args;
    // argv[0] is kept, so args lines up with argv: args.at(1) is the command word.
    for (int i = 0; i < argc; ++i) args << tevra::cli::argFromBytes(argv[i]);
    // The converted args are passed along with argc and argv. The application object lives in the
    // unique_ptr until main returns.
    const std::unique_ptr<QCoreApplication> app = tevra::cli::makeApplication(argc, argv, args);
    QCoreApplication::setApplicationName("tevra-cli");
    tevra::cli::installPasswordPrompt();
    // A call with no command is a usage error, so the usage goes to stderr with kExitUsage.
    if (args.size() < 2) {
        printUsage(stderr);
        return tevra::cli::kExitUsage;
    }
    const QString& command = args.at(1);
    // Three spellings ask for help. The usage goes to stdout with success, unlike the error path.
    if (command == "--help" || command == "-h" || command == "help") {
        printUsage(stdout);
        return tevra::cli::kExitSuccess;
    }
    // The one list of commands: the man page and the package check take theirs from here.
    if (command == "--commands") {
        for (const auto& c : kCommands) std::printf("%s\n", c.name);
        // Of the options handled here, only the name list goes through checkOutput, so a failed
        // write of it changes the status. --version and the help text return directly.
        return checkOutput(tevra::cli::kExitSuccess);
    }
    if (command == "--version") {
        std::printf("tevra-cli %s\n", TEVRA_VERSION);
        return tevra::cli::kExitSuccess;
    }
    // The match is exact and case-sensitive against each name, and the first equal entry runs.
    for (const auto& c : kCommands) {
        // The handler gets args.mid(1), so its first element is the command word itself. Its
        // status is then checked against stdout errors.
        if (command == QLatin1String(c.name)) return checkOutput(c.run(args.mid(1)));
    }
    // The unknown word is passed through keys::shownInput as its raw bytes before it is turned
    // back into a QString for the message. The usage follows on stderr.
    tevra::cli::fail(tevra::cli::argFromBytes(
        "unknown command '" + tevra::keys::shownInput(tevra::cli::bytesFromArg(command)) + "'"));
    printUsage(stderr);
    return tevra::cli::kExitUsage;
}
