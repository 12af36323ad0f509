// The start-up board search, the message line and Timer1 on the real main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>

#include "board/testing/board_model.h"
#include "board/testing/eeprom_bus_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/model_parallel_port.h"
#include "board/testing/recording_message_boxes.h"
#include "board/testing/scripted_serial_ports.h"
#include "ui/programmer.h"

namespace tevra::test {
namespace {

struct Line {
    QString text;
    QColor colour;
    bool menu;
};

Line lineOf(Form1& form) {
    auto* msg = form.ctl<QLabel>("lblMsg");
    return {msg->text(), msg->palette().color(QPalette::WindowText),
            form.action("mnuRead")->isEnabled()};
}

class BoardStatus : public ::testing::Test {
  protected:
    FakeClock clock;
    ScriptedSerialPorts ports{clock};
    BoardModel board;
    // The parallel-port build finds its board here.
    ModelParallelPort parallel;
    EepromBusModel eeprom;
    CountingBitTimer bitTimer;
    RecordingMessageBoxes boxes;
    std::unique_ptr<Programmer> programmer;

    void start(PortKind kind = PortKind::Usb) {
        parallel.addDevice("/dev/parport0", eeprom);
        programmer = std::make_unique<Programmer>(kind, ports, parallel, bitTimer, clock, boxes);
        programmer->load();
    }
    Form1& form() { return programmer->form(); }
    void tick() { form().timer1Tick(); }
};

TEST_F(BoardStatus, NoBoardAtStartUpWarnsAndTheTickShowsDisconnected) {
    start();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "The Programmed Board is not responding!");
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Exclamation);
    // Until the first tick the line keeps its design caption.
    EXPECT_EQ(lineOf(form()).text, "Message:");
    EXPECT_TRUE(form().timer1().isActive());
    EXPECT_EQ(form().timer1().interval(), 3000);

    tick();
    const Line l = lineOf(form());
    EXPECT_EQ(l.text, "  The Programmed Board Disconnect !");
    EXPECT_EQ(l.colour, QColor(255, 0, 0));
    EXPECT_FALSE(l.menu);
    EXPECT_TRUE(form().timer1().isActive());
}

TEST_F(BoardStatus, BoardFoundThenUnpluggedAndPluggedIn) {
    ports.addPort(1);
    ports.addPort(2).answerAs(board);
    start();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(programmer->api().BoardPort, 2);

    tick();
    Line l = lineOf(form());
    EXPECT_EQ(l.text, "  The Programmed Board Connect !");
    EXPECT_EQ(l.colour, QColor(0, 0, 0));
    EXPECT_TRUE(l.menu);

    ports.unplug(2);
    tick();
    l = lineOf(form());
    EXPECT_EQ(l.text, "  The Programmed Board Disconnect !");
    EXPECT_FALSE(l.menu);
    EXPECT_FALSE(form().action("mnuWrite")->isEnabled());

    ports.replug(2);
    tick();
    EXPECT_EQ(lineOf(form()).text, "  The Programmed Board Connect !");
    EXPECT_TRUE(boxes.shown.empty());  // the timer's search never shows a box
}

TEST_F(BoardStatus, ParallelPortBuildHasNoPolling) {
    ports.addPort(1).answerAs(board);
    start(PortKind::Lpt);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(form().timer1().isActive());
    EXPECT_TRUE(form().control("lblMsg")->isHidden());
    EXPECT_EQ(board.frames(), 0);
}

}  // namespace
}  // namespace tevra::test
