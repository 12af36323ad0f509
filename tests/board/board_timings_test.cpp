/*
 * Tests BoardTimings: its default waits, parsing of comma-separated KEY=MS text with a reason for
 * each refusal, and that each API call waits on its own timing. SilentBoard puts the API on one
 * silent port with the board already known, so every wait runs to its time-out and the fake clock
 * shows which timing was used. The last test adds an answering board model to show that, when the
 * board answers at once, the read pause is the only time a read costs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/board_messages.h"
#include "board/board_timings.h"
#include "board/iotm_api.h"
#include "board/testing/board_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/recording_message_boxes.h"
#include "board/testing/recording_views.h"
#include "board/testing/scripted_serial_ports.h"

namespace tevra {
namespace {

// The waits a real board needs; a change here changes the program's behaviour on the wire.
TEST(BoardTimings, DefaultsAreTheBoardsOwn) {
    const BoardTimings t;
    const struct {
        const char* name;
        int value;
        int expected;
    } cases[] = {
        {"ack time-out", t.ackTimeoutMs, 2000}, {"read time-out", t.readTimeoutMs, 2000},
        {"read pause", t.readPauseMs, 300},     {"init wait", t.initWaitMs, 500},
        {"search wait", t.searchWaitMs, 500},   {"presence interval", t.presenceIntervalMs, 3000},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}

// Default timings with one lambda's edits applied, so each case states only what it changes.
BoardTimings with(const std::function<void(BoardTimings&)>& change) {
    BoardTimings t;
    change(t);
    return t;
}

// Spaces around keys and values and a trailing comma are accepted; empty or blank text gives the
// defaults.
TEST(BoardTimings, ParsedFromKeysAndMilliseconds) {
    const struct {
        const char* text;
        BoardTimings expected;
    } cases[] = {
        {"", BoardTimings{}},
        {"  ", BoardTimings{}},
        {"read_pause=0", with([](BoardTimings& t) { t.readPauseMs = 0; })},
        {" read_pause = 0 , ack_timeout=500,", with([](BoardTimings& t) {
             t.readPauseMs = 0;
             t.ackTimeoutMs = 500;
         })},
        {"read_timeout=60000,init_wait=7,search_wait=8,presence_interval=1",
         with([](BoardTimings& t) {
             t.readTimeoutMs = 60000;
             t.initWaitMs = 7;
             t.searchWaitMs = 8;
             t.presenceIntervalMs = 1;
         })},
    };
    for (const auto& c : cases) {
        std::string why;
        // On success the result holds the timings; on failure it is empty and why holds the
        // reason.
        const auto t = parseBoardTimings(c.text, &why);
        ASSERT_TRUE(t.has_value()) << c.text << ": " << why;
        EXPECT_EQ(*t, c.expected) << c.text;
    }
}

// Keys are case-sensitive, values must be plain decimal within range, presence_interval starts at
// 1, a repeated key is refused, ';' is no separator and so stays in the value, and control
// characters are escaped in the reason.
TEST(BoardTimings, WrongTextIsRefusedWithWhy) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"read_pause", "'read_pause' is no KEY=MS of a board wait"},
        {"pause=0", "'pause=0' is no KEY=MS of a board wait"},
        {"READ_PAUSE=0", "'READ_PAUSE=0' is no KEY=MS of a board wait"},
        {"read_pause=", "read_pause takes 0..60000 milliseconds, not ''"},
        {"read_pause=-1", "read_pause takes 0..60000 milliseconds, not '-1'"},
        {"read_pause=60001", "read_pause takes 0..60000 milliseconds, not '60001'"},
        {"read_pause=99999999999", "read_pause takes 0..60000 milliseconds, not '99999999999'"},
        {"read_pause=1.5", "read_pause takes 0..60000 milliseconds, not '1.5'"},
        {"read_pause=0x10", "read_pause takes 0..60000 milliseconds, not '0x10'"},
        {"presence_interval=0", "presence_interval takes 1..60000 milliseconds, not '0'"},
        {"read_pause=0,read_pause=1", "read_pause is given twice"},
        {"read_pause=0;ack_timeout=1",
         "read_pause takes 0..60000 milliseconds, not '0;ack_timeout=1'"},
        {"read_pause=\x1b[2J", "read_pause takes 0..60000 milliseconds, not '\\x1B[2J'"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(parseBoardTimings(c.text, &why).has_value()) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
}

// The board module on a silent port: every wait ends at its own time-out, so the clock tells
// which timing each one took.
struct SilentBoard {
    FakeClock clock;
    ScriptedSerialPorts ports{clock};
    RecordingMessageBoxes boxes;
    RecordingBoardStatusView status;
    RecordingPresenceTimer timer;
    // Built in the constructor because the timings come from outside.
    IOTmAPI api;
    static constexpr int kPort = 2;

    // The timings are the sixth argument; port 2 is then marked as the known board with a count of
    // 1, so calls go straight to it without a search.
    explicit SilentBoard(const BoardTimings& t) : api(ports, clock, boxes, status, timer, t) {
        ports.addPort(kPort);
        api.BoardPort = kPort;
        api.KnownPortCount = 1;
    }
};

TEST(BoardTimings, EachWaitTakesItsOwnTiming) {
    // Sixteen bytes, matching the addresses 0 to 15 written below.
    const std::vector<std::uint8_t> block(16, 0x5A);
    const struct {
        const char* name;
        BoardTimings timings;
        std::function<void(IOTmAPI&)> run;
        std::int64_t waited;
        const char* message;  // the box shown, "" for none
    } cases[] = {
        {"write acknowledge", with([](BoardTimings& t) { t.ackTimeoutMs = 1234; }),
         [&](IOTmAPI& api) { api.UsbWriteBlocks(block, 0, 15, 16); }, 1234, kMsgWriteError.data()},
        {"read pause and time-out", with([](BoardTimings& t) {
             t.readPauseMs = 70;
             t.readTimeoutMs = 900;
         }),
         [](IOTmAPI& api) { api.UsbReadBlocks(0, 15, 16); }, 970, kMsgReadTimeOut.data()},
        {"init", with([](BoardTimings& t) { t.initWaitMs = 321; }),
         [](IOTmAPI& api) { api.UsbInitBoard(); }, 321, kMsgProgrammerInitialError.data()},
        {"search", with([](BoardTimings& t) { t.searchWaitMs = 432; }),
         [](IOTmAPI& api) { api.UsbIdentify(SilentBoard::kPort); }, 432, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SilentBoard rig(c.timings);
        // The read case expects 970, its 70 ms pause plus its 900 ms time-out.
        c.run(rig.api);
        // A wait ends within one poll of its time-out.
        EXPECT_GE(rig.clock.nowMs(), c.waited);
        EXPECT_LE(rig.clock.nowMs(), c.waited + 2 * IOTmAPI::kPollSliceMs);
        const std::vector<std::string> shown =
            *c.message == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.message};
        EXPECT_EQ(rig.boxes.texts(), shown);
    }
}

// A board that answers at once needs no read pause: the read then costs no time at all.
TEST(BoardTimings, ReadWithoutPauseWaitsOnlyForTheReply) {
    // A zero pause against the default 300.
    for (const int pause : {0, 300}) {
        SilentBoard rig(with([&](BoardTimings& t) { t.readPauseMs = pause; }));
        BoardModel board;
        rig.ports.peer(SilentBoard::kPort).answerAs(board);
        ASSERT_TRUE(rig.api.UsbReadBlocks(0, 911, 128));
        // Reading 0 to 911 is 912 bytes, which takes 8 reads of 128, so the clock shows eight
        // pauses only: 2400 ms at 300, 0 at 0.
        EXPECT_EQ(rig.clock.nowMs(), 8 * pause) << pause;
        EXPECT_TRUE(rig.boxes.shown.empty());
    }
}

}  // namespace
}  // namespace tevra
