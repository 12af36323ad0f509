#include "board/iotm_api.h"

#include "board/board_line.h"

namespace tevra {

IOTmAPI::IOTmAPI(SerialPorts& ports, Clock& clock, MessageBoxes& boxes, BoardStatusView& status,
                 PresenceTimer& timer)
    : clock_(clock),
      boxes_(boxes),
      status_(status),
      port_(ports, clock),
      blocks_(*this, port_, boxes, status),
      search_(*this, port_, blocks_, boxes, timer),
      presence_(*this, ports, status, timer, search_) {}

void IOTmAPI::ShowBoardDisconnected() {
    showBoardDisconnected(*this, status_);
}

bool IOTmAPI::detectAtStartup(std::optional<int> only) {
    StartupDetect = true;
    const bool found = only ? search_.UsbDetectPort(*only) : search_.UsbDetect();
    StartupDetect = false;
    return found;
}

}  // namespace tevra
