// Board commands: the window's Read, Write and Verify, and the port list, on a terminal.
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>

#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_interrupt.h"
#include "app/cli_job_board.h"
#include "board/board_link.h"
#include "board/board_messages.h"
#include "board/board_timings.h"
#include "board/frame_trace.h"
#include "board/iotm_api.h"
#include "board/port_registry.h"
#include "board/port_report.h"
#include "board/qt_clock.h"
#include "board/qt_serial_ports.h"
#include "board/tracing_serial_ports.h"
#include "files/safe_file.h"
#include "files/table_file.h"
#include "history/history_recorder.h"
#include "keys/shown_input.h"
#include "keys/table_diff.h"
#include "table/table_map.h"

namespace tevra::cli {

using keys::shownInput;
using keys::verifyDifferenceReport;

namespace {

std::string oneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// A message box is a line on stderr; nobody is asked anything.
class ConsoleMessageBoxes : public MessageBoxes {
  public:
    // Ends a progress line first.
    std::function<void()> beforeShow;
    // The text of the last box shown, which tells one failure from another.
    std::string last;
    // Keeps the boxes off the terminal (last still records them).
    bool quiet = false;
    // While set, the board search's boxes are kept here, to follow the reasons.
    std::vector<std::string>* searchHeld = nullptr;
    // Keeps the boxes back until release(): a transfer is recorded before it is reported.
    bool holding = false;
    std::vector<std::string> held;

    void print(const std::string& line) {
        if (beforeShow) beforeShow();
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }

    void release() {
        holding = false;
        auto lines = std::move(held);
        held.clear();
        for (const std::string& line : lines) show(line);
    }

    void ok(const std::string& text, MessageIcon) override { show(oneLine(text)); }
    bool yesNo(const std::string& text) override {
        show(oneLine(text) + " (answered No)");
        return false;
    }

  private:
    void show(const std::string& line) {
        last = line;
        if (quiet) return;
        if (searchHeld != nullptr) {
            searchHeld->push_back(line);
            return;
        }
        if (holding) {
            held.push_back(line);
            return;
        }
        print(line);
    }
};

// Progress on stderr: one line redrawn on a terminal, a line per step otherwise.
class ConsoleTransferView : public TransferView {
  public:
    ConsoleTransferView() : tty_(::isatty(STDERR_FILENO) != 0) {}
    ~ConsoleTransferView() override { endLine(); }

    // An operation sets the maximum first and its text last; show nothing in between.
    void setProgressMax(int max) override {
        max_ = max;
        starting_ = true;
    }
    // Runs before each step of a transfer is shown.
    std::function<void()> beforeStep;
    // Takes each new percent in place of the line on stderr.
    std::function<void(int)> onPercent;

    void setProgressPosition(int position) override {
        if (beforeStep) beforeStep();
        position_ = position;
        if (!starting_) show();
    }
    void setProgressColour(BarColour) override {}
    void setOperationText(const std::string& text) override {
        if (oneLine(text) != text_) {
            endLine();
            shown_ = -1;
        }
        text_ = oneLine(text);
        starting_ = false;
        show();
    }
    void endLine() {
        if (open_) std::fputc('\n', stderr);
        open_ = false;
    }

  private:
    void show() {
        const int percent =
            max_ <= 0 ? 100 : std::clamp(static_cast<int>(100LL * position_ / max_), 0, 100);
        if (text_.empty() || percent == shown_) return;
        shown_ = percent;
        if (onPercent) {
            onPercent(percent);
            return;
        }
        if (tty_) {
            std::fprintf(stderr, "\r%s %3d%%", text_.c_str(), percent);
            open_ = true;
        } else {
            std::fprintf(stderr, "%s %3d%%\n", text_.c_str(), percent);
        }
        std::fflush(stderr);
    }

