#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "board/clock.h"

namespace tevra {

// Time that moves only when someone sleeps or waits on it, so time-outs cost no real time.
// Actions scheduled with at() run inside processEvents() once their time has come, the way
// window timers run inside a wait.
class FakeClock : public Clock {
  public:
    std::int64_t nowMs() override;
    void processEvents() override;
    void sleepMs(int ms) override { advance(ms); }

    void advance(std::int64_t ms);
    void at(std::int64_t whenMs, std::function<void()> action);
    int eventRuns() const { return eventRuns_; }

  private:
    struct Scheduled {
        std::int64_t when;
        std::function<void()> action;
    };
    std::int64_t now_ = 0;
    int eventRuns_ = 0;
    // Reads of the clock since time last moved: a wait that never lets time pass spins.
    long readsWithoutProgress_ = 0;
    std::vector<Scheduled> scheduled_;
};

}  // namespace tevra
