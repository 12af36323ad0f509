// The command line of the commands that drive a board.
#include "app/cli_board_args.h"

#include <QCommandLineParser>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "app/cli_commands.h"
#include "board/qt_serial_ports.h"
#include "keys/shown_input.h"

namespace tevra::cli {

using keys::shownInput;

// The board's waits from TEVRA_BOARD_TIMINGS; a wrong value is a usage error.
bool timingsFromEnvironment(const QString& command, BoardTimings* timings, int* status) {
    std::string why;
    const auto t = boardTimingsFromEnvironment(&why);
    if (!t) {
        *status = usageError(argFromBytes(command.toStdString() + ": " + BoardTimings::kVariable +
                                          ": " + shownInput(why)));
        return false;
    }
    *timings = *t;
    return true;
}

QCommandLineOption traceOption() {
    return {"trace",
            "write every frame sent to the board and received from it to FILE (created with "
            "mode 0600, or emptied), one line each with the time to the millisecond, the port "
            "and the direction, in hex, for support; the pager password's digits, and the sums "
            "of the frames that carry them, show as **. FILE must be a regular file the user "
            "could write, or a new one, and not the command's FILE or BACKUP, a file of its job, "
            "or the history in use (with its -wal and -shm files); it is opened once "
            "the command's own checks have passed. A trace that could not be written whole "
            "fails the command (status 1)",
            "FILE"};
}

bool TraceFile::notOneOf(const QString& command, std::span<const KeptFile> kept,
                         int* status) const {
    return log_.isEmpty() ||
           notKept(command, "--trace", log_, kept, status, "; the trace would replace it");
}

bool TraceFile::open(int* status) {
    if (log_.isEmpty()) return true;
    std::string why;
    trace_ = FrameTrace::open(bytesFromArg(log_), &why);
    if (trace_) return true;
    *status = usageError(
        QString("cannot write the trace file %1: %2").arg(log_, QString::fromStdString(why)));
    return false;
}

int TraceFile::finish(int status) {
    if (!trace_ || trace_->finish()) return status;
    fail(QString("the trace file %1 is incomplete: %2")
             .arg(log_, QString::fromStdString(trace_->error())));
    return status == kExitSuccess ? kExitFailed : status;
}

namespace {

// Digits only: a port number as `ports` lists it, not a path.
bool isPortNumber(const QString& port) {
    return !port.isEmpty() &&
           std::all_of(port.begin(), port.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

// The device of serial port `number`, as `ports` numbers it: the same list in the same
// order in a fresh process. Empty when there is no such port.
std::string serialDeviceNumbered(const QString& number) {
    bool ok = false;
    const int n = number.toInt(&ok);
    if (!ok) return {};
    for (const SerialPortEntry& e : QtSerialPorts().portList()) {
        if (e.number == n) return e.device;
    }
    return {};
}

// A device path as the system takes it: relative to the current folder, never to /dev/ as
// the serial library would have it.
QString absoluteDevice(const QString& device) {
    std::string path = bytesFromArg(device);
    if (path.empty() || path.front() == '/') return device;
    while (path.rfind("./", 0) == 0) path.erase(0, 2);
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? device : argFromBytes((cwd / path).native());
}

}  // namespace

bool parseBoardCommand(QCommandLineParser& p,
                       const std::function<void(QCommandLineParser&)>& declare,
                       const QStringList& args, qsizetype positionals, const QString& wrongCount,
                       BoardChoice* out, int* status) {
    // --lpt takes its DEVICE as an optional value, which QCommandLineParser has no form for:
    // the arguments are parsed with --lpt as a flag and, when that leaves a positional argument
    // over (or fails, as on --lpt=DEVICE), again with --lpt taking a value. Either way the
    // parser says which word is what, whatever the order of the options.
    const auto board = [&](QCommandLineParser& parser, bool lptTakesDevice, bool trial) {
        parser.addOption({"port",
                          "the USB board's serial port: its number as 'tevra-cli ports' lists it, "
                          "or its device path (./N for a file whose name is a number)",
                          "N|DEVICE"});
        const QString lptHelp =
            "use the parallel-port board, on DEVICE (a path) when one follows: --lpt [DEVICE] "
            "or --lpt=DEVICE";
        parser.addOption(lptTakesDevice ? QCommandLineOption("lpt", lptHelp, "DEVICE")
                                        : QCommandLineOption("lpt", lptHelp));
        declare(parser);
        parser.addOption(traceOption());
        parser.setApplicationDescription(
            parser.applicationDescription() + "\n" + kPortsHelp +
            " Without --port the serial ports are searched for the USB board; with --lpt and no "
            "DEVICE the parallel ports are searched for the parallel-port board. A relative "
            "device path starts in the current folder. A port that another program holds, by "
            "whatever path, is refused with that program's name.");
        // parseCommand adds it to the parse that counts.
        if (trial) parser.addOption({{"h", "help"}, "Show this help."});
    };
    QCommandLineParser asFlag;
    board(asFlag, false, true);
    const bool flagParsed = asFlag.parse(args);
    bool lptTakesDevice = false;
    if (!flagParsed || (!asFlag.isSet("help") && asFlag.isSet("lpt") &&
                        asFlag.positionalArguments().size() != positionals)) {
        QCommandLineParser asValue;
        board(asValue, true, true);
        // A word that looks like an option is no DEVICE (./-x names such a file).
        lptTakesDevice = asValue.parse(args) &&
                         asValue.positionalArguments().size() == positionals &&
                         !asValue.value("lpt").startsWith('-');
    }
    if (!flagParsed && !lptTakesDevice) {
        *status = usageError(QString("%1: %2").arg(args.first(), asFlag.errorText()));
        return false;
    }
    // The parse chosen, again, for the command to read: it succeeds, or shows the help.
    board(p, lptTakesDevice, false);
    if (!parseCommand(p, args, status)) return false;
    if (p.positionalArguments().size() != positionals) {
        *status = usageError(wrongCount);
        return false;
    }
    if (!givenOnce(p, args.first(), {"trace"}, status)) return false;
    // An empty value (an unset shell variable) would quietly mean "none": any port, no trace.
    const struct {
        const char* option;
        const char* message;
    } needed[] = {{"port", "--port needs a N|DEVICE"},
                  {"trace", "--trace needs a FILE"},
                  {"lpt", "--lpt= needs a DEVICE"}};
    for (const auto& n : needed) {
        if (p.isSet(n.option) && (n.option != std::string_view("lpt") || lptTakesDevice) &&
            p.value(n.option).isEmpty()) {
            *status = usageError(QString("%1: %2").arg(args.first(), n.message));
            return false;
        }
    }
    if (!timingsFromEnvironment(args.first(), &out->timings, status)) return false;
    // Every event these commands record names the station; a lane may name it with --station.
    if (!p.optionNames().contains("station")) {
        if (const QString why = stationSettingProblem(); !why.isEmpty()) {
            *status = usageError(QString("%1: %2").arg(args.first(), why));
            return false;
        }
    }
    const bool lpt = p.isSet("lpt");
    if (lpt && p.isSet("port")) {
        *status = usageError(QString("%1: --port and --lpt do not go together").arg(args.first()));
        return false;
    }
    const QString lptDevice = lptTakesDevice ? p.value("lpt") : QString();
    out->kind = lpt ? PortKind::Lpt : PortKind::Usb;
    out->port = lpt ? lptDevice : p.value("port");
    out->trace = p.value("trace");
    if (!lpt && isPortNumber(out->port)) {
        const std::string device = serialDeviceNumbered(out->port);
        if (device.empty()) {
            const auto count = static_cast<int>(QtSerialPorts().portList().size());
            *status =
                usageError(QString("%1: --port %2: no serial port has that number (%3; 'tevra-cli "
                                   "ports' lists them)")
                               .arg(args.first(), out->port,
                                    count == 0   ? QString("there are none")
                                    : count == 1 ? QString("there is port 1")
                                                 : QString("they are 1 to %1").arg(count)));
            return false;
        }
        out->port = argFromBytes(device);
    }
    out->port = absoluteDevice(out->port);
    std::error_code ec;
    if ((p.isSet("port") || !lptDevice.isEmpty()) &&
        !std::filesystem::exists(pathArg(out->port), ec)) {
        *status = fail(QString("%1: no such device").arg(out->port), kExitNoBoard);
        return false;
    }
    return true;
}

bool parseBoardArgs(const QStringList& args, const QString& description, BoardArgs* out,
                    int* status, bool takesBackup) {
    const auto declare = [&](QCommandLineParser& p) {
        p.setApplicationDescription(description);
        p.addPositionalArgument("FILE", "table file (.tbl)");
        if (takesBackup) {
            p.addOption({"backup",
                         "first read the pager into BACKUP (saved as FILE of read is); nothing is "
                         "written when that read or that save fails",
                         "BACKUP"});
        }
        p.addOption({"history",
                     "record the operation in the history FILE instead of the one TEVRA_HISTORY "
                     "or the default names ($XDG_DATA_HOME/tevra/history.sqlite); 'off' records "
                     "nothing. A success that cannot be recorded exits with status 5",
                     "FILE|off"});
    };
    QCommandLineParser p;
    BoardChoice board;
    if (!parseBoardCommand(p, declare, args, 1,
                           QString("%1: expected one FILE argument").arg(args.first()), &board,
                           status)) {
        return false;
    }
    if (takesBackup && !givenOnce(p, args.first(), {"backup"}, status)) return false;
    // An empty value (an unset shell variable) would quietly mean "none": no backup.
    const struct {
        const char* option;
        const char* what;
    } needed[] = {{"backup", "BACKUP"}, {"history", "FILE|off"}};
    for (const auto& n : needed) {
        if ((n.option != std::string_view("backup") || takesBackup) && p.isSet(n.option) &&
            p.value(n.option).isEmpty()) {
            *status =
                usageError(QString("%1: --%2 needs a %3").arg(args.first(), n.option, n.what));
            return false;
        }
    }
    out->file = p.positionalArguments().first();
    if (p.isSet("history")) out->history = historyLocationFrom(p.value("history"));
    if (takesBackup) out->backup = p.value("backup");
    out->kind = board.kind;
    out->port = board.port;
    out->trace = board.trace;
    out->timings = board.timings;
    return true;
}

}  // namespace tevra::cli
