#pragma once

#include <chrono>
#include <cstdint>

namespace tevra {

// The short wait between two line changes on the parallel-port bus.
class BitTimer {
  public:
    virtual ~BitTimer() = default;
    // Sets the timer up; run once at start-up.
    virtual void calibrate() {}
    // Waits one bit delay without yielding and without running window events.
    virtual void wait() = 0;
};

// Busy-waits against the steady clock, so the delay does not depend on the machine's speed.
class SteadyBitTimer : public BitTimer {
  public:
    static constexpr std::chrono::nanoseconds kBitDelay{75'000};

    // Measures what one look at the clock costs; the wait ends that much earlier on average,
    // since its last look overshoots the deadline by up to one look.
    void calibrate() override;
    void wait() override;

    std::chrono::nanoseconds clockReadCost() const { return clockReadCost_; }

  private:
    std::chrono::nanoseconds target_{kBitDelay};
    std::chrono::nanoseconds clockReadCost_{0};
};

}  // namespace tevra
