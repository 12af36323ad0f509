/*
 * Simulates a 24C16 EEPROM as an I2C slave, driven only by writes to the data register.
 * writeData() turns each write into clock edges and START/STOP conditions; byteReceived() and
 * controlByte() decode control, word and data bytes into a page buffer, which stop() commits to
 * memory. Reads shift bytes out MSB first from the address pointer. The bus data line is the wired
 * AND of the PC's and the EEPROM's drivers.
 */
#include "board/testing/eeprom_bus_model.h"

namespace tevra {

namespace {

// Data register bit 0 pulls the clock low, bit 1 the data line; status bit 3 is set while
// the data line is low. The other status inputs are not wired and read as this.
constexpr std::uint8_t kSclPull = 0x01;
constexpr std::uint8_t kSdaPull = 0x02;
constexpr std::uint8_t kSdaLowStatus = 0x08;
constexpr std::uint8_t kIdleStatus = 0x77;

}  // namespace

std::uint8_t EepromBusModel::readStatus() const {
    // A missing board reads as a low data line: 0x7F when low, 0x77 when high.
    const bool low = faults.absent || !sdaLine();
    return static_cast<std::uint8_t>(kIdleStatus | (low ? kSdaLowStatus : 0));
}

void EepromBusModel::writeData(std::uint8_t value) {
    data_ = value;
    if (faults.absent) return;
    // The drivers invert, so a line is high only while its register bit is clear.
    const bool scl = (value & kSclPull) == 0;
    const bool sdaMaster = (value & kSdaPull) == 0;
    // The clock is handled first, so a write that changes both lines sees the data change at the
    // new clock level.
    if (scl != scl_) {
        scl_ = scl;
        if (scl) {
            clockRise();
        } else {
            clockFall();
        }
    }
    if (sdaMaster != sdaMaster_) {
        const bool before = sdaLine();
        sdaMaster_ = sdaMaster;
        const bool after = sdaLine();
        // A data change while the clock is high is a bus condition: rising is STOP, falling is
        // START.
        if (scl_ && before != after) {
            if (after) {
                stop();
            } else {
                start();
            }
        }
    }
}

void EepromBusModel::record(Event::Kind kind, std::uint8_t value, bool ack) {
    if (recordEvents) events_.push_back({kind, value, ack});
}

void EepromBusModel::start() {
    record(startSinceStop_ ? Event::Kind::RepeatedStart : Event::Kind::Start);
    startSinceStop_ = true;
    // A START in the middle of a page write abandons it.
    pending_.fill(-1);
    anyPending_ = false;
    phase_ = Phase::Receive;
    expect_ = Expect::Control;
    bits_ = 0;
    shift_ = 0;
    sdaSlave_ = true;
}

void EepromBusModel::stop() {
    record(Event::Kind::Stop);
    startSinceStop_ = false;
    phase_ = Phase::Idle;
    sdaSlave_ = true;
    if (!anyPending_) return;
    for (int offset = 0; offset < kPageSize; ++offset) {
        if (pending_[static_cast<std::size_t>(offset)] >= 0) {
            memory_[static_cast<std::size_t>(pageBase_) + static_cast<std::size_t>(offset)] =
                static_cast<std::uint8_t>(pending_[static_cast<std::size_t>(offset)]);
        }
    }
    pending_.fill(-1);
    anyPending_ = false;
    ++pagesStored_;
    // Starts the write cycle, during which control bytes are refused writeCyclePolls times.
    busyPolls_ = writeCyclePolls;
    if (onStore) onStore(pageBase_, kPageSize);
}

void EepromBusModel::clockRise() {
    switch (phase_) {
        case Phase::Receive:
            // Bits are sampled on the rising edge, MSB first.
            shift_ = static_cast<std::uint8_t>((shift_ << 1) | (sdaLine() ? 1 : 0));
            ++bits_;
            break;
        case Phase::AckIn:
            // The PC acknowledges by pulling the line low.
            masterAck_ = !sdaLine();
            break;
        case Phase::Idle:
        case Phase::AckOut:
        case Phase::Transmit:
            break;
    }
}

void EepromBusModel::clockFall() {
    switch (phase_) {
        case Phase::Receive:
            if (bits_ == 8) {
                // After the eighth bit the EEPROM pulls the line low to acknowledge, during the
                // ninth clock.
                acking_ = byteReceived(shift_);
                sdaSlave_ = !acking_;
                phase_ = Phase::AckOut;
            }
            break;
        case Phase::AckOut:
            sdaSlave_ = true;
            bits_ = 0;
            shift_ = 0;
            // A refused byte leaves the EEPROM idle until the next START.
            if (!acking_) {
                phase_ = Phase::Idle;
            } else if (reading_) {
                phase_ = Phase::Transmit;
                loadNextByte();
                driveBit();
            } else {
                phase_ = Phase::Receive;
            }
            break;
        case Phase::Transmit:
            ++bits_;
            if (bits_ == 8) {
                sdaSlave_ = true;  // the PC acknowledges on the ninth clock
                phase_ = Phase::AckIn;
            } else {
                driveBit();
            }
            break;
        case Phase::AckIn:
            // The PC's acknowledge decides whether another byte follows or the read ends.
            record(Event::Kind::ByteOut, out_, masterAck_);
            ++bytesSent_;
            if (onByteSent) onByteSent();
            if (masterAck_) {
                phase_ = Phase::Transmit;
                bits_ = 0;
                loadNextByte();
                driveBit();
            } else {
                phase_ = Phase::Idle;
            }
            break;
        case Phase::Idle:
            break;
    }
}

bool EepromBusModel::controlByte(std::uint8_t value) {
    if ((value & 0xF0) != 0xA0 || faults.neverAck) return false;
    if (busyPolls_ > 0) {
        --busyPolls_;
        ++busyRefusals_;
        return false;
    }
    // A device slow to answer its address; once it has, the read that follows a repeated
    // START is acknowledged at once.
    const bool selectsRead = (value & 0x01) != 0;
    // Only write-selecting bytes are refused; with controlAckAtTry 3, tries 1 and 2 are refused
    // and the third is acknowledged, resetting the streak.
    if (!selectsRead && faults.controlAckAtTry > 1 && refusedStreak_ + 1 < faults.controlAckAtTry) {
        ++refusedStreak_;
        return false;
    }
    refusedStreak_ = 0;
    block_ = (value >> 1) & 0x07;
    reading_ = (value & 0x01) != 0;
    expect_ = Expect::Word;
    return true;
}

bool EepromBusModel::byteReceived(std::uint8_t value) {
    bool ack = false;
    switch (expect_) {
        case Expect::Control:
            ack = controlByte(value);
            break;
        case Expect::Word:
            ack = !faults.neverAck;
            if (ack) {
                // Control bits 1 to 3 give the high address bits, so block 5 and word 0x3A give
                // pointer 0x53A and page base 0x530.
                pointer_ = (block_ << 8) | value;
                pageBase_ = pointer_ & ~(kPageSize - 1);
                expect_ = Expect::Data;
            }
            break;
        case Expect::Data:
            ack = !faults.neverAck && pointer_ != faults.dropDataAckAt;
            // One-shot: the fault switches off on the first byte written to that address.
            if (pointer_ == faults.dropDataAckAt) faults.dropDataAckAt = -1;
            if (ack) {
                ++bytesTaken_;
                pending_[static_cast<std::size_t>(pointer_ & (kPageSize - 1))] = value;
                anyPending_ = true;
                // The page buffer wraps inside its page.
                pointer_ = pageBase_ | ((pointer_ + 1) & (kPageSize - 1));
            }
            break;
    }
    record(Event::Kind::ByteIn, value, ack);
    return ack;
}

void EepromBusModel::loadNextByte() {
    out_ = memory_[static_cast<std::size_t>(pointer_)];
    // The flip is not one-shot; each read of that address is altered.
    if (pointer_ == faults.flipReadBitAt) out_ ^= static_cast<std::uint8_t>(1u << faults.flipBit);
    // Sequential reads run on across the blocks and wrap at the end of the memory.
    pointer_ = (pointer_ + 1) % static_cast<int>(kSize);
}

void EepromBusModel::driveBit() {
    // bits_ counts bits already sent, so bit 0 of the count drives bit 7 of the byte.
    sdaSlave_ = ((out_ >> (7 - bits_)) & 1) != 0;
}

}  // namespace tevra