    bool tty_;
    bool open_ = false;
    bool starting_ = false;
    std::string text_;
    int max_ = 0;
    int position_ = 0;
    int shown_ = -1;
};

// The window's message line, for the one case a command meets it: a lost board.
class ConsoleBoardStatus : public BoardStatusView {
  public:
    std::function<void()> beforeShow;

    void setBoardLine(const std::string& text, Rgb) override {
        if (beforeShow) beforeShow();
        std::string t = oneLine(text);
        t.erase(0, t.find_first_not_of(' '));
        std::fprintf(stderr, "%s\n", t.c_str());
    }
    void setPagerMenuEnabled(bool) override {}
};

// Nothing polls between commands.
class NoPresenceTimer : public PresenceTimer {
  public:
    void setEnabled(bool) override {}
};

struct Session {
    QtSerialPorts ports;
    // With --trace, every frame passes through here.
    std::unique_ptr<TracingSerialPorts> traced;
    QtClock clock;
    ConsoleMessageBoxes boxes;
    ConsoleBoardStatus status;
    NoPresenceTimer timer;
    ConsoleTransferView view;
    IOTmAPI api;
    std::unique_ptr<BoardLink> link;

    // What a signal leaves behind, said after "stopped by Ctrl+C" while the command runs.
    std::string interruptNote;

    HistoryRecorder history;
    // The transfer under way, recorded when it ends (or is stopped).
    std::optional<HistoryEvent> event;
    QElapsedTimer eventTimer;

