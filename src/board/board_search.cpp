/*
 * Searches the serial ports for the USB board by sending an identify query on each candidate port
 * and checking the fixed-size reply. detect fills lastSearch_ with one PortReport per port it
 * tries. It sets BoardPort only after a port answers, then runs the board's init exchange and
 * closes that port. UsbIdentify and UsbFindAll use the same per-port try but leave board state
 * alone. detect and UsbFindAll count themselves in running_ through a Running guard, so running()
 * stays true until they return or throw.
 */
#include "board/board_search.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "board/board_frame.h"
#include "board/board_messages.h"

namespace tevra {

namespace {

// Scoped counter: it raises the shared count for its lifetime and lowers it on any exit, an
// exception included, so overlapping searches keep running_ above zero until the last one ends.
class Running {
  public:
    explicit Running(int& count) : count_(count) { ++count_; }
    ~Running() { --count_; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

  private:
    int& count_;
};

}  // namespace

// The port is opened, flushed of stale input and sent the identify query. The code then waits
// first for the header byte and then for the rest of the reply, each wait up to searchWaitMs.
// report.opened is set only after a successful open; a failed open records the port layer's
// reason, or a fixed text when that is empty.
bool BoardSearch::identify(int port, PortReport& report) {
    SerialPorts& ports = port_.ports();
    if (!port_.open(port)) {
        report.reason = ports.openError(port);
        if (report.reason.empty()) report.reason = "cannot set the port to 9600 8N1";
        return false;
    }
    report.opened = true;
    if (!ports.flush(port)) return false;
    const ByteVector query = identifyQuery();
    if (!ports.write(port, query.data(), query.size())) return false;
    if (!port_.waitForHeaderByte(port, timings_.searchWaitMs)) return false;
    if (port_.waitForQueue(port, kIdentifyReplySize - 1, timings_.searchWaitMs) !=
        UsbPort::Wait::Ready) {
        return false;
    }
    ByteVector reply(kIdentifyReplySize);
    // The reply is checked whole, so its first byte is set to the header byte the earlier wait
    // looked for, and only the remaining kIdentifyReplySize - 1 bytes are read into it.
    reply[0] = kHeaderFirstByte;
    if (!ports.read(port, reply.data() + 1, kIdentifyReplySize - 1)) return false;
    return isIdentifyReply(reply);
}

bool BoardSearch::identifySafely(int port, PortReport& report) {
    // A fault inside one try only ends the try on that port.
    try {
        report.answered = identify(port, report);
    } catch (const std::exception&) {
        report.answered = false;
    }
    return report.answered;
}

bool BoardSearch::detect(std::optional<int> only) {
    const Running running(running_);
    // The board known so far is searched for anew like any other.
    state_.BoardPort = -1;
    // Only the start-up search stops Timer1, so no presence tick runs in the middle of it; both
    // return paths turn it back on.
    if (state_.StartupDetect) timer_.setEnabled(false);
    port_.clock().processEvents();
    const std::vector<SerialPortEntry> list = port_.ports().portList();
    std::vector<int> candidates;
    if (only) {
        candidates.push_back(*only);
    } else {
        for (const auto& e : list) candidates.push_back(e.number);
    }
    lastSearch_.clear();
    for (const int candidate : candidates) {
        PortReport& report = lastSearch_.emplace_back();
        report.number = candidate;
        // The device name comes from the list; a named port that the list lacks keeps an empty
        // device.
        for (const auto& e : list) {
            if (e.number == candidate) report.device = e.device;
        }
        if (identifySafely(candidate, report)) {
            status_.setBoardDetail(searchSummary(lastSearch_));
            state_.BoardPort = candidate;
            state_.BoardPortLabel = portLabel(report);
            blocks_.UsbInitBoard();
            port_.close(candidate);
            // KnownPortCount is updated only when a board answered; a failed search leaves it as
            // it was.
            state_.KnownPortCount = static_cast<int>(list.size());
            if (state_.StartupDetect) timer_.setEnabled(true);
            return true;
        }
        port_.close(candidate);
    }
    // With no port answering, the detail line still lists every port tried and why each one
    // failed.
    status_.setBoardDetail(searchSummary(lastSearch_));
    if (state_.StartupDetect) {
        boxes_.ok(std::string(kMsgBoardNotResponding), MessageIcon::Exclamation);
    }
    state_.BoardPort = -1;
    if (state_.StartupDetect) timer_.setEnabled(true);
    return false;
}

bool BoardSearch::UsbIdentify(int port) {
    lastSearch_.clear();
    PortReport& report = lastSearch_.emplace_back();
    report.number = port;
    const bool answered = identifySafely(port, report);
    port_.close(port);
    return answered;
}

// Ports are skipped by device name, not number. Every port tried is closed whether or not it
// answered, and found keeps the list order.
std::vector<int> BoardSearch::UsbFindAll(const std::vector<std::string>& skip) {
    const Running running(running_);
    lastSearch_.clear();
    std::vector<int> found;
    for (const SerialPortEntry& e : port_.ports().portList()) {
        if (std::find(skip.begin(), skip.end(), e.device) != skip.end()) continue;
        PortReport& report = lastSearch_.emplace_back();
        report.number = e.number;
        report.device = e.device;
        if (identifySafely(e.number, report)) found.push_back(e.number);
        port_.close(e.number);
    }
    return found;
}

}  // namespace tevra
