#pragma once

// A command's board: the board module on a terminal, the search (of every port, or of the one
// named), the transfer's event in the history, and what a signal leaves behind.

#include <QElapsedTimer>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_console.h"
#include "board/board_link.h"
#include "board/board_timings.h"
#include "board/frame_trace.h"
#include "board/iotm_api.h"
#include "board/port_kind.h"
#include "board/port_report.h"
#include "board/qt_clock.h"
#include "board/qt_serial_ports.h"
#include "board/tracing_serial_ports.h"
#include "history/history_recorder.h"
#include "table/pager_table.h"

namespace tevra::cli {

struct BoardSession {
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

    BoardSession(PortKind kind, const BoardTimings& timings, FrameTrace* trace = nullptr,
                 HistoryLocation where = historyLocation());
    ~BoardSession();
    BoardSession(const BoardSession&) = delete;
    BoardSession& operator=(const BoardSession&) = delete;

    // Closes the ports this process holds (a serial port gets its settings back) and says what
    // the signal left behind; the caller ends the program.
    void interrupted(int signo);

    // Starts the event of a transfer: from here its boxes wait until it is recorded.
    void beginEvent(HistoryOperation op);

    // Records the event with the boxes it gave, then shows them. Returns `status`; a success
    // that could not be recorded says why on one line and gives kExitNotRecorded.
    int endEvent(bool success, int status);
    SerialPorts& serial() { return traced ? static_cast<SerialPorts&>(*traced) : ports; }

    // The start-up search, or the same on the one port named. When no board answers, says
    // first why for each port tried; the search's own box follows only where a port could be
    // opened, as a port that another program holds says nothing about the board.
    bool findBoard(const QString& device);

    // One line per port tried: which could not be opened and why, or that no board answered.
    static void tellWhy(const std::vector<PortReport>& reports, const std::string& named);
};

// Writes the whole table and reads it back when the write went through. A signal before the
// read-back, or during either, says what the pager then holds: `partlyWritten` or `notVerified`.
// True when both went through.
bool writeThenVerify(BoardSession& s, const PagerTable& table, const char* partlyWritten,
                     const char* notVerified, const std::function<void()>& beforeVerify = {});

}  // namespace tevra::cli
