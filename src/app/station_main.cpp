// tevra-station: one job programmed on every board of the bench at once.
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "board/board_timings.h"
#include "history/history_recorder.h"
#include "station/station_window.h"
#include "tevra_version.h"
#include "ui/program_icon.h"

namespace {

// The name put before every error message, printed by --version and given to Qt as the desktop
// file name.
constexpr const char* kProgram = "tevra-station";

// Writes to stdout. The second %s takes BoardTimings::kHelp, so the environment list goes on with
// that header's lines before "(the lanes read it)".
void printHelp() {
    std::printf(
        "Usage: %s [JOB] [--allow-reused-capcodes] [--lpt] [--help] [--version]\n"
        "Programs the pagers of one job on every programming board of the bench at\n"
        "once: one lane per board, each with its key (F1 to F8). Place a pager on a\n"
        "lane's board and press its key; the lane writes the next row of the job,\n"
        "reads it back and records it in the pager history. A lane whose board fails\n"
        "or goes away stops alone; boards plugged in later get new lanes.\n"
        "\n"
        "  JOB                      a job file (as tevra-cli job takes), opened and\n"
        "                           checked at once; File > Open Job opens another\n"
        "  --allow-reused-capcodes  let capcodes through that the history shows on\n"
        "                           another pager\n"
        "  --lpt                    also look for parallel-port boards\n"
        "  --help                   this text\n"
        "  --version                the program's version\n"
        "  Qt's own options (-platform NAME, -style NAME, ...) are also taken.\n"
        "\n"
        "It never changes a setting: it writes the job's rows as the job made them.\n"
        "\n"
        "Environment:\n"
        "  TEVRA_SERIAL_PORTS    colon-separated paths searched for boards after the\n"
        "                        system's serial ports\n"
        "  TEVRA_PARALLEL_PORTS  colon-separated paths searched after /dev/parport0..2\n"
        "  TEVRA_HISTORY         the pager history file, instead of the default below,\n"
        "                        or a PostgreSQL server's URL for a depot's stations\n"
        "                        (postgresql://user@host/dbname; password in ~/.pgpass)\n"
        "  TEVRA_STATION         the station named in the history (the host name\n"
        "                        otherwise)\n"
        "%s"
        "                        (the lanes read it)\n"
        "\n"
        "Files:\n"
        "  $XDG_DATA_HOME/tevra/history.sqlite, by default\n"
        "  ~/.local/share/tevra/history.sqlite: the pager history, shared with\n"
        "  tevra-programmer and tevra-cli; a job's progress is kept in it.\n"
        "\n"
        "Without a display (DISPLAY or WAYLAND_DISPLAY) it says so and exits with status 1.\n",
        kProgram, tevra::BoardTimings::kHelp);
}

// Decides from the environment alone, before any QApplication exists. If QT_QPA_PLATFORM names a
// platform other than xcb or wayland, that counts as a display, so no DISPLAY is needed. Otherwise
// DISPLAY or WAYLAND_DISPLAY must be non-empty. Example: QT_QPA_PLATFORM=offscreen with nothing
// else set returns true, while QT_QPA_PLATFORM=xcb without DISPLAY returns false.
bool displayAvailable() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland")) {
        return true;
    }
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

}  // namespace

int main(int argc, char** argv) {
    // With SIGXFSZ ignored, a file that may not grow any more makes the write fail instead of
    // ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // A lane that went away mid-line must not take the window with it.
    std::signal(SIGPIPE, SIG_IGN);
    // --version and --help are looked for in the raw argv before the setting and display checks,
    // so they answer on a machine with neither. Whichever comes first wins.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", kProgram, TEVRA_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printHelp();
            return 0;
        }
    }
    // A bad station setting stops the program with status 2, the same as an unknown argument, and
    // this is checked before the display.
    if (const QString why = tevra::stationSettingProblem(); !why.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", kProgram, why.toUtf8().constData());
        return 2;
    }
    if (!displayAvailable()) {
        std::fprintf(stderr,
                     "%s: no display (DISPLAY is not set); run it on a desktop, or without one "
                     "as: xvfb-run -a %s\n",
                     kProgram, argv[0]);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setDesktopFileName(kProgram);
    QApplication::setWindowIcon(tevra::programIcon());
    tevra::station::StationWindow::Options options;
    // The lanes run tevra-cli from the same directory as this executable. A missing copy is
    // reported only after the arguments have been parsed, so a usage error shows first.
    options.program = QDir(QCoreApplication::applicationDirPath()).filePath("tevra-cli");
    options.history = tevra::historyLocation();
    options.station = tevra::stationName();
    QString job;
    // mid(1) drops the program name. At most one argument that does not start with '-' is taken as
    // the job. A second such word, or an unknown option, ends the program with status 2.
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (const QString& a : args) {
        if (a == "--allow-reused-capcodes") {
            options.allowReused = true;
        } else if (a == "--lpt") {
            options.parallel = true;
        } else if (a.startsWith('-') || !job.isEmpty()) {
            std::fprintf(stderr, "%s: unknown argument '%s' (--help lists them)\n", kProgram,
                         a.toLocal8Bit().constData());
            return 2;
        } else {
            job = a;
        }
    }
    // The status is 1 here, the same as for no display, and 2 only for usage and setting errors.
    if (!QFileInfo::exists(options.program)) {
        std::fprintf(stderr, "%s: its lanes need %s, which is missing\n", kProgram,
                     options.program.toLocal8Bit().constData());
        return 1;
    }
    tevra::station::StationWindow window(options);
    window.show();
    // The job is opened after show(), so its checking happens with the window already on screen.
    // Without a JOB the window starts empty.
    if (!job.isEmpty()) window.openJob(job);
    // The program's exit status is whatever the event loop returns.
    return QApplication::exec();
}
