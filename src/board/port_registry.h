#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "board/serial_ports.h"

namespace tevra {

// Gives every serial device a port number the first time it is seen and keeps it for the
// life of the registry, so a board that is unplugged and plugged in again keeps its number.
// Numbers start at 1. Devices first seen together are numbered in natural name order
// (ttyUSB2 before ttyUSB10).
class PortRegistry {
  public:
    // The one registry the programs use.
    static PortRegistry& processWide();

    int numberFor(const std::string& device);
    // Empty when no device has that number.
    std::string deviceFor(int number) const;
    // Numbers the devices not seen before; returns all of `devices` (duplicates dropped),
    // ordered by number.
    std::vector<SerialPortEntry> entriesFor(std::vector<std::string> devices);

  private:
    int numberLocked(const std::string& device);

    mutable std::mutex mutex_;
    std::map<std::string, int> numbers_;
    std::vector<std::string> devices_;  // index = number - 1
};

// Natural order: runs of digits compare as numbers.
bool naturalLess(const std::string& a, const std::string& b);

}  // namespace tevra
