#pragma once

#include <cstddef>

#include "board/clock.h"
#include "board/serial_ports.h"

namespace tevra {

// One serial port as the USB exchanges use it: opened at 9600 8N1 and closed again, and the
// waits, which poll the clock and the port and let pending events run between polls.
class UsbPort {
  public:
    enum class Wait { Ready, TimedOut, Failed };

    // Longest time a wait blocks before it looks at the clock and the events again.
    static constexpr int kPollSliceMs = 10;

    UsbPort(SerialPorts& ports, Clock& clock) : ports_(ports), clock_(clock) {}

    // OpenBoardPort: opens `port` and sets 9600 8N1; on false the port is closed again.
    bool open(int port);
    // Closes `port`, and the port our own open left open should it be another one.
    bool close(int port);
    // Closes the port our own open left open, if it still is.
    void releaseOpened();

    // Until at least `count` bytes wait on `port`, at most `timeoutMs`.
    Wait waitForQueue(int port, std::size_t count, int timeoutMs);
    // Takes bytes one at a time until the header's first byte; false after `timeoutMs`.
    bool waitForHeaderByte(int port, int timeoutMs);
    // A pause of `ms` with events processed.
    void pause(int ms);

    SerialPorts& ports() { return ports_; }
    Clock& clock() { return clock_; }

  private:
    SerialPorts& ports_;
    Clock& clock_;
    // The port our own open left open, in case BoardPort changed under a running transfer.
    int openedPort_ = -1;
};

}  // namespace tevra
