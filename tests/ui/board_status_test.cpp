// The start-up board search, the message line and Timer1 on the real main window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "board/testing/board_model.h"
#include "board/testing/eeprom_bus_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/model_parallel_port.h"
#include "board/testing/recording_message_boxes.h"
#include "board/testing/scripted_serial_ports.h"
#include "ui/programmer.h"

namespace tevra::test {
namespace {

// One snapshot of the status line: the label's text, its text colour, and whether the Read menu
// entry is enabled, which the tests expect to follow the board's presence.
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

// Fixture that wires a Programmer to fakes: a scripted clock and serial ports, a modelled board
// and parallel port, and recorded message boxes, so no hardware is touched and no real dialog
// opens.
class BoardStatus : public ::testing::Test {
  protected:
    FakeClock clock;
    // ports takes the clock, so clock must be declared, and therefore built, before it.
    ScriptedSerialPorts ports{clock};
    BoardModel board;
    // The parallel-port build finds its board here.
    ModelParallelPort parallel;
    EepromBusModel eeprom;
    CountingBitTimer bitTimer;
    RecordingMessageBoxes boxes;
    std::unique_ptr<Programmer> programmer;

    // Registers the parallel device before the Programmer is built; load then runs the start-up
    // board search immediately, before any tick.
    void start(PortKind kind = PortKind::Usb, const BoardTimings& timings = {}) {
        parallel.addDevice("/dev/parport0", eeprom);
        programmer =
            std::make_unique<Programmer>(kind, ports, parallel, bitTimer, clock, boxes, timings);
        programmer->load();
    }
    Form1& form() { return programmer->form(); }
    // Calls the tick handler directly rather than waiting out the timer interval, so each call is
    // exactly one presence check.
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

