#pragma once

#include <map>
#include <string>
#include <vector>

#include "board/board_frame.h"
#include "board/frame_trace.h"
#include "board/serial_ports.h"

namespace tevra {

// Serial ports that write every frame sent and received to a trace: the one point all board
// traffic of the USB link passes. Bytes taken one at a time while a reply's head is looked
// for join the bytes read after them, so a reply is one line.
class TracingSerialPorts : public SerialPorts {
  public:
    TracingSerialPorts(SerialPorts& inner, FrameTrace& trace) : inner_(inner), trace_(trace) {}

    std::vector<SerialPortEntry> portList() override;
    bool open(int port) override;
    std::string openError(int port) const override { return inner_.openError(port); }
    std::string deviceName(int port) const override { return inner_.deviceName(port); }
    int numberOf(const std::string& device) override { return inner_.numberOf(device); }
    bool setParams(int port) override { return inner_.setParams(port); }
    bool flush(int port) override;
    bool write(int port, const std::uint8_t* data, std::size_t size) override;
    int bytesWaiting(int port) override { return inner_.bytesWaiting(port); }
    bool read(int port, std::uint8_t* data, std::size_t size) override;
    int getByte(int port) override;
    bool isOpen(int port) override { return inner_.isOpen(port); }
    bool close(int port) override;
    void waitForBytes(int port, int ms) override { inner_.waitForBytes(port, ms); }

  private:
    std::string name(int port) const;
    // Writes the bytes taken one at a time and not yet shown.
    void showTaken(int port);

    SerialPorts& inner_;
    FrameTrace& trace_;
    std::map<int, ByteVector> taken_;
};

}  // namespace tevra
