#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "board/bit_timer.h"
#include "board/parallel_port_io.h"
#include "board/testing/eeprom_bus_model.h"

namespace tevra {

// Parallel ports whose boards are EEPROM bus models, in the order they were added.
class ModelParallelPort : public ParallelPortIo {
  public:
    // A port with a board on it (or, with model.faults.absent, a port with none).
    void addDevice(const std::string& device, EepromBusModel& model);
    // A port that cannot be opened, for `reason`.
    void addUnopenable(const std::string& device, const std::string& reason);
    // The port fails (as a device that went away) after this many more register accesses;
    // negative: never.
    int failAfterAccesses = -1;

    std::vector<std::string> portList() override { return order_; }
    bool open(const std::string& device) override;
    void close() override;
    bool isOpen() const override { return current_ != nullptr; }
    void writeData(std::uint8_t value) override;
    std::uint8_t readData() override;
    std::uint8_t readStatus() override;
    bool failed() const override { return failed_; }
    std::string errorText() const override { return error_; }

    int opens() const { return opens_; }
    int closes() const { return closes_; }
    // Register accesses made while no port was open.
    int accessesWhileClosed() const { return accessesWhileClosed_; }

  private:
    struct Device {
        EepromBusModel* model = nullptr;
        std::string reason;
    };
    bool access();

    std::map<std::string, Device> devices_;
    std::vector<std::string> order_;
    EepromBusModel* current_ = nullptr;
    bool failed_ = false;
    std::string error_;
    int opens_ = 0;
    int closes_ = 0;
    int accessesWhileClosed_ = 0;
};

// A bit delay that costs no time and counts how often it ran.
class CountingBitTimer : public BitTimer {
  public:
    long waits = 0;
    int calibrations = 0;
    void calibrate() override { ++calibrations; }
    void wait() override { ++waits; }
};

}  // namespace tevra