    // The first tick replaces the design caption with the red Disconnect text and disables Read,
    // while the timer keeps running.
    tick();
    const Line l = lineOf(form());
    EXPECT_EQ(l.text, "  The Programmed Board Disconnect !");
    EXPECT_EQ(l.colour, QColor(255, 0, 0));
    EXPECT_FALSE(l.menu);
    EXPECT_TRUE(form().timer1().isActive());
}

TEST_F(BoardStatus, Timer1RunsAtTheIntervalOfTheTimings) {
    BoardTimings timings;
    timings.presenceIntervalMs = 750;
    start(PortKind::Usb, timings);
    EXPECT_TRUE(form().timer1().isActive());
    EXPECT_EQ(form().timer1().interval(), 750);
}

TEST_F(BoardStatus, BoardFoundThenUnpluggedAndPluggedIn) {
    ports.addPort(1);
    // Port 1 exists but stays silent and only port 2 answers as the board, so the search has to
    // pass over port 1 and settle on port 2.
    ports.addPort(2).answerAs(board);
    start();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(programmer->api().BoardPort, 2);

    tick();
    Line l = lineOf(form());
    EXPECT_EQ(l.text, "  The Programmed Board Connect !");
    EXPECT_EQ(l.colour, QColor(0, 0, 0));
    EXPECT_TRUE(l.menu);

    const auto tip = [this] { return form().ctl<QLabel>("lblMsg")->toolTip(); };
    EXPECT_EQ(tip(), "Board found on /dev/ttySIM2 (port 2).");

    // After unplugging port 2 the next tick shows Disconnect and disables Read and Write; a second
    // tick keeps the tool tip naming where the board was last seen.
    ports.unplug(2);
    tick();
    l = lineOf(form());
    EXPECT_EQ(l.text, "  The Programmed Board Disconnect !");
    EXPECT_FALSE(l.menu);
    EXPECT_FALSE(form().action("mnuWrite")->isEnabled());
    // The tool tip tells the state the line shows, and where the board was.
    EXPECT_EQ(tip(), "Board gone: last seen on /dev/ttySIM2 (port 2).");
    tick();
    EXPECT_EQ(tip(), "Board gone: last seen on /dev/ttySIM2 (port 2).");

    // Replugging the same port is picked up by the next tick, still with no message box.
    ports.replug(2);
    tick();
    EXPECT_EQ(lineOf(form()).text, "  The Programmed Board Connect !");
    EXPECT_EQ(tip(), "Board found on /dev/ttySIM2 (port 2).");
    EXPECT_TRUE(boxes.shown.empty());  // the timer's search never shows a box
}

TEST_F(BoardStatus, ParallelPortBuildHasNoPolling) {
    ports.addPort(1).answerAs(board);
    start(PortKind::Lpt);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(form().timer1().isActive());
    EXPECT_TRUE(form().control("lblMsg")->isHidden());
    // The serial board model got no frames, so the Lpt build never searched the serial ports even
    // though one of them answers.
    EXPECT_EQ(board.frames(), 0);
}

// The program shows its window first and searches once it has been painted: the technician
// gets the same board, boxes and timer a moment later, and a repaint searches no more.
TEST(StartupSearchAfterFirstPaint, SameOutcomeOnceTheWindowIsPainted) {
    struct Case {
        bool boardOnPort2;
        std::vector<std::string> boxes;
        int boardPort;
    };
    const Case cases[] = {{true, {}, 2}, {false, {"The Programmed Board is not responding!"}, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boardOnPort2);
        FakeClock clock;
        ScriptedSerialPorts ports{clock};
        BoardModel board;
        ModelParallelPort parallel;
        CountingBitTimer bitTimer;
        RecordingMessageBoxes boxes;
        ports.addPort(1);
        auto& port2 = ports.addPort(2);
        if (c.boardOnPort2) port2.answerAs(board);
        Programmer programmer(PortKind::Usb, ports, parallel, bitTimer, clock, boxes);
        Form1& form = programmer.form();

        // AfterFirstPaint defers the search: until the window is painted nothing talks to the
        // board, no box shows, the timer is off and BoardPort stays -1, while the band selector
        // already shows its default.
        programmer.load(StartupSearch::AfterFirstPaint);
        EXPECT_EQ(board.frames(), 0);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_FALSE(form.timer1().isActive());
        EXPECT_EQ(programmer.api().BoardPort, -1);
        EXPECT_EQ(form.ctl<QComboBox>("cboDft")->currentText(), "928-932MHz");

        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Waits up to 30 s for the deferred search to finish, which it marks by starting the
        // timer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.timer1().isActive(); }, 30000));
        EXPECT_EQ(boxes.texts(), c.boxes);
        EXPECT_EQ(programmer.api().BoardPort, c.boardPort);
        EXPECT_EQ(board.frames() > 0, c.boardOnPort2);

        const int frames = board.frames();
        // A forced repaint plus a short event-loop wait must bring no new frames or boxes, so the
        // search runs only after the first paint.
        form.repaint();
        QTest::qWait(20);
        EXPECT_EQ(board.frames(), frames);
        EXPECT_EQ(boxes.texts(), c.boxes);
    }
}

// The box stays as it always was; the line's tool tip tells why, and the About box (the
// parallel-port build has no line) tells where the board was found.
TEST_F(BoardStatus, TheCauseIsOneLookAway) {
    const std::string denied =
        "cannot open: Permission denied (add yourself to the dialout "
        "group: sudo usermod -aG dialout $USER, then log in again)";
    // Port 1 refuses to open with the given reason; the tool tip must give the port's path, its
    // number and that reason after "No board found:".
    ports.addPort(1, "/dev/ttyUSB0").openRefusal = denied;
    start();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "The Programmed Board is not responding!");
    EXPECT_EQ(form().control("lblMsg")->toolTip().toStdString(),
              "No board found:\n/dev/ttyUSB0 (port 1): " + denied);
}

TEST_F(BoardStatus, TheAboutBoxTellsWhereTheParallelPortBoardIs) {
    start(PortKind::Lpt);
    EXPECT_EQ(form().boardDetail(), "Board found on /dev/parport0.");
    QString shown;
    // The About box runs modally inside trigger, so this zero-delay timer fires inside the box's
    // event loop, reads the box's tool tip and closes it so that trigger returns.
    QTimer::singleShot(0, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            shown = box->toolTip();
            box->close();
        }
    });
    form().action("mnuAbout")->trigger();
    EXPECT_EQ(shown, "Board found on /dev/parport0.");
}

}  // namespace
}  // namespace tevra::test
