#pragma once

#include "board/board_search.h"
#include "board/board_state.h"
#include "board/board_status_view.h"
#include "board/presence_timer.h"
#include "board/serial_ports.h"

namespace tevra {

// The presence check that the main window's Timer1 runs with the USB board (every
// BoardTimings::presenceIntervalMs).
class BoardPresence {
  public:
    BoardPresence(BoardState& state, SerialPorts& ports, BoardStatusView& status,
                  PresenceTimer& timer, BoardSearch& search)
        : state_(state), ports_(ports), status_(status), timer_(timer), search_(search) {}

    // Timer1's handler: while a board is known, checks that its port is still listed; while
    // none is, searches once a port has been added. Shows the outcome on the message line.
    void timer1Tick();

  private:
    BoardState& state_;
    SerialPorts& ports_;
    BoardStatusView& status_;
    PresenceTimer& timer_;
    BoardSearch& search_;
};

}  // namespace tevra
