/*
 * Wires the board API and its USB link to scripted and recording doubles that share one fake
 * clock. Members are built in declaration order, so each double exists before the API or link that
 * takes it.
 */
#pragma once

#include "board/iotm_api.h"
#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/recording_message_boxes.h"
#include "board/testing/recording_views.h"
#include "board/testing/scripted_serial_ports.h"
#include "board/usb_link.h"

namespace tevra::test {

// The board module wired to its doubles.
struct BoardRig {
    FakeClock clock;
    ScriptedSerialPorts ports{clock};
    RecordingMessageBoxes boxes;
    RecordingBoardStatusView status;
    RecordingPresenceTimer timer;
    RecordingTransferView view;
    IOTmAPI api{ports, clock, boxes, status, timer};
    UsbLink usb{api};
};

}  // namespace tevra::test
