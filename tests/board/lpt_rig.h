#pragma once

#include "board/lpt_bus.h"
#include "board/lpt_transfer.h"
#include "board/testing/eeprom_bus_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/model_parallel_port.h"
#include "board/testing/recording_message_boxes.h"
#include "board/testing/recording_views.h"

#include <functional>

namespace tevra::test {

// A recording view that can act when the bar moves, as a technician pulling the pager would.
class HookedTransferView : public RecordingTransferView {
  public:
    std::function<void(int)> onPosition;
    void setProgressPosition(int p) override {
        RecordingTransferView::setProgressPosition(p);
        if (onPosition) onPosition(p);
    }
};

// The parallel-port bus routines and transfers wired to a board model on one port, with bit
// delays that cost nothing.
struct LptRig {
    static constexpr const char* kDevice = "/dev/parport0";

    FakeClock clock;
    ModelParallelPort port;
    EepromBusModel eeprom;
    CountingBitTimer timer;
    RecordingMessageBoxes boxes;
    HookedTransferView view;
    LptBus bus{port, timer, clock, boxes};
    bool transferFailed = false;
    LptTransfer lpt{bus, view, transferFailed};

    LptRig() {
        port.addDevice(kDevice, eeprom);
        bus.LptDevice = kDevice;
    }
};

}  // namespace tevra::test
