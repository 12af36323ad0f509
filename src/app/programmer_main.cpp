// The programmer's window program. One source, two builds: the USB board and the
// parallel-port board (TEVRA_PORT_KIND_LPT).
#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board_timings.h"
#include "board/frame_trace.h"
#include "board/qt_clock.h"
#include "board/qt_serial_ports.h"
#include "board/tracing_serial_ports.h"
#include "history/history_recorder.h"
#include "tevra_version.h"
#include "ui/programmer.h"
#include "ui/qt_message_boxes.h"

namespace {

#ifdef TEVRA_PORT_KIND_LPT
// Only one kBoardText exists in a build, chosen at compile time by TEVRA_PORT_KIND_LPT. printHelp
// splices it into the help text.
constexpr const char* kBoardText =
    "The build for the parallel-port programming board.\n"
    "\n"
    "Environment:\n"
    "  TEVRA_PARALLEL_PORTS  colon-separated paths searched for the board after\n"
    "                        /dev/parport0..2\n";
#else
constexpr const char* kBoardText =
    "The build for the USB programming board.\n"
    "\n"
    "Environment:\n"
    "  TEVRA_SERIAL_PORTS    colon-separated paths searched for the board after the\n"
    "                        system's serial ports (a virtual board, an unlisted adapter)\n";
#endif

// Help text listing the environment variables common to both builds; printHelp prints it right
// after kBoardText.
constexpr const char* kTraceText =
    "  TEVRA_TRACE           a file (created, or emptied) to which every frame sent to\n"
    "                        the board and received from it is written, one line each\n"
    "                        with the time to the millisecond, the port and the\n"
    "                        direction, in hex, for support. The pager password's\n"
    "                        digits, and the sums of the frames that carry them, show\n"
    "                        as **. Only a regular file the user could write, or a new\n"
    "                        one (never a FIFO or device, a read-only file, or a symlink\n"
    "                        another user put in a shared folder); a file that cannot be\n"
    "                        written ends the program with status 2, and a trace that\n"
    "                        could not be written whole is said on leaving, status 1.\n"
    "  TEVRA_HISTORY         the pager history file every transfer is recorded in,\n"
    "                        instead of the default below; 'off' records nothing\n"
    "  TEVRA_STATION         the station named in the history (the host name\n"
    "                        otherwise)\n";

void printHelp() {
    // The %s fields are filled in order: program name, board text, trace text, the timings' help,
    // then the program name twice for the batch-log paths.
    std::printf(
        "Usage: %s [--help] [--version] [Qt options]\n"
        "Reads, writes and verifies the configuration of a Tevra FLEX pager on its\n"
        "programming board, and keeps configurations as .tbl table files.\n"
        "\n"
        "Options:\n"
        "  --help       this text\n"
        "  --version    the program's version\n"
        "  Qt's own options (-platform NAME, -style NAME, ...) are also taken.\n"
        "\n"
        "%s%s%s"
        "\n"
        "Files:\n"
        "  $XDG_DATA_HOME/%s/batch-log.csv, by default\n"
        "  ~/.local/share/%s/batch-log.csv: one line per pager written in a\n"
        "  batch (time, capcode, result).\n"
        "  $XDG_DATA_HOME/tevra/history.sqlite, by default\n"
        "  ~/.local/share/tevra/history.sqlite: the pager history, shared with\n"
        "  tevra-cli: every read, write, verify and batch pager with its tables\n"
        "  ('tevra-cli history' lists it).\n"
        "\n"
        "Without a display (DISPLAY or WAYLAND_DISPLAY) it says so and exits with status 1.\n",
        TEVRA_PROGRAM_NAME, kBoardText, kTraceText, tevra::BoardTimings::kHelp, TEVRA_PROGRAM_NAME,
        TEVRA_PROGRAM_NAME);
}

// A QT_QPA_PLATFORM other than xcb or wayland needs no desktop. For example, `offscreen` returns
// true without DISPLAY, while `xcb` with neither DISPLAY nor WAYLAND_DISPLAY returns false.
bool displayAvailable() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland")) {
        return true;  // offscreen, vnc, ...
    }
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
    // A file that may not grow (the batch log, a save, the trace at the file-size limit) is a
    // failed write that the window reports, not the end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // Answered before anything needs a display, so they work in a terminal or a script.
    for (int i = 1; i < argc; ++i) {
        // The first of --version or --help in argv wins, so "--help --version" prints the help and
        // exits 0.
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", TEVRA_PROGRAM_NAME, TEVRA_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printHelp();
            return 0;
        }
    }
    // A trace asked for and not possible is a usage error, before any window opens.
    std::unique_ptr<tevra::FrameTrace> trace;
    // The pointer is kept so the message on leaving can name the trace file.
    const char* tracePath = std::getenv(tevra::FrameTrace::kVariable);
    if (const char* path = tracePath; path != nullptr) {
        std::string why;
        // The trace would take the place of the history the window records in.
        const std::vector<tevra::KeptFile> kept = tevra::historyFiles(tevra::historyLocation());
        // A trace path that is the history file (or one of its companions) is refused with status
        // 2 before anything is opened.
        if (const tevra::KeptFile* k = tevra::keptFileAt(path, kept)) {
            std::fprintf(stderr, "%s: cannot write the trace file %s (%s): it is %s\n",
                         TEVRA_PROGRAM_NAME, path, tevra::FrameTrace::kVariable, k->what.c_str());
            return 2;
        }
        // A TEVRA_TRACE that is set but empty is not read as "no trace"; it fails with "no file
        // named" and status 2.
        trace = *path == '\0' ? nullptr : tevra::FrameTrace::open(path, &why);
        if (!trace) {
            std::fprintf(stderr, "%s: cannot write the trace file %s (%s): %s\n",
                         TEVRA_PROGRAM_NAME, path, tevra::FrameTrace::kVariable,
                         *path == '\0' ? "no file named" : why.c_str());
            return 2;
        }
    }
    std::string timingsWrong;
    // Timing variables that cannot be parsed end the program with status 2, like a bad trace.
    const std::optional<tevra::BoardTimings> timings =
        tevra::boardTimingsFromEnvironment(&timingsWrong);
    if (!timings) {
        std::fprintf(stderr, "%s: %s: %s\n", TEVRA_PROGRAM_NAME, tevra::BoardTimings::kVariable,
                     timingsWrong.c_str());
        return 2;
    }
    // By this point the trace file has already been created or emptied; a missing display then
    // exits with status 1.
    if (!displayAvailable()) {
        std::fprintf(stderr,
                     "tevra-programmer: no display (DISPLAY is not set); run it on a desktop, "
                     "or without one as: xvfb-run -a %s\n",
                     argv[0]);
        return 1;
    }
