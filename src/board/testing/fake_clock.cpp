/*
 * Provides a test clock whose time moves only through sleepMs() or advance(). It runs scheduled
 * actions from processEvents().
 */
#include "board/testing/fake_clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tevra {

namespace {

constexpr long kSpinLimit = 5'000'000;

}  // namespace

std::int64_t FakeClock::nowMs() {
    // Aborts after five million reads with no time passing, so a wait loop that never sleeps fails
    // loudly.
    if (++readsWithoutProgress_ > kSpinLimit) {
        std::fprintf(stderr,
                     "FakeClock: read %ld times at %lld ms without time passing; a wait "
                     "is spinning\n",
                     readsWithoutProgress_, static_cast<long long>(now_));
        std::abort();
    }
    return now_;
}

void FakeClock::advance(std::int64_t ms) {
    // Zero or negative steps leave both the time and the spin count untouched.
    if (ms <= 0) return;
    now_ += ms;
    readsWithoutProgress_ = 0;
}

void FakeClock::at(std::int64_t whenMs, std::function<void()> action) {
    scheduled_.push_back({whenMs, std::move(action)});
}

void FakeClock::processEvents() {
    ++eventRuns_;
    for (;;) {
        // Searches from the start each round, so actions that a run action schedules for the
        // current time run in the same call.
        auto due = std::find_if(scheduled_.begin(), scheduled_.end(),
                                [this](const Scheduled& s) { return s.when <= now_; });
        if (due == scheduled_.end()) return;
        // Run outside the list: an action may schedule more.
        const auto action = std::move(due->action);
        scheduled_.erase(due);
        action();
    }
}

}  // namespace tevra
