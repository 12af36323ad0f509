#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tevra {

// The parallel port as the board's bus routines see it: one port device at a time, opened
// and claimed, with its data register (written and read back) and its status register.
class ParallelPortIo {
  public:
    virtual ~ParallelPortIo() = default;

    // The devices the board search tries, in this order.
    virtual std::vector<std::string> portList() = 0;

    // Opens `device` and claims the port for this program. On false nothing is open and
    // errorText() tells why (no such device, no permission, in use...).
    virtual bool open(const std::string& device) = 0;
    // Releases the port and closes the device; harmless when nothing is open.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Register access on the open port. With nothing open, or once an access has failed,
    // writes are dropped and reads return 0 (a released data line: nothing acknowledges).
    // failed() tells that an access failed, until the next open.
    virtual void writeData(std::uint8_t value) = 0;
    virtual std::uint8_t readData() = 0;
    virtual std::uint8_t readStatus() = 0;
    virtual bool failed() const = 0;

    // Why the last open or access failed, without the device's name ("cannot open: ...");
    // empty when nothing failed.
    virtual std::string errorText() const = 0;
};

}  // namespace tevra
