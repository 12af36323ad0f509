#include "board/lpt_transfer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "board/board_messages.h"

namespace tevra {

namespace {

constexpr int kPage = 16;

// Releases the port however the operation ends, so other programs can use it in between, and
// leaves the bus stopped first: a failure leaves it in the middle of a byte, SCL low.
class PortSession {
  public:
    explicit PortSession(LptBus& bus) : bus_(bus) {}
    ~PortSession() {
        bus_.endTransaction();
        bus_.closePort();
    }
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

  private:
    LptBus& bus_;
};

}  // namespace

void LptTransfer::start(int max, int first, BarColour colour, std::string_view text) {
    view_.setProgressMax(max);
    view_.setProgressPosition(first);
    view_.setProgressColour(colour);
    view_.setOperationText(std::string(text));
    bus_.processEvents();
}

void LptTransfer::showProgress(int position) {
    view_.setProgressPosition(position);
    // The bit delay is a busy wait: without this the window would paint nothing until the end.
    bus_.processEvents();
}

bool LptTransfer::ready(int first, int last) {
    if (first < 0 || first > last || last > TableBound) return false;
    return bus_.openPort() && bus_.busReleased();
}

void LptTransfer::fail(std::string_view message) {
    bus_.messageBoxes().ok(std::string(message));
    transferFailed_ = true;
}

void LptTransfer::lpt_writeall(const PagerTable& table, int first, int last) {
    start(last - kPage, first, BarColour::highlight(), kLabelWriting);
    transferFailed_ = false;
    PortSession session(bus_);
    if (!ready(first, last)) return fail(kMsgWriteError);
    for (int i = first; i <= last; ++i) {
        if (i % kPage == 0 || i == first) {
            bus_.I2cStop();
            const bool polled = bus_.ackPolling(LptBus::controlByte(i));
            if (i % kPage == 0) showProgress(i);
            if (!polled || !bus_.I2cWriteByte(LptBus::wordAddress(i))) return fail(kMsgWriteError);
        }
        if (!bus_.I2cWriteByte(table[static_cast<std::size_t>(i)])) return fail(kMsgWriteError);
    }
    // The closing STOP; a board that went away during the write no longer holds the bus,
    // though every byte looked acknowledged.
    if (!bus_.busReleased()) fail(kMsgWriteError);
}

void LptTransfer::lpt_readall(int first, int last, PagerTable& table,
                              const std::function<void()>& reload) {
    start(last - 2 * kPage, first, BarColour::fixed(kPurple), kLabelReading);
    transferFailed_ = false;
    // The table changes only once the whole range has been read.
    std::vector<std::uint8_t> buffer;
    if (!readRange(first, last, buffer)) return fail(kMsgReadError);
    bus_.messageBoxes().ok(std::string(kMsgReadSuccess));
    std::copy(buffer.begin(), buffer.end(), table.bytes().begin() + first);
    if (reload) reload();
}

bool LptTransfer::readRange(int first, int last, std::vector<std::uint8_t>& buffer) {
    PortSession session(bus_);
    if (!ready(first, last)) return false;
    buffer.assign(static_cast<std::size_t>(last - first) + 1, 0);
    for (int i = first; i <= last; ++i) {
        // A range that ends on a page boundary opens its last byte too: after a byte
        // without acknowledge the EEPROM sends nothing more.
        if ((i % kPage == 0 || i == first) && !bus_.randomReadOpening(i)) return false;
        std::uint8_t& byte = buffer[static_cast<std::size_t>(i - first)];
        if (i == last) {
            byte = bus_.I2cReadByte(255);
        } else if ((i + 1) % kPage == 0) {
            byte = bus_.I2cReadByte(255);
            showProgress(i);
        } else {
            byte = bus_.I2cReadByte(0);
        }
    }
    // A board that went away during the read gave zeros that looked like data.
    return bus_.busReleased();
}

void LptTransfer::lpt_verify(const PagerTable& table, int first, int last) {
    start(last - kPage, first, BarColour::fixed(kPurple), kLabelVerifying);
    transferFailed_ = false;
    PortSession session(bus_);
    if (!ready(first, last) || !bus_.randomReadOpening(first)) return fail(kMsgReadError);
    for (int i = first; i < last; ++i) {
        if (bus_.I2cReadByte(0) != table[static_cast<std::size_t>(i)]) {
            bus_.I2cReadByte(255);
            // Without a board on the bus, or with a port that failed, the bytes were not the
            // pager's: that is no verdict on it.
            return fail(bus_.busReleased() ? kMsgVerifyError : kMsgReadError);
        }
        if (i % kPage == 0) showProgress(i);
    }
    const std::uint8_t lastByte = bus_.I2cReadByte(255);
    if (!bus_.busReleased()) return fail(kMsgReadError);
    if (lastByte == table[static_cast<std::size_t>(last)]) {
        bus_.messageBoxes().ok(std::string(kMsgVerifySuccess));
    } else {
        fail(kMsgVerifyError);
    }
}

}  // namespace tevra
