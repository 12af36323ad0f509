/*
 * Turns a board search's results into text: a label and a state for each port, and a summary
 * naming the first port that answered, or listing every port tried.
 */
#include "board/port_report.h"

namespace tevra {

std::string portLabel(const PortReport& r) {
    // A parallel port has no number, so only its device shows; a numbered entry with no device
    // reads just "port 2".
    if (r.number <= 0) return r.device;
    const std::string number = "port " + std::to_string(r.number);
    return r.device.empty() ? number : r.device + " (" + number + ")";
}

std::string portState(const PortReport& report) {
    if (report.answered) return "board answers";
    if (report.opened) return report.reason.empty() ? "no board answers" : report.reason;
    return report.reason.empty() ? "cannot open" : report.reason;
}

std::string searchSummary(const std::vector<PortReport>& reports) {
    for (const PortReport& r : reports) {
        if (r.answered) return "Board found on " + portLabel(r) + ".";
    }
    if (reports.empty()) return "No board found: no port to try.";
    std::string text = "No board found:";
    for (const PortReport& r : reports) text += "\n" + portLabel(r) + ": " + portState(r);
    return text;
}

}  // namespace tevra
