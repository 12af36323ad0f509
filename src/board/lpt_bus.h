#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/bit_timer.h"
#include "board/clock.h"
#include "board/frame_trace.h"
#include "board/message_boxes.h"
#include "board/parallel_port_io.h"
#include "board/port_report.h"

namespace tevra {

using LptPortReport = PortReport;

// The parallel-port board's I2C bus: the PC drives the pager EEPROM's clock and data lines
// through the port's data register and reads the data line on status bit 3. Everything
// runs on the calling thread; only DelayMs lets window events run.
class LptBus {
  public:
    static constexpr std::uint8_t kLinesReleased = 0xFC;
    static constexpr std::uint8_t kSclBit = 0x01;
    static constexpr std::uint8_t kSdaBit = 0x02;
    static constexpr std::uint8_t kSdaLowStatus = 0x08;
    static constexpr int kAckPollTries = 10;
    static constexpr int kProbeStepMs = 50;
    // Longest time DelayMs sleeps before it runs the window events again.
    static constexpr int kPollSliceMs = 10;

    LptBus(ParallelPortIo& port, BitTimer& timer, Clock& clock, MessageBoxes& boxes);

    // The value last written to the data register by the line routines, START and STOP.
    std::uint8_t LptLines = kLinesReleased;
    // The port device in use: the one the search found, or the last one it tried.
    std::string LptDevice;

    // The control byte (reading: plus 1) and word address of EEPROM address `address`.
    static std::uint8_t controlByte(int address);
    static std::uint8_t wordAddress(int address);

    void SclHigh();
    void SclLow();
    void SdaHigh();
    void SdaLow();
    void I2cStart();
    void I2cStop();
    // True when the EEPROM acknowledged.
    bool I2cWriteByte(std::uint8_t value);
    // Acknowledges the byte when `nack` is 0.
    std::uint8_t I2cReadByte(std::uint8_t nack);
    void BitDelay() { timer_.wait(); }
    void CalibrateBitDelay() { timer_.calibrate(); }
    // Waits while the window events run.
    void DelayMs(int ms);

    // START and the control byte until the EEPROM acknowledges, at most kAckPollTries times.
    bool ackPolling(std::uint8_t control);
    // ACK polling at `address`, then its word address, a repeated START and the control byte
    // for reading. False when the polling failed.
    bool randomReadOpening(int address);

    // Tries the ports in list order; the first on which the board answers becomes LptDevice.
    // Warns when none does.
    bool LptDetect();
    // The same search on `device` alone (a port the technician named).
    bool LptDetectPort(const std::string& device);
    // Every port of the list but those in `skip` on which the board answers; shows nothing.
    std::vector<std::string> LptFindAll(const std::vector<std::string>& skip);
    // Whether the board answers on `device`; opens and releases the port.
    bool LptProbe(const std::string& device);
    // One line per port the last LptDetect tried (or per LptProbe since then).
    const std::vector<LptPortReport>& lastSearch() const { return lastSearch_; }
    void forgetSearch() { lastSearch_.clear(); }

    // Opens LptDevice unless a port is open already.
    bool openPort();
    void closePort() { port_.close(); }
    // STOP, then the released data line must read high. With no board on the port the
    // status input reads "low", and every acknowledge would look given.
    bool busReleased();
    // A STOP on LptDevice, opening the port for it when it is not open.
    void stopBus();
    // A STOP on the open port unless one has freed the bus already, so that no transfer
    // leaves the port with SCL held low. The EEPROM stores what it got of a page being sent,
    // as it does at the STOP the window sends after every write.
    void endTransaction();
    bool portFailed() const { return port_.failed(); }
    std::string portError() const { return port_.errorText(); }

    void processEvents() { clock_.processEvents(); }
    MessageBoxes& messageBoxes() { return boxes_; }
    ParallelPortIo& port() { return port_; }
    // Every bus transaction from now on goes to `trace` (null: none).
    void setTrace(FrameTrace* trace) { trace_ = trace; }

  private:
    bool detect(const std::vector<std::string>& devices);
    void writeLines();
    bool dataLineLow() { return (port_.readStatus() & kSdaLowStatus) != 0; }

    ParallelPortIo& port_;
    BitTimer& timer_;
    Clock& clock_;
    MessageBoxes& boxes_;
    std::vector<LptPortReport> lastSearch_;
    FrameTrace* trace_ = nullptr;
    // The port the bus is driven on, for the trace.
    std::string traceDevice_;
};

}  // namespace tevra
