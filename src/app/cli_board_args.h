#pragma once

// The command line of the commands that drive a board (read, write, verify, ports, and the
// job's board): their options, the board's waits from the environment, and the trace file.

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

#include <memory>
#include <span>

#include "board/board_timings.h"
#include "board/frame_trace.h"
#include "board/port_kind.h"
#include "files/safe_file.h"
#include "history/history_recorder.h"

namespace tevra::cli {

inline constexpr const char* kPortsHelp =
    "Serial ports are the system's plus the device paths in the environment variable "
    "TEVRA_SERIAL_PORTS (colon-separated). Parallel ports are /dev/parport0, 1 and 2 plus "
    "the device paths in TEVRA_PARALLEL_PORTS (colon-separated).";

// What read, write and verify were told.
struct BoardArgs {
    QString file;
    QString port;
    QString trace;
    PortKind kind = PortKind::Usb;
    QString backup;  // write --backup
    HistoryLocation history = historyLocation();
    BoardTimings timings;
};

// Parses `args` (command name first) of read, write or verify: FILE, the board's options, and
// --history (and write's --backup). False when the command ends here; `status` then holds its
// exit status.
bool parseBoardArgs(const QStringList& args, const QString& description, BoardArgs* out,
                    int* status, bool takesBackup = false);

// The board's waits from TEVRA_BOARD_TIMINGS; a wrong value is a usage error.
bool timingsFromEnvironment(const QString& command, BoardTimings* timings, int* status);

// --trace FILE.
QCommandLineOption traceOption();

// The trace LOG of --trace. It gets the rules of every file the program writes, and is
// opened only once the command's own checks have passed, so that a refused command leaves an
// old LOG as it was.
class TraceFile {
  public:
    explicit TraceFile(QString log) : log_(std::move(log)) {}

    // A usage error when LOG is one of `kept` (the command's files, the history in use),
    // however spelt: the trace would take its place.
    bool notOneOf(const QString& command, std::span<const KeptFile> kept, int* status) const;
    // Opens LOG; false when it cannot be written: a usage error.
    bool open(int* status);
    FrameTrace* get() const { return trace_.get(); }
    // The command's status, unless the trace could not be written whole: a trace with lines
    // missing fails the command that made it.
    int finish(int status);

  private:
    QString log_;
    std::unique_ptr<FrameTrace> trace_;
};

}  // namespace tevra::cli
