#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "board/bit_timer.h"
#include "board/board_presence.h"
#include "board/board_search.h"
#include "board/board_state.h"
#include "board/board_status_view.h"
#include "board/board_timings.h"
#include "board/clock.h"
#include "board/lpt_bus.h"
#include "board/message_boxes.h"
#include "board/parallel_port_io.h"
#include "board/presence_timer.h"
#include "board/serial_ports.h"
#include "board/transfer_view.h"
#include "board/usb_blocks.h"
#include "board/usb_port.h"

namespace tevra {

// The board I/O module: the board state it shares, and the routines of the USB board and of
// the parallel-port board by their established names, each handed on to the piece that does
// it (UsbPort, UsbBlocks, BoardSearch, BoardPresence, LptBus). One instance lives as long as
// the main window; every wait polls the clock and lets pending events run, on the calling
// (UI) thread.
class IOTmAPI : public BoardState {
  public:
    static constexpr int kPollSliceMs = UsbPort::kPollSliceMs;

    // With the machine's parallel ports (ppdev) and the steady-clock bit delay. The USB
    // board's waits are `timings`.
    IOTmAPI(SerialPorts& ports, Clock& clock, MessageBoxes& boxes, BoardStatusView& status,
            PresenceTimer& timer, const BoardTimings& timings = {});
    IOTmAPI(SerialPorts& ports, Clock& clock, MessageBoxes& boxes, BoardStatusView& status,
            PresenceTimer& timer, ParallelPortIo& parallel, BitTimer& bitTimer,
            const BoardTimings& timings = {});
    ~IOTmAPI();
    IOTmAPI(const IOTmAPI&) = delete;
    IOTmAPI& operator=(const IOTmAPI&) = delete;

    // Opens the port at 9600 8N1; on false the port is closed again.
    bool OpenBoardPort(int port) { return port_.open(port); }
    // Writes table[first..last] to the same pager addresses in frames of up to blockSize
    // bytes. `view` (may be null) shows the progress.
    bool UsbWriteBlocks(std::span<const std::uint8_t> table, int first, int last, int blockSize,
                        TransferView* view = nullptr) {
        return blocks_.UsbWriteBlocks(table, first, last, blockSize, view);
    }
    // Reads pager bytes first..last into ReadBuffer at the same indices.
    bool UsbReadBlocks(int first, int last, int blockSize, TransferView* view = nullptr) {
        return blocks_.UsbReadBlocks(first, last, blockSize, view);
    }
    // Sends the init frame and checks its acknowledge; complains on failure.
    void UsbInitBoard() { blocks_.UsbInitBoard(); }
    // Forgets the board and shows the disconnected line.
    void ShowBoardDisconnected();
    // Searches the serial port list for the board. True when one answered; BoardPort then
    // holds its port, which is closed again.
    bool UsbDetect() { return search_.UsbDetect(); }
    // The search restricted to one port (a port the technician named).
    bool UsbDetectPort(int port) { return search_.UsbDetectPort(port); }
    // Asks `port` whether a board is there; changes no board state and shows nothing.
    bool UsbIdentify(int port) { return search_.UsbIdentify(port); }
    // Every port but those in `skip` on which a board answers; changes no board state.
    std::vector<int> UsbFindAll(const std::vector<std::string>& skip) {
        return search_.UsbFindAll(skip);
    }
    // The search at start-up (of every port, or of `only`): warns when no board answers and
    // leaves Timer1 running.
    bool detectAtStartup(std::optional<int> only = std::nullopt);
    // True while a search is trying ports: no transfer may start then.
    bool searching() const { return search_.running(); }
    // The body of Timer1's handler.
    void timer1Tick() { presence_.timer1Tick(); }

    // Sets up the parallel-port bit delay; first thing when the main window loads.
    void CalibrateBitDelay() { lpt_.CalibrateBitDelay(); }
    // The serial ports the USB board is searched on.
    SerialPorts& serialPorts() { return port_.ports(); }
    // What the last serial search (or UsbIdentify) saw on each port.
    const std::vector<PortReport>& usbLastSearch() const { return search_.lastSearch(); }

    // The parallel-port board's search; warns when no port answers.
    bool LptDetect();
    // The same search on `device` alone (a port the technician named).
    bool LptDetectPort(const std::string& device);
    // STOP on the parallel-port board's bus, after each write and when a transfer ends.
    void I2cStop() { lpt_.stopBus(); }
    LptBus& lpt() { return lpt_; }

    void processEvents() { clock_.processEvents(); }
    const BoardTimings& timings() const { return timings_; }
    MessageBoxes& messageBoxes() { return boxes_; }

  private:
    IOTmAPI(SerialPorts& ports, Clock& clock, MessageBoxes& boxes, BoardStatusView& status,
            PresenceTimer& timer, ParallelPortIo* parallel, BitTimer* bitTimer,
            const BoardTimings& timings);

    const BoardTimings timings_;
    Clock& clock_;
    MessageBoxes& boxes_;
    BoardStatusView& status_;
    UsbPort port_;
    UsbBlocks blocks_;
    BoardSearch search_;
    BoardPresence presence_;
    // The parallel port and bit delay of the machine, when none were given.
    std::unique_ptr<ParallelPortIo> ownParallel_;
    std::unique_ptr<BitTimer> ownBitTimer_;
    LptBus lpt_;
};

}  // namespace tevra
