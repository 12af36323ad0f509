#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board/board_state.h"
#include "board/board_status_view.h"
#include "board/board_timings.h"
#include "board/message_boxes.h"
#include "board/port_report.h"
#include "board/presence_timer.h"
#include "board/usb_blocks.h"
#include "board/usb_port.h"

namespace tevra {

// The search of the serial ports for the USB board. The port being tried stays inside the
// search: BoardPort changes only when a board has answered, and while a search runs no
// transfer may start (see running()).
class BoardSearch {
  public:
    BoardSearch(BoardState& state, UsbPort& port, UsbBlocks& blocks, MessageBoxes& boxes,
                PresenceTimer& timer, BoardStatusView& status, const BoardTimings& timings)
        : state_(state),
          port_(port),
          blocks_(blocks),
          boxes_(boxes),
          timer_(timer),
          status_(status),
          timings_(timings) {}

    // UsbDetect: searches the serial port list. True when a board answered; BoardPort then
    // holds its port, which is closed again.
    bool UsbDetect() { return detect(std::nullopt); }
    // The same search restricted to one port (a port the technician named).
    bool UsbDetectPort(int port) { return detect(port); }
    // Asks `port` whether a board is there; changes no board state and shows nothing.
    bool UsbIdentify(int port);
    // Asks every port of the list but those whose device is in `skip` whether a board is
    // there; changes no board state and shows nothing. The ports that answered, in list order.
    std::vector<int> UsbFindAll(const std::vector<std::string>& skip);
    // True while a search is trying ports.
    bool running() const { return running_ > 0; }
    // One line per port the last search tried (the last UsbIdentify: its port alone), with
    // why a port could not be used. The window's detail line shows their summary.
    const std::vector<PortReport>& lastSearch() const { return lastSearch_; }

  private:
    bool detect(std::optional<int> only);
    bool identify(int port, PortReport& report);
    bool identifySafely(int port, PortReport& report);

    BoardState& state_;
    UsbPort& port_;
    UsbBlocks& blocks_;
    MessageBoxes& boxes_;
    PresenceTimer& timer_;
    BoardStatusView& status_;
    const BoardTimings& timings_;
    int running_ = 0;
    std::vector<PortReport> lastSearch_;
};

}  // namespace tevra
