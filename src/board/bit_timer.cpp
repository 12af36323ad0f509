/*
 * Implements the steady-clock bit timer. calibrate takes the cheapest per-read cost of
 * steady_clock::now over 16 batches of 256 reads, and shortens the 75 µs target by half of it.
 * wait then spins until that target has passed.
 */
#include "board/bit_timer.h"

#include <algorithm>
#include <array>

namespace tevra {

using Steady = std::chrono::steady_clock;

void SteadyBitTimer::calibrate() {
    // The cheapest of several batches: the batches a preemption hit are longer.
    constexpr int kBatches = 16;
    constexpr int kReads = 256;
    std::array<std::chrono::nanoseconds, kBatches> cost{};
    for (auto& c : cost) {
        const auto begin = Steady::now();
        for (int i = 0; i < kReads; ++i) (void)Steady::now();
        c = (Steady::now() - begin) / kReads;
    }
    clockReadCost_ = *std::min_element(cost.begin(), cost.end());
    // Example: a read costing 40 ns gives a target of 74 980 ns. The target is clamped at zero.
    target_ = std::max(std::chrono::nanoseconds{0}, kBitDelay - clockReadCost_ / 2);
}

void SteadyBitTimer::wait() {
    const auto deadline = Steady::now() + target_;
    while (Steady::now() < deadline) {
    }
}

}  // namespace tevra
