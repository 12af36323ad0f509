#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "board/board_frame.h"
#include "board/board_status_view.h"
#include "board/clock.h"
#include "board/message_boxes.h"
#include "board/presence_timer.h"
#include "board/serial_ports.h"
#include "board/transfer_view.h"

namespace tevra {

// The board I/O module: board state, the USB board's block transfers and initialisation,
// the board search and the presence check. One instance lives as long as the main window;
// every wait polls the clock and lets pending events run, on the calling (UI) thread.
class IOTmAPI {
  public:
    static constexpr int kAckTimeoutMs = 2000;
    static constexpr int kReadTimeoutMs = 2000;
    static constexpr int kReadPauseMs = 300;
    static constexpr int kSearchWaitMs = 500;
    // Longest time a wait blocks before it looks at the clock and the events again.
    static constexpr int kPollSliceMs = 10;
    // Interval of the main window's presence timer.
    static constexpr int kPresenceIntervalMs = 3000;

    IOTmAPI(SerialPorts& ports, Clock& clock, MessageBoxes& boxes, BoardStatusView& status,
            PresenceTimer& timer);

    // Number of the board's serial port; -1 while no board is known.
    int BoardPort = -1;
    // Length of the serial port list at the last check.
    int KnownPortCount = 0;
    // Indices 0..last of the last block read.
    ByteVector ReadBuffer;
    // Set by the main window only while it runs the search at start-up.
    bool StartupDetect = false;
    // Outcome of the last transfer operation (see UsbTransfer); read by the transfer window.
    bool TransferFailed = false;

    // Opens the port at 9600 8N1; on false the port is closed again.
    bool OpenBoardPort(int port);
    // Writes table[first..last] to the same pager addresses in frames of up to blockSize
    // bytes. `view` (may be null) shows the progress.
    bool UsbWriteBlocks(std::span<const std::uint8_t> table, int first, int last, int blockSize,
                        TransferView* view = nullptr);
    // Reads pager bytes first..last into ReadBuffer at the same indices.
    bool UsbReadBlocks(int first, int last, int blockSize, TransferView* view = nullptr);
    // Sends the init frame and checks its acknowledge; complains on failure.
    void UsbInitBoard();
    // Forgets the board and shows the disconnected line.
    void ShowBoardDisconnected();
    // Searches the serial port list for the board. True when one answered; BoardPort then
    // holds its port, which is closed again.
    bool UsbDetect();
    // The board search of the configured link (the USB search).
    bool DetectBoard();
    // The body of the presence timer's handler.
    void timer1Tick();

    // The search restricted to one port (a port the technician named).
    bool UsbDetectPort(int port);
    // Asks `port` whether a board is there; changes no board state and shows nothing.
    bool UsbIdentify(int port);

    void processEvents() { clock_.processEvents(); }
    MessageBoxes& messageBoxes() { return boxes_; }

  private:
    enum class Wait { Ready, TimedOut, Failed };

    Wait waitForQueue(std::size_t count, int timeoutMs);
    bool waitForHeaderByte(int timeoutMs);
    void pause(int ms);
    bool identifyBoardPort();
    bool identifySafely();
    bool detect(std::optional<int> only);
    bool closeBoardPort();
    void releaseOpenedPort();
    bool linkError(std::string_view message);
    void showBoardConnected();

    SerialPorts& ports_;
    Clock& clock_;
    MessageBoxes& boxes_;
    BoardStatusView& status_;
    PresenceTimer& timer_;
    // The port our own open left open, in case BoardPort changed under a running transfer.
    int openedPort_ = -1;
};

}  // namespace tevra
