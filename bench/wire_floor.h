// The protocol floor of a whole-table write and verify over the USB board at 9600 baud: what
// the board and station benchmarks hold their transfers against.
#pragma once

#include <algorithm>
#include <cstddef>

#include "board/board_frame.h"
#include "board/board_timings.h"
#include "board/usb_link.h"

namespace tevra::bench {

// Bytes on the wire, both ways, for a write of table[0..911] and for a verify of it.
struct Wire {
    std::size_t write = 0;
    std::size_t verify = 0;
};

inline Wire wireBytes() {
    Wire w;
    for (int cur = 0; cur <= TableBound; cur += UsbLink::kBlockSize) {
        const std::size_t n =
            static_cast<std::size_t>(std::min(UsbLink::kBlockSize, TableBound - cur + 1));
        w.write += n + 17 + kAckFrameSize;    // write frame and its acknowledge
        w.verify += 18 + n + kFrameOverhead;  // read request and its reply
    }
    return w;
}

inline double seconds(std::size_t bytes) {
    return static_cast<double>(bytes) * 10.0 / 9600.0;
}

// Both wires and the read pauses (the default timings), which a verify spends waiting.
inline double writeVerifyFloorSeconds() {
    const Wire wire = wireBytes();
    const int blocks = (TableBound + UsbLink::kBlockSize) / UsbLink::kBlockSize;
    return seconds(wire.write + wire.verify) + blocks * BoardTimings{}.readPauseMs / 1000.0;
}

}  // namespace tevra::bench
