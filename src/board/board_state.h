#pragma once

#include <string>

#include "board/board_frame.h"

namespace tevra {

// The board state that the USB exchanges, the board search, the presence check and the
// transfer window share. IOTmAPI holds the one instance.
struct BoardState {
    // Number of the board's serial port; -1 while no board is known. Names only a port on
    // which a board answered: a search keeps the port it is trying to itself.
    int BoardPort = -1;
    // The port the board last answered on, as the technician is told it ("/dev/ttyUSB0 (port
    // 2)"); kept after the board is gone.
    std::string BoardPortLabel;
    // Length of the serial port list at the last check.
    int KnownPortCount = 0;
    // Indices 0..last of the last block read.
    ByteVector ReadBuffer;
    // Set only while the start-up search runs (see IOTmAPI::detectAtStartup).
    bool StartupDetect = false;
    // Outcome of the last transfer operation; read by the transfer window.
    bool TransferFailed = false;
};

}  // namespace tevra
