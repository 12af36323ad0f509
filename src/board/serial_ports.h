#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tevra {

struct SerialPortEntry {
    int number = 0;      // stable for the life of the process, 1 and up
    std::string device;  // e.g. /dev/ttyUSB0
    bool operator==(const SerialPortEntry&) const = default;
};

// The system's serial ports, addressed by port number, and the operations the board link
// relies on. An operation on a number that is not open fails.
class SerialPorts {
  public:
    virtual ~SerialPorts() = default;

    // The ports the system offers now, in a stable order.
    virtual std::vector<SerialPortEntry> portList() = 0;

    virtual bool open(int port) = 0;
    // Why the last open of `port` failed ("cannot open: ..."), without the device's name;
    // empty once an open succeeded.
    virtual std::string openError(int port) const = 0;
    // The device path of `port`; empty for a number no device has.
    virtual std::string deviceName(int port) const = 0;
    // The number of the device path `device`, for a port named by the technician; a device not
    // seen before is given one.
    virtual int numberOf(const std::string& device) = 0;
    // 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control; modem lines untouched.
    virtual bool setParams(int port) = 0;
    // Discards both received and unsent bytes.
    virtual bool flush(int port) = 0;
    // Hands one whole frame to the port.
    virtual bool write(int port, const std::uint8_t* data, std::size_t size) = 0;
    // Received bytes waiting; negative when the port cannot say (closed, gone).
    virtual int bytesWaiting(int port) = 0;
    // Only called once bytesWaiting showed at least `size` bytes.
    virtual bool read(int port, std::uint8_t* data, std::size_t size) = 0;
    // The next received byte, or -1 when none is waiting.
    virtual int getByte(int port) = 0;
    virtual bool isOpen(int port) = 0;
    virtual bool close(int port) = 0;

    // Blocks until more bytes arrive on `port` or `ms` have passed, whichever comes first.
    // Never returns much earlier without a reason, so a polling loop around it cannot spin.
    virtual void waitForBytes(int port, int ms) = 0;
};

}  // namespace tevra