    Session(PortKind k, const BoardTimings& timings, FrameTrace* trace = nullptr,
            HistoryLocation where = historyLocation())
        : traced(trace != nullptr ? std::make_unique<TracingSerialPorts>(ports, *trace) : nullptr),
          api(serial(), clock, boxes, status, timer, timings),
          link(makeBoardLink(k, api)),
          history("tevra-cli", std::move(where)) {
        boxes.beforeShow = [this] { view.endLine(); };
        status.beforeShow = [this] { view.endLine(); };
        api.lpt().setTrace(trace);
        // As the window does when it loads: the parallel-port board's bit delay.
        api.CalibrateBitDelay();
        view.beforeStep = [] { checkInterrupt(); };
        installInterruptHandlers();
        onInterrupt([this](int signo) { interrupted(signo); });
    }
    ~Session() { onInterrupt(nullptr); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Closes the ports this process holds (a serial port gets its settings back) and says what
    // the signal left behind; the caller ends the program.
    void interrupted(int signo) {
        view.endLine();
        for (int n = 1; !PortRegistry::processWide().deviceFor(n).empty(); ++n) {
            if (ports.isOpen(n)) ports.close(n);
        }
        if (api.lpt().port().isOpen()) api.lpt().port().close();
        const char* by = signo == SIGINT    ? "Ctrl+C"
                         : signo == SIGTERM ? "SIGTERM"
                         : signo == SIGHUP  ? "SIGHUP"
                                            : "a signal";
        const QString stopped =
            QString("stopped by %1").arg(by) +
            (interruptNote.empty() ? QString() : "; " + QString::fromStdString(interruptNote));
        if (event) {
            boxes.held.push_back(stopped.toStdString());
            endEvent(false, kExitFailed);
        }
        fail(stopped);
    }

    // Starts the event of a transfer: from here its boxes wait until it is recorded.
    void beginEvent(HistoryOperation op) {
        event.emplace();
        event->operation = op;
        event->atMs = QDateTime::currentMSecsSinceEpoch();
        event->linkKind = QString::fromStdString(link->kindName());
        event->port = argFromBytes(link->device());
        eventTimer.start();
        boxes.held.clear();
        boxes.holding = true;
    }

    // Records the event with the boxes it gave, then shows them. Returns `status`; a success
    // that could not be recorded says why on one line and gives kExitNotRecorded.
    int endEvent(bool success, int status) {
        if (!event) return status;
        HistoryEvent e = std::move(*event);
        event.reset();
        e.durationMs = eventTimer.elapsed();
        e.success = success;
        QStringList messages;
        for (const std::string& m : boxes.held) messages << QString::fromStdString(m);
        e.message = messages.join('\n');
        const auto failure = history.record(e);
        boxes.release();
        if (!failure) return status;
        const QString where = history.location().shown();
        fail(where.isEmpty() ? QString("the history was not written: %1").arg(*failure)
                             : QString("the history was not written (%1): %2").arg(where, *failure),
             status);
        return status == kExitSuccess ? kExitNotRecorded : status;
    }
    SerialPorts& serial() { return traced ? static_cast<SerialPorts&>(*traced) : ports; }

    // The start-up search, or the same on the one port named. When no board answers, says
    // first why for each port tried; the search's own box follows only where a port could be
    // opened, as a port that another program holds says nothing about the board.
    bool findBoard(const QString& device) {
        std::vector<std::string> held;
        boxes.searchHeld = &held;
        const std::string path = bytesFromArg(device);
        const bool found = device.isEmpty() ? link->detectAtStartup() : link->detectOn(path);
        const std::vector<PortReport>& reports = link->lastSearch();
        boxes.searchHeld = nullptr;
        if (!found) tellWhy(reports, path);
        const bool anyOpened =
            reports.empty() || std::any_of(reports.begin(), reports.end(),
                                           [](const PortReport& r) { return r.opened; });
        for (const std::string& line : held) {
            const bool notResponding =
                line == kMsgBoardNotResponding || line == kMsgLptBoardNotResponding;
            if (found || anyOpened || !notResponding) boxes.print(line);
        }
        return found;
    }

    // One line per port tried: which could not be opened and why, or that no board answered.
    static void tellWhy(const std::vector<PortReport>& reports, const std::string& named) {
        for (const PortReport& r : reports) {
            const std::string port = r.device.empty() ? named : portLabel(r);
            fail(argFromBytes(port + ": " + portState(r)));
        }
    }
};

const char* kPortsHelp =
    "Serial ports are the system's plus the device paths in the environment variable "
    "TEVRA_SERIAL_PORTS (colon-separated). Parallel ports are /dev/parport0, 1 and 2 plus "
    "the device paths in TEVRA_PARALLEL_PORTS (colon-separated).";

struct BoardArgs {
    QString file;
    QString port;
    QString trace;
    PortKind kind = PortKind::Usb;
    QString backup;  // write --backup
    HistoryLocation history = historyLocation();
    BoardTimings timings;
};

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

// The trace LOG of --trace. It gets the rules of every file the program writes, and is
// opened only once the command's own checks have passed, so that a refused command leaves an
// old LOG as it was.
class TraceFile {
  public:
    explicit TraceFile(QString log) : log_(std::move(log)) {}

    // A usage error when LOG is one of `kept` (the command's files, the history in use),
    // however spelt: the trace would take its place.
    bool notOneOf(const QString& command, std::span<const KeptFile> kept, int* status) const {
        return log_.isEmpty() ||
               notKept(command, "--trace", log_, kept, status, "; the trace would replace it");
    }
    // Opens LOG; false when it cannot be written: a usage error.
    bool open(int* status) {
        if (log_.isEmpty()) return true;
        std::string why;
        trace_ = FrameTrace::open(bytesFromArg(log_), &why);
        if (trace_) return true;
        *status = usageError(
            QString("cannot write the trace file %1: %2").arg(log_, QString::fromStdString(why)));
        return false;
    }
    FrameTrace* get() const { return trace_.get(); }
    // The command's status, unless the trace could not be written whole: a trace with lines
    // missing fails the command that made it.
    int finish(int status) {
        if (!trace_ || trace_->finish()) return status;
        fail(QString("the trace file %1 is incomplete: %2")
                 .arg(log_, QString::fromStdString(trace_->error())));
        return status == kExitSuccess ? kExitFailed : status;
    }

