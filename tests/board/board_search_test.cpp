/*
 * Tests the board search over scripted serial ports: which port the identify query settles on,
 * which replies and port failures are passed over, how the init acknowledge is judged, and how
 * presence-timer ticks react to ports being added, unplugged and replugged. The fixture owns one
 * rig, while table-driven tests build a fresh rig per case so that no port script or clock state
 * carries over. Time passes only on the fake clock, so waits show up as clock readings rather than
 * real delays.
 */
#include <gtest/gtest.h>

#include <functional>

#include "board/board_messages.h"
#include "board/usb_link.h"
#include "board_rig.h"

namespace tevra {
namespace {

using test::BoardRig;

ByteVector concat(ByteVector a, const ByteVector& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rewrites the checksum that frameChecksum gives for count n, high byte at n+13 and low byte at
// n+14, so an edited frame is wrong only in the field changed. For the two-count identify reply
// the sum sits at bytes 15 and 16.
ByteVector withSum(ByteVector f, std::size_t n) {
    const std::uint16_t s = frameChecksum(f, n);
    f[n + 13] = static_cast<std::uint8_t>(s >> 8);
    f[n + 14] = static_cast<std::uint8_t>(s & 0xFF);
    return f;
}

std::vector<std::string> messages(const RecordingMessageBoxes& b) {
    return b.texts();
}

// Inherits the rig's members directly, so tests name ports, api, boxes and clock without a prefix.
class BoardSearch : public ::testing::Test, protected BoardRig {
  protected:
    // Shared model that answering ports replay as the board.
    BoardModel board;

    // Ports 1 and 2 are silent serial devices, the board is on port 3.
    void boardOnThirdPort() {
        ports.addPort(1);
        ports.addPort(2);
        ports.addPort(3).answerAs(board, 40);
    }
    // Start-up search; when nothing is found it also shows the not-responding box.
    bool startupSearch() { return api.detectAtStartup(); }
};

TEST_F(BoardSearch, FindsTheBoardOnTheThirdPort) {
    boardOnThirdPort();
    EXPECT_TRUE(startupSearch());

    EXPECT_EQ(api.BoardPort, 3);
    // The search records how many ports it saw; later tests show ticks searching again once a port
    // is added.
    EXPECT_EQ(api.KnownPortCount, 3);
    EXPECT_TRUE(boxes.shown.empty());
    // The presence timer is switched off for the search and back on afterwards.
    EXPECT_EQ(timer.history, (std::vector<bool>{false, true}));
    // Each silent port costs its 500 ms before the next is tried.
    EXPECT_GT(clock.nowMs(), 2 * BoardTimings{}.searchWaitMs);
    for (const int p : {1, 2}) {
        // Silent ports got only the identify query and were closed again.
        EXPECT_EQ(ports.peer(p).written, std::vector<ByteVector>{identifyQuery()}) << p;
        EXPECT_FALSE(ports.peer(p).isOpen) << p;
    }
    // The board's port gets the query and then the init frame, and is still closed afterwards: the
    // search does not hold a port open.
    EXPECT_EQ(ports.peer(3).written, (std::vector<ByteVector>{identifyQuery(), initFrame()}));
    EXPECT_FALSE(ports.peer(3).isOpen);
    // The search itself leaves the message line as it was.
    EXPECT_EQ(status.updates, 0);
}

TEST_F(BoardSearch, ThePortBeingTriedStaysInsideTheSearch) {
    boardOnThirdPort();
    ports.addPort(4).answerAs(board);
    api.BoardPort = 4;  // a board known before: it is searched for like any other
    // A second link on the same API, sampled from inside the waits.
    UsbLink link(api);
    struct Seen {
        int boardPort;
        bool ready;
    };
    std::vector<Seen> seen;
    // Whatever runs inside the search's waits (a key, a click, a timer) sees this.
    for (int t = 0; t <= 2000; t += 10) {
        // A clock callback every 10 ms from 0 to 2000 samples the board port and readiness, up to
        // 201 samples.
        clock.at(t, [&] { seen.push_back({api.BoardPort, link.readyForTransfer()}); });
    }
    ASSERT_TRUE(startupSearch());
    // More than 100 samples shows the callbacks really ran during the search's waits.
    ASSERT_GT(seen.size(), 100u);
    for (const Seen& s : seen) {
        // Only "none" (-1) or the final port 3 may be seen: never the pre-set 4 or a port still
        // under trial.
        EXPECT_TRUE(s.boardPort == -1 || s.boardPort == 3) << s.boardPort;
        EXPECT_FALSE(s.ready);
    }
    // While the board that answered is being initialised it is named, yet still not ready.
    EXPECT_EQ(seen.back().boardPort, 3);
    EXPECT_EQ(api.BoardPort, 3);
    // Readiness comes only after the search has returned.
    EXPECT_TRUE(link.readyForTransfer());
}

TEST_F(BoardSearch, IdentifyRepliesThatDoNotCount) {
    // Each variant below changes one byte of this valid reply; found says whether port 1's reply
    // still counts (1) or is passed over (2).
    const ByteVector good = identifyReply(0x01, 0x00);
    ByteVector otherCommand = good;
    otherCommand[11] = 'S';
    ByteVector countThree = good;
    // Byte 12 is changed and the sum refreshed through withSum, so the count field alone is wrong.
    countThree[12] = 3;
    ByteVector otherHeader = good;
    // Changed without refreshing the sum, so the header check must reject it.
    otherHeader[5] = 'E';

    const struct {
        const char* name;
        std::function<void(ScriptedPeer&)> first;  // the device on port 1
        int found;
    } cases[] = {
        {"bytes before the header are dropped",
         [&](ScriptedPeer& p) {
             // Noise bytes go in front of the reply, and an init acknowledge follows so that port
             // 1 can complete initialisation.
             p.queueReply(concat({0x00, 0x13, 'x', 0xFF}, good), 30);
             p.queueReply(initAck());
         },
         1},
        {"reply split over time",
         [&](ScriptedPeer& p) {
             p.onWrite = [&p, good](const ByteVector& frame) {
                 // Every frame other than the identify query is answered with an init acknowledge.
                 if (frame != identifyQuery()) return p.send(initAck());
                 // The rest may take its own 500 ms once the header's first byte is in.
                 p.send(ByteVector(good.begin(), good.begin() + 5), 450);
                 // The delays stay inside their windows: 450 is under 500, and 940 - 450 = 490 is
                 // under the fresh 500.
                 p.send(ByteVector(good.begin() + 5, good.end()), 940);
             };
         },
         1},
        {"wrong checksum",
         [&](ScriptedPeer& p) {
             ByteVector bad = good;
             // One bit of byte 16, the checksum's low byte here, is flipped, so the checksum is
             // the only thing wrong.
             bad[16] ^= 0x40;
             p.queueReply(bad);
         },
         2},
        {"other command", [&](ScriptedPeer& p) { p.queueReply(withSum(otherCommand, 2)); }, 2},
        {"N is not 2", [&](ScriptedPeer& p) { p.queueReply(withSum(countThree, 2)); }, 2},
        {"other header", [&](ScriptedPeer& p) { p.queueReply(otherHeader); }, 2},
        {"reply one byte short",
         [&](ScriptedPeer& p) { p.queueReply(ByteVector(good.begin(), good.end() - 1)); }, 2},
        {"header byte then nothing more",
         [&](ScriptedPeer& p) {
             // A header that starts and never completes; the wait must end and the search move on
             // to port 2.
             p.queueReply(ByteVector{'K', 'e', 's'});
         },
         2},
        {"port will not open", [&](ScriptedPeer& p) { p.failOn(SerialOp::Open); }, 2},
        {"port takes no settings", [&](ScriptedPeer& p) { p.failOn(SerialOp::SetParams); }, 2},
        {"flush fails", [&](ScriptedPeer& p) { p.failOn(SerialOp::Flush); }, 2},
        {"query cannot be sent", [&](ScriptedPeer& p) { p.failOn(SerialOp::Write); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig and model per case, so the port scripts and clock time of one case do not
        // leak into the next.
        BoardRig rig;
        BoardModel model;
        c.first(rig.ports.addPort(1));
        rig.ports.addPort(2).answerAs(model);
        // Every case still ends with a board found and no box shown: a bad device on port 1 is
        // skipped quietly.
        EXPECT_TRUE(rig.api.UsbDetect());
        EXPECT_EQ(rig.api.BoardPort, c.found);
        EXPECT_TRUE(rig.boxes.shown.empty());
        // Ports are closed afterwards whether the exchange failed at open, settings, flush, write
        // or reply.
        EXPECT_FALSE(rig.ports.peer(1).isOpen);
        EXPECT_FALSE(rig.ports.peer(2).isOpen);
    }
}

// Judges the init acknowledge: a missing or wrong one shows the initial-error box without an icon,
// yet the board stays found and the timer re-enabled.
TEST_F(BoardSearch, InitAcknowledge) {
    const struct {
        const char* name;
        std::function<void(BoardModel&, ScriptedPeer&)> arrange;
        bool complains;
    } cases[] = {
        {"acknowledged", [](BoardModel& b, ScriptedPeer& p) { p.answerAs(b); }, false},
        {"not acknowledged",
         [](BoardModel& b, ScriptedPeer& p) {
             // A no-reply fault in the model, so the init frame goes unanswered and its wait runs
             // out.
             b.faults.noReply.push_back({"5S", 0});
             p.answerAs(b);
         },
         true},
        {"noise before the acknowledge is skipped",
         [](BoardModel&, ScriptedPeer& p) {
             p.queueReply(identifyReply(1, 0));
             // Two stray bytes come before the acknowledge and must be skipped while scanning for
             // its header.
             p.queueReply(concat({0x01, 0x02}, initAck()), 100);
         },
         false},
        {"acknowledge with another byte",
         [](BoardModel&, ScriptedPeer& p) {
             ByteVector nak = initAck();
             // Byte 13 gets another value and the sum is refreshed for count 1, so this byte alone
             // makes it a refusal.
             nak[13] = 0x15;
             p.queueReply(identifyReply(1, 0));
             p.queueReply(withSum(nak, 1));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoardRig rig;
        BoardModel model;
        // Port 7 alone, so the search has a single candidate.
        ScriptedPeer& p = rig.ports.addPort(7);
        c.arrange(model, p);
        // The board is found either way.
        EXPECT_TRUE(rig.api.detectAtStartup());
        EXPECT_EQ(rig.api.BoardPort, 7);
        EXPECT_FALSE(p.isOpen);
        EXPECT_TRUE(rig.timer.enabled);
        if (c.complains) {
            ASSERT_EQ(rig.boxes.shown.size(), 1u);
            EXPECT_EQ(rig.boxes.shown[0].text, kMsgProgrammerInitialError);
            EXPECT_EQ(rig.boxes.shown[0].icon, MessageIcon::None);
        } else {
            EXPECT_TRUE(rig.boxes.shown.empty());
        }
    }
}

// With no ports the start-up search warns once; later ticks keep the line red and the pager menu
// off without further boxes.
TEST_F(BoardSearch, NoPortAtAllWarnsAtStartUpOnly) {
    EXPECT_FALSE(startupSearch());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, kMsgBoardNotResponding);
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(api.BoardPort, -1);
    EXPECT_EQ(timer.history, (std::vector<bool>{false, true}));
    // The search leaves the status line at its initial text; only ticks change it.
    EXPECT_EQ(status.line, "Message:");

    // Three ticks show that the warning is not repeated and the timer is re-armed each time.
    for (int tick = 0; tick < 3; ++tick) {
        api.timer1Tick();
        EXPECT_EQ(status.line, kLineBoardDisconnect);
        EXPECT_EQ(status.colour, kRed);
        EXPECT_FALSE(status.pagerMenuEnabled);
        EXPECT_TRUE(timer.enabled);
    }
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(BoardSearch, UnplugAndReplug) {
    ports.addPort(1);
    ports.addPort(2).answerAs(board);
    ASSERT_TRUE(startupSearch());

    api.timer1Tick();
    EXPECT_EQ(status.line, kLineBoardConnect);
    EXPECT_EQ(status.colour, kBlack);
    EXPECT_TRUE(status.pagerMenuEnabled);
    // Four entries: off and on around the start-up search, then the same around this tick.
    EXPECT_EQ(timer.history.size(), 4u);
    EXPECT_EQ(timer.history[2], false);  // off while the handler runs
    EXPECT_TRUE(timer.enabled);

    // While the board is held a tick only looks at the list.
    const std::size_t frames = ports.peer(2).written.size();
    api.timer1Tick();
    EXPECT_EQ(ports.peer(2).written.size(), frames);

    // Unplugging drops the list to one port; the tick forgets the board and records the new count.
    ports.unplug(2);
    api.timer1Tick();
    EXPECT_EQ(api.BoardPort, -1);
    EXPECT_EQ(status.line, kLineBoardDisconnect);
    EXPECT_EQ(status.colour, kRed);
    EXPECT_FALSE(status.pagerMenuEnabled);
    EXPECT_EQ(api.KnownPortCount, 1);

    // Replugging grows the list back to two, so the tick searches and finds the board again with
    // no box.
    ports.replug(2);
    api.timer1Tick();
    EXPECT_EQ(api.BoardPort, 2);
    EXPECT_EQ(status.line, kLineBoardConnect);
    EXPECT_TRUE(status.pagerMenuEnabled);
    EXPECT_EQ(api.KnownPortCount, 2);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(BoardSearch, UnrelatedNewPortStartsOneQuietSearch) {
    ports.addPort(1);
    EXPECT_FALSE(startupSearch());
    boxes.clear();

    // Start-up left KnownPortCount at 0, so the first tick searches again.
    api.timer1Tick();
    // Two frames on port 1: the start-up query and this tick's.
    EXPECT_EQ(ports.peer(1).written.size(), 2u);
    api.timer1Tick();
    // Port count unchanged, so this tick does not search.
    EXPECT_EQ(ports.peer(1).written.size(), 2u);

    ports.addPort(5);
    api.timer1Tick();
    // Adding port 5 makes the tick query every port again: port 1 a third time, port 5 once.
    EXPECT_EQ(ports.peer(1).written.size(), 3u);
    EXPECT_EQ(ports.peer(5).written.size(), 1u);
    api.timer1Tick();
    EXPECT_EQ(ports.peer(5).written.size(), 1u);

    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(api.BoardPort, -1);
    EXPECT_EQ(status.line, kLineBoardDisconnect);
    EXPECT_TRUE(timer.enabled);
}

// A link error forgets the board but keeps KnownPortCount at 2, so ticks do not search until the
// port list changes.
TEST_F(BoardSearch, BoardForgottenByALinkErrorComesBackOnlyAfterReplug) {
    ports.addPort(1);
    ScriptedPeer& p = ports.addPort(2);
    p.answerAs(board);
    ASSERT_TRUE(startupSearch());

    // A flush failure makes the block write fail.
    p.failOn(SerialOp::Flush);
    const ByteVector data(16, 0x5A);
    EXPECT_FALSE(api.UsbWriteBlocks(data, 0, 15, 128));
    EXPECT_EQ(api.BoardPort, -1);
    EXPECT_EQ(api.KnownPortCount, 2);

    const std::size_t frames = p.written.size();
    api.timer1Tick();
    api.timer1Tick();
    EXPECT_EQ(p.written.size(), frames) << "searched although no port was added";
    EXPECT_EQ(api.BoardPort, -1);

    // The count goes 2, then 1, then 2; the tick after the replug searches and finds the board.
    ports.unplug(2);
    api.timer1Tick();
    ports.replug(2);
    api.timer1Tick();
    EXPECT_EQ(api.BoardPort, 2);
    EXPECT_EQ(status.line, kLineBoardConnect);
}

TEST_F(BoardSearch, ProbeChangesNothing) {
    boardOnThirdPort();
    api.BoardPort = -1;
    // UsbIdentify only probes: true for the board's port, false for a silent one, with BoardPort,
    // boxes and status untouched.
    EXPECT_TRUE(api.UsbIdentify(3));
    EXPECT_FALSE(api.UsbIdentify(1));
    EXPECT_EQ(api.BoardPort, -1);
    EXPECT_EQ(ports.peer(3).written, std::vector<ByteVector>{identifyQuery()});
    EXPECT_FALSE(ports.peer(3).isOpen);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(status.updates, 0);
}

TEST_F(BoardSearch, SearchOnOneNamedPort) {
    boardOnThirdPort();
    // With a port number the search covers only that port; port 2 is silent, so the warning shows
    // and port 1 is never written.
    EXPECT_FALSE(api.detectAtStartup(2));
    EXPECT_EQ(messages(boxes), std::vector<std::string>{std::string(kMsgBoardNotResponding)});
    EXPECT_TRUE(ports.peer(1).written.empty());
    EXPECT_TRUE(api.detectAtStartup(3));
    EXPECT_EQ(api.BoardPort, 3);
}

// A port the user may not open costs no time and does not end the search; the detail beside
// the message line says where the board is, or why each port would not do. The box stays the
// one the window has always shown.
TEST_F(BoardSearch, TheDetailSaysWhyNoPortWouldDo) {
    const std::string denied =
        "cannot open: Permission denied (add yourself to the dialout group: sudo usermod -aG "
        "dialout $USER, then log in again)";
    // The refusal text becomes this port's reason, and the port counts as not opened.
    ports.addPort(1, "/dev/ttyUSB0").openRefusal = denied;
    ports.addPort(2, "/dev/ttyS0");
    EXPECT_FALSE(startupSearch());
    EXPECT_EQ(messages(boxes), std::vector<std::string>{std::string(kMsgBoardNotResponding)});
    // One line per port, by device name and number, with its reason, in port order.
    EXPECT_EQ(status.detail, "No board found:\n/dev/ttyUSB0 (port 1): " + denied +
                                 "\n/dev/ttyS0 (port 2): no board answers");
    // usbLastSearch keeps one entry per port tried, with whether it opened and why it was passed
    // over.
    ASSERT_EQ(api.usbLastSearch().size(), 2u);
    EXPECT_FALSE(api.usbLastSearch()[0].opened);
    EXPECT_EQ(api.usbLastSearch()[0].reason, denied);
    EXPECT_TRUE(api.usbLastSearch()[1].opened);
    EXPECT_EQ(ports.peer(1).opens, 0);

    ports.addPort(3, "/dev/ttyUSB1").answerAs(board);
    // The added port makes the tick search, and the detail switches to the found message.
    api.timer1Tick();
    EXPECT_EQ(api.BoardPort, 3);
    EXPECT_EQ(status.detail, "Board found on /dev/ttyUSB1 (port 3).");

    // A probe of one port reports on that port alone.
    EXPECT_FALSE(api.UsbIdentify(1));
    ASSERT_EQ(api.usbLastSearch().size(), 1u);
    EXPECT_EQ(api.usbLastSearch()[0].reason, denied);
}

}  // namespace
}  // namespace tevra
