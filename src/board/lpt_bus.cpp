/*
 * Drives the EEPROM's I2C bus by bit-banging the parallel port. The line routines keep LptLines in
 * step with the data register, and START and STOP build the byte routines' framing. The addressing
 * helpers, ACK polling and random-read opening build on these. The probe routines open each port,
 * check that a board pulls the data line, record a report per port and close the port again.
 */
#include "board/lpt_bus.h"

#include <algorithm>

#include "board/board_messages.h"

namespace tevra {

LptBus::LptBus(ParallelPortIo& port, BitTimer& timer, Clock& clock, MessageBoxes& boxes)
    : port_(port), timer_(timer), clock_(clock), boxes_(boxes) {}

// EEPROM address bits 8 to 10 become bits 1 to 3 of the control byte: 0x3A5 gives 0xA0 | (0x300 >>
// 7) = 0xA6, with word address 0xA5.
std::uint8_t LptBus::controlByte(int address) {
    return static_cast<std::uint8_t>(0xA0 | ((address & 0x700) >> 7));
}

std::uint8_t LptBus::wordAddress(int address) {
    return static_cast<std::uint8_t>(address & 0xFF);
}

void LptBus::writeLines() {
    port_.writeData(LptLines);
}

// In these four routines a cleared bit releases a line and a set bit holds it low; each writes the
// whole LptLines, so the other line keeps its state.
void LptBus::SclHigh() {
    LptLines &= static_cast<std::uint8_t>(~kSclBit);
    writeLines();
}

void LptBus::SclLow() {
    LptLines |= kSclBit;
    writeLines();
}

void LptBus::SdaHigh() {
    LptLines &= static_cast<std::uint8_t>(~kSdaBit);
    writeLines();
}

void LptBus::SdaLow() {
    LptLines |= kSdaBit;
    writeLines();
}

void LptBus::I2cStart() {
    // 0xFC releases both lines, 0xFE pulls SDA down while SCL stays released, and 0xFF pulls SCL
    // down too. LptLines is set by hand because these writes bypass writeLines.
    port_.writeData(0xFC);
    BitDelay();
    port_.writeData(0xFE);
    BitDelay();
    port_.writeData(0xFF);
    LptLines = 0xFF;
    BitDelay();
    if (trace_ != nullptr) trace_->i2cStart();
}

void LptBus::I2cStop() {
    // The reverse of I2cStart: SCL is released while SDA is held, then SDA is released, leaving
    // LptLines at kLinesReleased.
    port_.writeData(0xFF);
    BitDelay();
    port_.writeData(0xFE);
    BitDelay();
    port_.writeData(0xFC);
    LptLines = 0xFC;
    BitDelay();
    if (trace_ != nullptr) trace_->i2cStop(traceDevice_);
}

bool LptBus::I2cWriteByte(std::uint8_t value) {
    for (int bit = 7; bit >= 0; --bit) {
        if (((value >> bit) & 1) != 0) {
            SdaHigh();
        } else {
            SdaLow();
        }
        BitDelay();
        SclHigh();
        BitDelay();
        SclLow();
        BitDelay();
    }
    // SDA is released for the ninth clock so the EEPROM can pull it low as its acknowledge; a
    // failed port reads status 0, which counts as no acknowledge.
    SdaHigh();
    BitDelay();
    SclHigh();
    BitDelay();
    const bool acknowledged = dataLineLow();
    SclLow();
    BitDelay();
    if (trace_ != nullptr) trace_->i2cSent(value, acknowledged);
    return acknowledged;
}

std::uint8_t LptBus::I2cReadByte(std::uint8_t nack) {
    std::uint8_t value = 0;
    SdaHigh();
    for (int i = 0; i < 8; ++i) {
        value = static_cast<std::uint8_t>(value << 1);
        SclHigh();
        BitDelay();
        if (!dataLineLow()) value |= 1;
        SclLow();
        BitDelay();
    }
    // Holding SDA low acknowledges and asks for the next byte; releasing it ends a sequential
    // read.
    if (nack == 0) {
        SdaLow();
    } else {
        SdaHigh();
    }
    BitDelay();
    SclHigh();
    BitDelay();
    SclLow();
    BitDelay();
    if (trace_ != nullptr) trace_->i2cRead(value);
    return value;
}

// Runs window events between sleeps of at most kPollSliceMs, so 25 ms sleeps about 10, 10 and 5;
// zero or negative returns after one event run.
void LptBus::DelayMs(int ms) {
    const std::int64_t start = clock_.nowMs();
    for (;;) {
        clock_.processEvents();
        const std::int64_t elapsed = clock_.nowMs() - start;
        if (elapsed >= ms) return;
        clock_.sleepMs(static_cast<int>(std::min<std::int64_t>(ms - elapsed, kPollSliceMs)));
    }
}

bool LptBus::ackPolling(std::uint8_t control) {
    // The EEPROM ignores its control byte while storing a page. Each retry is a repeated START
    // without a STOP.
    for (int tries = 1;; ++tries) {
        I2cStart();
        if (I2cWriteByte(control)) return true;
        if (tries == kAckPollTries) return false;
    }
}

bool LptBus::randomReadOpening(int address) {
    const std::uint8_t control = controlByte(address);
    if (!ackPolling(control)) return false;
    // The acknowledges of the word address and the read control byte go unchecked.
    I2cWriteByte(wordAddress(address));
    I2cStart();
    I2cWriteByte(static_cast<std::uint8_t>(control + 1));
    return true;
}

bool LptBus::LptDetect() {
    return detect(port_.portList());
}

bool LptBus::LptDetectPort(const std::string& device) {
    return detect({device});
}

bool LptBus::detect(const std::vector<std::string>& devices) {
    LptLines = kLinesReleased;
    lastSearch_.clear();
    for (const std::string& device : devices) {
        // Set before each probe, so after a failed search LptDevice holds the last device tried.
        LptDevice = device;
        if (LptProbe(device)) return true;
    }
    boxes_.ok(std::string(kMsgLptBoardNotResponding), MessageIcon::Exclamation);
    return false;
}

std::vector<std::string> LptBus::LptFindAll(const std::vector<std::string>& skip) {
    LptLines = kLinesReleased;
    lastSearch_.clear();
    std::vector<std::string> found;
    for (const std::string& device : port_.portList()) {
        if (std::find(skip.begin(), skip.end(), device) != skip.end()) continue;
        if (LptProbe(device)) found.push_back(device);
    }
    return found;
}

bool LptBus::LptProbe(const std::string& device) {
    LptPortReport report{device, 0, false, false, {}};
    traceDevice_ = device;
    if (!port_.open(device)) {
        report.reason = port_.errorText();
        if (trace_ != nullptr) trace_->note(device, report.reason);
        lastSearch_.push_back(report);
        return false;
    }
    report.opened = true;
    I2cStop();
    DelayMs(kProbeStepMs);
    I2cStop();
    DelayMs(kProbeStepMs);
    SclLow();
    // Read-modify-write keeps the register's other bits.
    port_.writeData(static_cast<std::uint8_t>(port_.readData() | kSdaBit));
    DelayMs(kProbeStepMs);
    port_.writeData(static_cast<std::uint8_t>(port_.readData() & ~kSdaBit));
    DelayMs(kProbeStepMs);
    // With no board the status input reads low, so only a high line counts as an answer.
    report.answered = !dataLineLow();
    I2cStop();
    // A port that failed under us has not shown a board, whatever it read.
    if (port_.failed()) {
        report.answered = false;
        report.reason = port_.errorText();
    }
    port_.close();
    if (trace_ != nullptr) trace_->note(device, "probe: " + portState(report));
    lastSearch_.push_back(report);
    return report.answered;
}

bool LptBus::openPort() {
    if (port_.isOpen()) return true;
    traceDevice_ = LptDevice;
    if (LptDevice.empty()) return false;
    const bool opened = port_.open(LptDevice);
    if (trace_ != nullptr) trace_->note(LptDevice, opened ? "open" : port_.errorText());
    return opened;
}

bool LptBus::busReleased() {
    I2cStop();
    return !dataLineLow() && !port_.failed();
}

void LptBus::endTransaction() {
    // I2cStop leaves LptLines at kLinesReleased, so a second STOP is skipped. Writes to a closed
    // or failed port would be dropped anyway.
    if (!port_.isOpen() || port_.failed() || LptLines == kLinesReleased) return;
    I2cStop();
}

void LptBus::stopBus() {
    const bool wasOpen = port_.isOpen();
    if (!openPort()) return;
    I2cStop();
    // Closes the port only when this call opened it.
    if (!wasOpen) port_.close();
}

}  // namespace tevra
