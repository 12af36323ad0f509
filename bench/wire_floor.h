// The protocol floor of a whole-table write and verify over the USB board at 9600 baud: the time
// no transfer can beat, which every benchmark holds its transfers against.
#pragma once

#include <algorithm>
#include <cstddef>

#include "board/board_frame.h"
#include "board/board_timings.h"
#include "board/usb_link.h"

namespace tevra::bench {

// Seconds that `bytes` take on the wire at 9600 baud, 10 bits a byte (8N1).
inline double seconds(std::size_t bytes) {
    return static_cast<double>(bytes) * 10.0 / 9600.0;
}

struct TransferFloor {
    std::size_t writeBytes = 0;   // write frames and their acknowledges
    std::size_t verifyBytes = 0;  // read requests and their replies
    int blocks = 0;
    double writeSeconds = 0;
    // Each read waits out its pause, during which its reply crosses the wire: a block costs the
    // longer of the two, never their sum.
    double verifySeconds = 0;
    double total() const { return writeSeconds + verifySeconds; }
};

// A write of table[0..911] in blocks, each frame answered before the next goes out, and a
// verify that reads it back block by block with the read pause of `timings`.
inline TransferFloor transferFloor(const BoardTimings& timings = BoardTimings{}) {
    TransferFloor f;
    const double pause = timings.readPauseMs / 1000.0;
    for (int cur = 0; cur <= TableBound; cur += UsbLink::kBlockSize) {
        const std::size_t n =
            static_cast<std::size_t>(std::min(UsbLink::kBlockSize, TableBound - cur + 1));
        const std::size_t write = n + 17 + kAckFrameSize;
        const std::size_t request = 18;
        const std::size_t reply = n + kFrameOverhead;
        f.writeBytes += write;
        f.verifyBytes += request + reply;
        f.writeSeconds += seconds(write);
        f.verifySeconds += std::max(pause, seconds(request + reply));
        ++f.blocks;
    }
    return f;
}

}  // namespace tevra::bench
