/*
 * Handles one presence-timer tick. When no board is known and more serial ports are listed than at
 * the last tick, it runs a USB search. Otherwise it checks whether the known board's port number
 * is still listed. It then shows the matching line and stores the new port count.
 */
#include "board/board_presence.h"

#include <algorithm>
#include <vector>

#include "board/board_line.h"

namespace tevra {

void BoardPresence::timer1Tick() {
    timer_.setEnabled(false);
    const std::vector<SerialPortEntry> list = ports_.portList();
    const int listed = static_cast<int>(list.size());
    bool present = false;
    if (state_.BoardPort < 0 && state_.KnownPortCount < listed) {
        present = search_.UsbDetect();
    } else {
        const int board = state_.BoardPort;
        present = std::any_of(list.begin(), list.end(),
                              [board](const SerialPortEntry& e) { return e.number == board; });
    }
    if (present) {
        showBoardConnected(status_);
    } else {
        showBoardDisconnected(state_, status_);
    }
    state_.KnownPortCount = listed;
    timer_.setEnabled(true);
}

}  // namespace tevra