  private:
    QString log_;
    std::unique_ptr<FrameTrace> trace_;
};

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

namespace {

// Parses `args` (command name first) of read, write or verify: FILE, the board's options, and
// --history (and write's --backup). False when the command ends here; `status` then holds its
// exit status.
bool parseBoardArgs(const QStringList& args, const QString& description, BoardArgs* out,
                    int* status, bool takesBackup = false) {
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

// The whole table from FILE; a file of another size is refused rather than half-used.
bool loadTable(const QString& file, PagerTable* table, int* status) {
    const TableFileRead r = readTableFile(pathArg(file), *table);
    if (!r.ok()) {
        *status =
            fail(QString("cannot read %1: %2").arg(file, QString::fromStdString(r.status.reason)));
        return false;
    }
    if (r.fileSize != kTableSize) {
        *status = fail(QString("%1 is %2 bytes long, a table file is %3")
                           .arg(file)
                           .arg(r.fileSize)
                           .arg(kTableSize));
        return false;
    }
    return true;
}

// Reads the whole pager into `table`; false when the read failed.
bool readPager(Session& s, PagerTable* table) {
    bool replaced = false;
    s.link->readAll(
        0, TableBound, *table, [&] { replaced = true; }, s.view);
    s.link->transferFinished();
    s.view.endLine();
    return !s.link->transferFailed() && replaced;
}

// Saves a table read from the pager in `file`. A signal before leaves no file; one during the
// save is answered once the file is whole, with `savedNote`.
bool saveRead(Session& s, const PagerTable& table, const QString& file, const QString& savedNote) {
    checkInterrupt();
    const FileStatus saved = writeTableFile(pathArg(file), table);
    if (!saved.ok()) {
        fail(QString("cannot write %1: %2").arg(file, QString::fromStdString(saved.reason)));
        checkInterrupt();
        return false;
    }
    s.interruptNote = bytesFromArg(savedNote);
    checkInterrupt();
    return true;
}

}  // namespace

int runPorts(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(
        QString("List the serial ports by number, then the parallel ports (LPT), and whether a "
                "board answers on each; for a port that cannot be used, why.\n") +
        kPortsHelp);
    p.addOption(traceOption());
    int status = 0;
    if (!parseCommand(p, args, &status)) return status;
    if (!p.positionalArguments().isEmpty()) return usageError("ports: takes no arguments");
    if (!givenOnce(p, "ports", {"trace"}, &status)) return status;
    if (p.isSet("trace") && p.value("trace").isEmpty()) {
        return usageError("ports: --trace needs a FILE");
    }
    BoardTimings timings;
    if (!timingsFromEnvironment("ports", &timings, &status)) return status;
    TraceFile trace(p.value("trace"));
    if (!trace.notOneOf("ports", historyFiles(historyLocation()), &status)) return status;
    if (!trace.open(&status)) return status;
    Session s(PortKind::Usb, timings, trace.get());
    const auto list = s.ports.portList();
    if (list.empty()) std::printf("no serial ports\n");
    bool anyBoard = false;
    for (const auto& e : list) {
        const bool board = s.api.UsbIdentify(e.number);
        anyBoard = anyBoard || board;
        const PortReport& r = s.api.usbLastSearch().back();
        const std::string state = board ? "board answers" : r.opened ? "no board" : r.reason;
        std::printf("%4d  %-32s  %s\n", e.number, e.device.c_str(), state.c_str());
        std::fflush(stdout);
    }
    // The parallel ports that exist, with why a port cannot be used.
    LptBus& bus = s.api.lpt();
    bool anyParallel = false;
    for (const std::string& device : bus.port().portList()) {
        if (!QFileInfo::exists(QString::fromStdString(device))) continue;
        anyParallel = true;
        bus.forgetSearch();
        bus.LptProbe(device);
        const LptPortReport& r = bus.lastSearch().back();
        anyBoard = anyBoard || r.answered;
        const std::string state = r.answered ? "board answers" : r.opened ? "no board" : r.reason;
        std::printf(" LPT  %-32s  %s\n", device.c_str(), state.c_str());
        std::fflush(stdout);
    }
    if (!anyParallel) std::printf("no parallel ports\n");
    return trace.finish(anyBoard ? kExitSuccess : kExitNoBoard);
}

int runRead(const QStringList& args) {
    BoardArgs a;
    int status = 0;
    if (!parseBoardArgs(args, QString("Read the pager on the board into FILE.\n") + kSaveHelp, &a,
                        &status)) {
        return status;
    }
    const std::vector<KeptFile> history = historyFiles(a.history);
    if (!notKept("read", "FILE", a.file, history, &status)) return status;
    std::vector<KeptFile> kept = history;
    kept.push_back({pathArg(a.file), "FILE itself"});
    TraceFile trace(a.trace);
    if (!trace.notOneOf("read", kept, &status)) return status;
    // Before the board is touched: "Read success!" must not come ahead of a file that
    // cannot be written.
    if (const FileStatus target = checkTableFileWritable(pathArg(a.file)); !target.ok()) {
        return fail(
            QString("cannot write %1: %2").arg(a.file, QString::fromStdString(target.reason)));
    }
    if (!trace.open(&status)) return status;
    Session s(a.kind, a.timings, trace.get(), a.history);
    s.interruptNote = "no file was written";
    if (!s.findBoard(a.port)) return trace.finish(kExitNoBoard);
    s.beginEvent(HistoryOperation::Read);
    PagerTable table;
    if (!readPager(s, &table)) return trace.finish(s.endEvent(false, kExitFailed));
    // What was read is what the pager held before, and holds after.
    s.event->before = table;
    s.event->after = table;
    const int recorded = s.endEvent(true, kExitSuccess);
    const bool saved =
        saveRead(s, table, a.file, QString("the pager was read and saved in %1").arg(a.file));
    return trace.finish(saved ? recorded : kExitFailed);
}

namespace {

// Writes the whole table and reads it back when the write went through. A signal before the
// read-back, or during either, says what the pager then holds: `partlyWritten` or `notVerified`.
// True when both went through.
bool writeThenVerify(Session& s, const PagerTable& table, const char* partlyWritten,
                     const char* notVerified, const std::function<void()>& beforeVerify = {}) {
    s.interruptNote = partlyWritten;
    s.link->writeAll(table, 0, TableBound, s.view);
    s.link->afterWrite();
    s.view.endLine();
    if (!s.link->transferFailed()) {
        checkInterrupt();
        s.interruptNote = notVerified;
        if (beforeVerify) beforeVerify();
        s.link->verify(table, 0, TableBound, s.view);
        s.view.endLine();
    }
    s.link->transferFinished();
    return !s.link->transferFailed();
}

}  // namespace

int runWrite(const QStringList& args) {
    BoardArgs a;
    int status = 0;
    if (!parseBoardArgs(args, "Write FILE into the pager on the board, then verify it.", &a,
                        &status, true)) {
        return status;
    }
    const std::vector<KeptFile> history = historyFiles(a.history);
    if (!a.backup.isEmpty() && !notKept("write", "--backup", a.backup, history, &status)) {
        return status;
    }
    std::vector<KeptFile> kept = history;
    kept.push_back({pathArg(a.file), "FILE itself"});
    if (!a.backup.isEmpty()) kept.push_back({pathArg(a.backup), "the backup file"});
    TraceFile trace(a.trace);
    if (!trace.notOneOf("write", kept, &status)) return status;
    PagerTable table;
    if (!loadTable(a.file, &table, &status)) return status;
    if (!a.backup.isEmpty()) {
        if (sameTarget(pathArg(a.file), pathArg(a.backup))) {
            return usageError(
                QString("write: --backup %1 is FILE itself; the backup would replace the table "
                        "to be written")
                    .arg(a.backup));
        }
        if (const FileStatus target = checkTableFileWritable(pathArg(a.backup)); !target.ok()) {
            return fail(QString("cannot write %1: %2; nothing was written to the pager")
                            .arg(a.backup, QString::fromStdString(target.reason)));
        }
    }
    if (!trace.open(&status)) return status;
    Session s(a.kind, a.timings, trace.get(), a.history);
    s.interruptNote = "nothing was written to the pager";
    if (!s.findBoard(a.port)) return trace.finish(kExitNoBoard);
    s.beginEvent(HistoryOperation::Write);
    if (!a.backup.isEmpty()) {
        s.interruptNote = "nothing was written to the pager, and no backup was saved";
        PagerTable old;
        if (!readPager(s, &old)) {
            s.endEvent(false, kExitFailed);
            return trace.finish(fail("no backup of the pager; nothing was written to it"));
        }
        s.event->before = old;
        // The backup read's boxes are no outcome of the write: shown now.
        s.boxes.release();
        s.boxes.holding = true;
        if (!saveRead(s, old, a.backup,
                      QString("the backup was saved in %1; nothing was written to the pager")
                          .arg(a.backup))) {
            s.endEvent(false, kExitFailed);
            return trace.finish(fail("no backup of the pager; nothing was written to it"));
        }
        std::fprintf(stderr, "Backup of the pager saved in %s\n",
                     shownInput(bytesFromArg(a.backup), 0).c_str());
    }
    if (!writeThenVerify(s, table,
                         "the pager may now hold a partly written table; writing it again is safe",
                         "the table was written but not verified; 'tevra-cli verify FILE' "
                         "checks it")) {
        return trace.finish(s.endEvent(false, kExitFailed));
    }
    s.event->after = table;
    return trace.finish(s.endEvent(true, kExitSuccess));
}

int runVerify(const QStringList& args) {
    BoardArgs a;
    int status = 0;
    if (!parseBoardArgs(args, "Compare the pager on the board with FILE.", &a, &status)) {
        return status;
    }
    std::vector<KeptFile> kept = historyFiles(a.history);
    kept.push_back({pathArg(a.file), "FILE itself"});
    TraceFile trace(a.trace);
    if (!trace.notOneOf("verify", kept, &status)) return status;
    PagerTable table;
    if (!loadTable(a.file, &table, &status)) return status;
    if (!trace.open(&status)) return status;
    Session s(a.kind, a.timings, trace.get(), a.history);
    if (!s.findBoard(a.port)) return trace.finish(kExitNoBoard);
    s.beginEvent(HistoryOperation::Verify);
    // A fresh session: the flag is clear, so a verify that finds no difference leaves it so.
    s.link->verify(table, 0, TableBound, s.view);
    s.view.endLine();
    if (!s.link->transferFailed()) {
        s.link->transferFinished();
        s.event->after = table;
        return trace.finish(s.endEvent(true, kExitSuccess));
    }
    // A read that failed is no verdict on the pager.
    if (s.boxes.last != kMsgVerifyError) {
        s.link->transferFinished();
        return trace.finish(s.endEvent(false, kExitFailed));
    }
    // The verify stops at the first difference; the whole pager tells where and how many.
    PagerTable pager;
    bool read = false;
    s.boxes.quiet = true;
    s.link->readAll(
        0, TableBound, pager, [&] { read = true; }, s.view);
    s.boxes.quiet = false;
    s.link->transferFinished();
    s.view.endLine();
    if (s.link->transferFailed() || !read) {
        const std::string why = s.boxes.last;
        s.endEvent(false, kExitDiffers);
        fail(QString::fromStdString("the pager could not be read again to say where it differs: " +
                                    why));
        return trace.finish(kExitDiffers);
    }
    // What the pager holds, as far as a second read tells.
    s.event->before = pager;
    s.endEvent(false, kExitDiffers);
    const std::string report = verifyDifferenceReport(pager, table);
    if (report.empty()) {
        fail("read again, the pager matches FILE: the difference did not repeat");
    }
    std::fputs(report.c_str(), stdout);
    return trace.finish(kExitDiffers);
}

}  // namespace tevra::cli

namespace tevra::cli {

namespace {

using jobs::JobBoard;

class SessionJobBoard : public JobBoard {
  public:
    SessionJobBoard(const BoardChoice& choice, std::unique_ptr<TraceFile> trace)
        : choice_(choice),
          trace_(std::move(trace)),
          session_(choice.kind, choice.timings, trace_->get(), HistoryLocation::nowhere()) {}

