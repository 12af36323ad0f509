// What either link answers of its board: its device, its kind, the search over every port but
// some, and the search of one port named; the same questions over the serial and the parallel
// board, so that no caller has to ask which link it has.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/board_messages.h"
#include "board/iotm_api.h"
#include "board/port_report.h"
#include "board/testing/board_model.h"
#include "board/testing/eeprom_bus_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/model_parallel_port.h"
#include "board/testing/recording_message_boxes.h"
#include "board/testing/recording_views.h"
#include "board/testing/scripted_serial_ports.h"

namespace tevra {
namespace {

using Devices = std::vector<std::string>;

// The board module over both kinds of doubled port; a case puts four ports of its kind there:
// one with nothing answering, two boards, and one the user may not open.
struct Rig {
    FakeClock clock;
    ScriptedSerialPorts serial{clock};
    ModelParallelPort parallel;
    CountingBitTimer bitTimer;
    RecordingMessageBoxes boxes;
    RecordingBoardStatusView status;
    RecordingPresenceTimer timer;
    IOTmAPI api{serial, clock, boxes, status, timer, parallel, bitTimer};
    BoardModel usbBoards[2];
    EepromBusModel noBoard;
    EepromBusModel eeproms[2];
};

struct LinkCase {
    const char* name;
    PortKind kind;
    std::string kindName;
    std::string silent, first, second, refused;
    std::string notResponding;
    std::function<void(Rig&, const LinkCase&)> attach;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

const LinkCase kCases[] = {
    {"Usb", PortKind::Usb, "usb", "/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2",
     std::string(kMsgBoardNotResponding),
     [](Rig& r, const LinkCase& c) {
         r.serial.addPort(1, c.silent);
         r.serial.addPort(2, c.first).answerAs(r.usbBoards[0]);
         r.serial.addPort(3, c.second).answerAs(r.usbBoards[1]);
         r.serial.addPort(4, c.refused).openRefusal = "cannot open: Permission denied";
     }},
    {"Lpt", PortKind::Lpt, "lpt", "/dev/parport0", "/dev/parport1", "/dev/parport2",
     "/dev/parport3", std::string(kMsgLptBoardNotResponding),
     [](Rig& r, const LinkCase& c) {
         r.noBoard.faults.absent = true;
         r.parallel.addDevice(c.silent, r.noBoard);
         r.parallel.addDevice(c.first, r.eeproms[0]);
         r.parallel.addDevice(c.second, r.eeproms[1]);
         r.parallel.addUnopenable(c.refused, "cannot open: Permission denied");
     }},
};

class BoardLinkAnswers : public ::testing::TestWithParam<LinkCase> {
  protected:
    void SetUp() override { GetParam().attach(rig, GetParam()); }

    const LinkCase& c = GetParam();
    Rig rig;
    std::unique_ptr<BoardLink> link = makeBoardLink(c.kind, rig.api);

    Devices tried() const {
        Devices d;
        for (const PortReport& r : link->lastSearch()) d.push_back(r.device);
        return d;
    }
};

INSTANTIATE_TEST_SUITE_P(Links, BoardLinkAnswers, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(BoardLinkAnswers, KindNameAndTheDeviceOfTheBoardTheSearchFound) {
    EXPECT_EQ(link->kindName(), c.kindName);
    EXPECT_EQ(link->device(), "");
    ASSERT_TRUE(link->detectAtStartup());
    EXPECT_EQ(link->device(), c.first);
    EXPECT_TRUE(rig.boxes.shown.empty()) << rig.boxes.texts().front();
}

TEST_P(BoardLinkAnswers, FindAllNamesEveryBoardButTheSkippedAndLeavesTheBoardAlone) {
    ASSERT_TRUE(link->detectOn(c.second));
    const struct {
        Devices skip;
        Devices found;
        Devices tried;
    } rows[] = {
        {{}, {c.first, c.second}, {c.silent, c.first, c.second, c.refused}},
        {{c.first}, {c.second}, {c.silent, c.second, c.refused}},
        {{c.second, c.silent}, {c.first}, {c.first, c.refused}},
        {{c.first, c.second}, {}, {c.silent, c.refused}},
        // A device that is on no list skips nothing.
        {{"/dev/elsewhere"}, {c.first, c.second}, {c.silent, c.first, c.second, c.refused}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.skip));
        rig.boxes.clear();
        EXPECT_EQ(link->findAll(row.skip), row.found);
        EXPECT_EQ(tried(), row.tried);
        EXPECT_TRUE(rig.boxes.shown.empty()) << rig.boxes.texts().front();
        // The board found before is still the board.
        EXPECT_EQ(link->device(), c.second);
    }
    EXPECT_TRUE(link->readyForTransfer());
}

TEST_P(BoardLinkAnswers, DetectOnTriesTheNamedDeviceAlone) {
    const struct {
        const char* what;
        std::string device;
        bool found;
        bool opened;
    } rows[] = {
        {"the second board", c.second, true, true},
        {"the first board", c.first, true, true},
        {"a port where nothing answers", c.silent, false, true},
        {"a port the user may not open", c.refused, false, false},
        {"a device on no list", "/dev/elsewhere", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        rig.boxes.clear();
        EXPECT_EQ(link->detectOn(row.device), row.found);
        ASSERT_EQ(link->lastSearch().size(), 1u);
        const PortReport& r = link->lastSearch().front();
        EXPECT_EQ(r.opened, row.opened);
        EXPECT_EQ(r.answered, row.found);
        EXPECT_EQ(r.reason.empty(), row.opened) << r.reason;
        // The window's detail line tells the technician what this search saw.
        EXPECT_EQ(rig.status.detail, searchSummary(link->lastSearch()));
        if (row.found) {
            EXPECT_EQ(link->device(), row.device);
            EXPECT_TRUE(rig.boxes.shown.empty()) << rig.boxes.texts().front();
        } else {
            EXPECT_EQ(rig.boxes.texts(), std::vector<std::string>{c.notResponding});
        }
    }
}

}  // namespace
}  // namespace tevra
