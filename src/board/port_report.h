#pragma once

#include <string>
#include <vector>

namespace tevra {

// What a board search saw on one port.
struct PortReport {
    std::string device;
    int number = 0;  // the serial port's number; 0 for a parallel port
    bool opened = false;
    bool answered = false;
    // Why the port could not be used; empty when it was opened.
    std::string reason;
};

// The device, with the serial port's number: "/dev/ttyUSB0 (port 1)".
std::string portLabel(const PortReport& report);

// "board answers", "no board answers", or why the port could not be used.
std::string portState(const PortReport& report);

// For the technician who asks why the board was (not) found: the port it answered on, or one
// line per port tried and why none would do.
std::string searchSummary(const std::vector<PortReport>& reports);

}  // namespace tevra