    bool find() override { return session_.findBoard(choice_.port); }
    bool ready() const override { return session_.link->readyForTransfer(); }
    QString port() override { return argFromBytes(session_.link->device()); }
    QString linkKind() const override { return QString::fromStdString(session_.link->kindName()); }

    Outcome writeAndVerify(const PagerTable& table) override {
        Session& s = session_;
        Outcome o;
        o.atMs = QDateTime::currentMSecsSinceEpoch();
        o.linkKind = linkKind();
        o.port = port();
        QElapsedTimer timer;
        timer.start();
        s.boxes.held.clear();
        s.boxes.holding = true;
        const std::string note = s.interruptNote;
        phase_ = Phase::Writing;
        o.passed = writeThenVerify(
            s, table,
            "the pager may now hold a partly written table; the next 'job run' writes this row "
            "again",
            "the table was written but not verified; the next 'job run' writes this row again",
            [this] { phase_ = Phase::Verifying; });
        o.durationMs = timer.elapsed();
        for (const std::string& m : s.boxes.held) o.message += (o.message.empty() ? "" : "\n") + m;
        s.boxes.held.clear();
        s.boxes.holding = false;
        s.interruptNote = note;
        return o;
    }

    void setProgress(std::function<void(Phase, int)> progress) override {
        if (!progress) {
            session_.view.onPercent = nullptr;
            return;
        }
        session_.view.onPercent = [this, progress = std::move(progress)](int percent) {
            progress(phase_, percent);
        };
    }
    void setInterruptNote(std::string note) override { session_.interruptNote = std::move(note); }
    int finish(int status) override { return trace_->finish(status); }

