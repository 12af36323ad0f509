#include "board/usb_port.h"

#include <algorithm>
#include <cstdint>

#include "board/board_frame.h"

namespace tevra {

namespace {

int sliceFor(std::int64_t elapsed, int timeoutMs) {
    // Wake just after the deadline so the next look sees it passed.
    const std::int64_t left = timeoutMs - elapsed + 1;
    return static_cast<int>(std::clamp<std::int64_t>(left, 1, UsbPort::kPollSliceMs));
}

}  // namespace

bool UsbPort::open(int port) {
    if (ports_.open(port)) {
        if (ports_.setParams(port)) {
            openedPort_ = port;
            return true;
        }
    }
    ports_.close(port);
    return false;
}

bool UsbPort::close(int port) {
    const bool ok = ports_.close(port);
    releaseOpened();
    return ok;
}

void UsbPort::releaseOpened() {
    if (openedPort_ >= 0 && ports_.isOpen(openedPort_)) ports_.close(openedPort_);
    openedPort_ = -1;
}

UsbPort::Wait UsbPort::waitForQueue(int port, std::size_t count, int timeoutMs) {
    const std::int64_t start = clock_.nowMs();
    for (;;) {
        // The time first, then the queue: bytes that came before the deadline count, even
        // when a busy machine kept this process from looking until after it.
        const std::int64_t elapsed = clock_.nowMs() - start;
        const int waiting = ports_.bytesWaiting(port);
        if (waiting < 0) return Wait::Failed;
        if (static_cast<std::size_t>(waiting) >= count) return Wait::Ready;
        if (elapsed > timeoutMs) return Wait::TimedOut;
        clock_.processEvents();
        ports_.waitForBytes(port, sliceFor(elapsed, timeoutMs));
    }
}

bool UsbPort::waitForHeaderByte(int port, int timeoutMs) {
    const std::int64_t start = clock_.nowMs();
    for (;;) {
        const std::int64_t elapsed = clock_.nowMs() - start;
        const int c = ports_.getByte(port);
        if (c == kHeaderFirstByte) return true;
        if (elapsed > timeoutMs) return false;
        if (c >= 0 && c <= 0xFF) continue;  // dropped; look at the next one at once
        clock_.processEvents();
        ports_.waitForBytes(port, sliceFor(elapsed, timeoutMs));
    }
}

void UsbPort::pause(int ms) {
    const std::int64_t start = clock_.nowMs();
    for (;;) {
        clock_.processEvents();
        const std::int64_t elapsed = clock_.nowMs() - start;
        if (elapsed >= ms) return;
        clock_.sleepMs(static_cast<int>(std::min<std::int64_t>(ms - elapsed, kPollSliceMs)));
    }
}

}  // namespace tevra
