/*
 * Builds the board I/O module. Both public constructors forward to a private one that takes the
 * parallel port and bit timer as pointers and creates its own ppdev port and steady bit timer for
 * each one that is null. The other methods hand work to the search and parallel-port pieces and
 * show their per-port reports on the detail line.
 */
#include "board/iotm_api.h"

#include "board/board_line.h"
#include "board/ppdev_parallel_port.h"

namespace tevra {

IOTmAPI::IOTmAPI(SerialPorts& ports, Clock& clock, MessageBoxes& boxes, BoardStatusView& status,
                 PresenceTimer& timer, const BoardTimings& timings)
    : IOTmAPI(ports, clock, boxes, status, timer, nullptr, nullptr, timings) {}

IOTmAPI::IOTmAPI(SerialPorts& ports, Clock& clock, MessageBoxes& boxes, BoardStatusView& status,
                 PresenceTimer& timer, ParallelPortIo& parallel, BitTimer& bitTimer,
                 const BoardTimings& timings)
    : IOTmAPI(ports, clock, boxes, status, timer, &parallel, &bitTimer, timings) {}

// Members are built in declaration order, so timings_ is copied before port_, blocks_ and search_
// take a reference to it. ownParallel_ and ownBitTimer_ likewise exist before lpt_ dereferences
// them. Passing *this gives each piece the shared BoardState base.
IOTmAPI::IOTmAPI(SerialPorts& ports, Clock& clock, MessageBoxes& boxes, BoardStatusView& status,
                 PresenceTimer& timer, ParallelPortIo* parallel, BitTimer* bitTimer,
                 const BoardTimings& timings)
    : timings_(timings),
      clock_(clock),
      boxes_(boxes),
      status_(status),
      port_(ports, clock),
      blocks_(*this, port_, boxes, status, timings_),
      search_(*this, port_, blocks_, boxes, timer, status, timings_),
      presence_(*this, ports, status, timer, search_),
      ownParallel_(parallel != nullptr ? nullptr : std::make_unique<PpdevParallelPort>()),
      ownBitTimer_(bitTimer != nullptr ? nullptr : std::make_unique<SteadyBitTimer>()),
      lpt_(parallel != nullptr ? *parallel : *ownParallel_,
           bitTimer != nullptr ? *bitTimer : *ownBitTimer_, clock, boxes) {}

IOTmAPI::~IOTmAPI() = default;

void IOTmAPI::ShowBoardDisconnected() {
    showBoardDisconnected(*this, status_);
}

bool IOTmAPI::detectAtStartup(std::optional<int> only) {
    // StartupDetect is set only around this search, so the search pauses Timer1 and warns when no
    // board answers; it is cleared again once the search returns.
    StartupDetect = true;
    const bool found = only ? search_.UsbDetectPort(*only) : search_.UsbDetect();
    StartupDetect = false;
    return found;
}

bool IOTmAPI::LptDetect() {
    const bool found = lpt_.LptDetect();
    // The parallel-port search's per-port reports go to the detail line in the same way as the
    // serial search's.
    status_.setBoardDetail(searchSummary(lpt_.lastSearch()));
    return found;
}

bool IOTmAPI::LptDetectPort(const std::string& device) {
    const bool found = lpt_.LptDetectPort(device);
    status_.setBoardDetail(searchSummary(lpt_.lastSearch()));
    return found;
}

}  // namespace tevra
