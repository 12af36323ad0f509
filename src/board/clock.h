#pragma once

#include <cstdint>

namespace tevra {

// Time and the event loop as the board waits see them.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() = 0;
    // Runs the window events that are pending (repaints, timers) and returns.
    virtual void processEvents() = 0;
    // Lets the thread sleep; the caller processes events between sleeps.
    virtual void sleepMs(int ms) = 0;
};

}  // namespace tevra
