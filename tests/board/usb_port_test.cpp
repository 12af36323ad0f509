#include "board/usb_port.h"

#include <gtest/gtest.h>

#include "board/board_frame.h"
#include "board/testing/fake_clock.h"
#include "board/testing/scripted_serial_ports.h"

namespace tevra {
namespace {

// A machine so busy that this process is stopped for a while right at its `stallAt`th look
// at the clock.
class StallingClock : public FakeClock {
  public:
    StallingClock(int stallAt, std::int64_t stallMs) : stallAt_(stallAt), stallMs_(stallMs) {}
    std::int64_t nowMs() override {
        if (++reads_ == stallAt_) advance(stallMs_);
        return FakeClock::nowMs();
    }

  private:
    int stallAt_;
    std::int64_t stallMs_;
    int reads_ = 0;
};

// However late the process looks, bytes that came before the deadline are taken, and bytes
// that came after it are not.
TEST(UsbPortWaits, BytesBeforeTheDeadlineCountWhateverTheStall) {
    constexpr int kTimeoutMs = 2000;
    const struct {
        int arrivalMs;
        bool ready;
    } cases[] = {{1500, true}, {5000, false}};
    for (const auto& c : cases) {
        for (int stallAt = 1; stallAt <= 6; ++stallAt) {
            SCOPED_TRACE("bytes at " + std::to_string(c.arrivalMs) + " ms, stall at read " +
                         std::to_string(stallAt));
            StallingClock clock(stallAt, 2500);
            ScriptedSerialPorts ports(clock);
            ScriptedPeer& peer = ports.addPort(1);
            ASSERT_TRUE(ports.open(1));
            peer.send(ByteVector(10, kHeaderFirstByte), c.arrivalMs);
            UsbPort port(ports, clock);
            EXPECT_EQ(port.waitForQueue(1, 10, kTimeoutMs),
                      c.ready ? UsbPort::Wait::Ready : UsbPort::Wait::TimedOut);

            StallingClock headerClock(stallAt, 2500);
            ScriptedSerialPorts headerPorts(headerClock);
            ScriptedPeer& headerPeer = headerPorts.addPort(1);
            ASSERT_TRUE(headerPorts.open(1));
            headerPeer.send(ByteVector{kHeaderFirstByte}, c.arrivalMs);
            UsbPort headerPort(headerPorts, headerClock);
            EXPECT_EQ(headerPort.waitForHeaderByte(1, kTimeoutMs), c.ready);
        }
    }
}

}  // namespace
}  // namespace tevra