#ifdef TEVRA_PORT_KIND_LPT
    const tevra::PortKind kind = tevra::PortKind::Lpt;
#else
    const tevra::PortKind kind = tevra::PortKind::Usb;
#endif
    // QApplication is built only after every check that can run without a display.
    QApplication app(argc, argv);
    // The desktop entry of this build (its name and icon on Wayland).
    QApplication::setDesktopFileName(TEVRA_PROGRAM_NAME);
    tevra::QtMessageBoxes boxes;
    tevra::QtSerialPorts systemPorts;
    std::unique_ptr<tevra::TracingSerialPorts> traced;
    // With a trace, every port goes through the tracing wrapper over the system ports. `ports`
    // refers to whichever is in use. Both are declared before `programmer`, so they outlive it.
    if (trace) traced = std::make_unique<tevra::TracingSerialPorts>(systemPorts, *trace);
    tevra::SerialPorts& ports = traced ? static_cast<tevra::SerialPorts&>(*traced) : systemPorts;
    tevra::QtClock clock;
    tevra::Programmer programmer(kind, ports, clock, boxes, *timings);
    // The parallel-port path gets the same trace; a null pointer is passed when no trace was asked
    // for.
    programmer.api().lpt().setTrace(trace.get());
    // The message boxes are parented to the main form so they open over it.
    boxes.setParent(&programmer.form());
    programmer.load(tevra::StartupSearch::AfterFirstPaint);
    programmer.form().showMaximized();
    const int status = QApplication::exec();
    // A trace with lines missing (the disk full) must not pass for the whole story.
    if (trace && !trace->finish()) {
        std::fprintf(stderr, "%s: the trace file %s (%s) is incomplete: %s\n", TEVRA_PROGRAM_NAME,
                     tracePath, tevra::FrameTrace::kVariable, trace->error().c_str());
        return status == 0 ? 1 : status;
    }
    return status;
}