  private:
    BoardChoice choice_;
    std::unique_ptr<TraceFile> trace_;
    Session session_;
    Phase phase_ = Phase::Writing;
};

}  // namespace

std::unique_ptr<jobs::JobBoard> openJobBoard(const BoardChoice& choice, int* status) {
    auto trace = std::make_unique<TraceFile>(choice.trace);
    if (!trace->open(status)) return nullptr;
    return std::make_unique<SessionJobBoard>(choice, std::move(trace));
}

}  // namespace tevra::cli

namespace tevra::cli {

int runJobBoards(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(
        "The boards of tevra-station: asks every serial port (with --lpt: every parallel "
        "port) but the --skip ones whether a board answers, and prints one line per board: "
        "'usb DEVICE' or 'lpt DEVICE'. Ports a lane works on must be skipped: the question "
        "would cut into its transfer. Not meant to be run by hand.");
    p.addOption({"lpt", "ask the parallel ports"});
    p.addOption({"skip", "leave DEVICE alone (repeated for several)", "DEVICE"});
    int status = 0;
    if (!parseCommand(p, args, &status)) return status;
    if (!p.positionalArguments().isEmpty()) {
        return usageError(QString("%1: takes no arguments").arg(args.first()));
    }
    std::vector<std::string> skip;
    for (const QString& device : p.values("skip")) skip.push_back(bytesFromArg(device));
    BoardTimings timings;
    if (!timingsFromEnvironment(args.first(), &timings, &status)) return status;
    const PortKind kind = p.isSet("lpt") ? PortKind::Lpt : PortKind::Usb;
    Session s(kind, timings, nullptr, HistoryLocation::nowhere());
    s.boxes.quiet = true;
    std::string found;
    for (const std::string& device : s.link->findAll(skip))
        found += s.link->kindName() + " " + device + "\n";
    std::fputs(found.c_str(), stdout);
    return kExitSuccess;
}

}  // namespace tevra::cli
