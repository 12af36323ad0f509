#pragma once

#include <string>
#include <vector>

#include "board/parallel_port_io.h"

namespace tevra {

// The parallel port through the kernel's port device (/dev/parportN, ppdev): the port is
// claimed while open, so the program needs no raw I/O rights, only access to the device
// (the group that owns it, lp on Debian).
class PpdevParallelPort : public ParallelPortIo {
  public:
    // The first three ports, the counterparts of the I/O bases 0x378, 0x278 and 0x3BC.
    static constexpr int kFixedPorts = 3;
    // Colon-separated further devices to try, after the fixed ones.
    static constexpr const char* kPortsVariable = "TEVRA_PARALLEL_PORTS";
    // How long a claim waits for another program to release the port.
    static constexpr int kClaimTimeoutMs = 500;

    PpdevParallelPort() = default;
    ~PpdevParallelPort() override;
    PpdevParallelPort(const PpdevParallelPort&) = delete;
    PpdevParallelPort& operator=(const PpdevParallelPort&) = delete;

    // /dev/parport0..2, then the paths of TEVRA_PARALLEL_PORTS; each path once.
    std::vector<std::string> portList() override;
    bool open(const std::string& device) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    void writeData(std::uint8_t value) override;
    std::uint8_t readData() override;
    std::uint8_t readStatus() override;
    bool failed() const override { return failed_; }
    std::string errorText() const override { return error_; }

  private:
    bool control(unsigned long request, void* arg, const char* what);

    int fd_ = -1;
    bool failed_ = false;
    std::string error_;
};

}  // namespace tevra
