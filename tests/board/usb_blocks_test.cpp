/*
 * Drives whole-table USB writes, reads and verifies against a scripted board on port 3, with an
 * unrelated port 1 beside it. It checks the frames sent, the progress bar, the message boxes and
 * what becomes of the held board afterwards. HeldBoard builds the rig: the board model answers on
 * its port, and the api is told the board sits on port 3. The failure tables pair an arranged
 * fault with the single message the technician must see and with whether the board is kept or
 * forgotten. A fresh HeldBoard is made for each case, because a failure changes the rig's state.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "board/board_messages.h"
#include "board_rig.h"
#include "table/factory.h"

namespace tevra {
namespace {

using test::BoardRig;

constexpr int kBoard = 3;

// Byte i is i * 31 + seed, cut to eight bits, so tables made from the small seeds used here differ
// in every byte.
PagerTable pattern(int seed) {
    PagerTable t;
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return t;
}

// A board on port 3 next to an unrelated port 1, with the board held.
struct HeldBoard : BoardRig {
    BoardModel board;
    ScriptedPeer& other = ports.addPort(1);
    ScriptedPeer& peer = ports.addPort(kBoard);

    HeldBoard() {
        peer.answerAs(board);
        api.BoardPort = kBoard;
        // 99 is not a real port count, so a test can tell whether a failure recounted the ports.
        api.KnownPortCount = 99;
    }
    void loadBoard(const PagerTable& t) {
        // Both helpers cover only the table's length of the model's EEPROM.
        std::copy(t.bytes().begin(), t.bytes().end(), board.eeprom().begin());
    }
    bool boardMatches(const PagerTable& t) const {
        return std::equal(t.bytes().begin(), t.bytes().end(), board.eeprom().begin());
    }
};

class UsbBlocks : public ::testing::Test, protected HeldBoard {};

TEST_F(UsbBlocks, WholeTableWriteSendsEightFramesAndFillsTheBar) {
    const PagerTable table = pattern(5);
    // Set beforehand so that the test shows a successful write clears the flag.
    api.TransferFailed = true;
    usb.usb_writeall(table, 0, TableBound, view);

    EXPECT_FALSE(api.TransferFailed);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(boardMatches(table));
    // The inclusive range 0..TableBound is sent in 128-byte blocks. There are seven frames of 145
    // bytes and a last one of 33, which is 17 framing bytes around 128 or 16 data bytes, 912 bytes
    // in all. Bytes 13 and 14 carry each block's address, high byte first.
    ASSERT_EQ(peer.written.size(), 8u);
    for (std::size_t k = 0; k < 8; ++k) {
        const ByteVector& f = peer.written[k];
        const std::size_t address = 128 * k;
        EXPECT_EQ(f.size(), k < 7 ? 145u : 33u) << k;
        EXPECT_EQ(f[13] * 256 + f[14], static_cast<int>(address)) << k;
    }
    EXPECT_EQ(view.max, 895);
    EXPECT_EQ(view.text, kLabelWriting);
    EXPECT_EQ(view.colour, BarColour::highlight());
    ASSERT_GE(view.positions.size(), 2u);
    EXPECT_EQ(view.positions.front(), 0);
    // The bar steps to each block's start address, 896 for the last block, and then to the byte
    // count, 912.
    EXPECT_EQ(view.positions[view.positions.size() - 2], 896);
    EXPECT_EQ(view.positions.back(), 912);
    EXPECT_FALSE(peer.isOpen);
    EXPECT_EQ(peer.opens, 1);
    EXPECT_EQ(api.BoardPort, kBoard);
}

TEST_F(UsbBlocks, WholeTableReadReplacesTheTableThenReloads) {
    const PagerTable onBoard = pattern(9);
    loadBoard(onBoard);
    PagerTable table = factoryImage();
    int reloads = 0;
    usb.usb_readall(
        0, TableBound, table,
        [&] {
            ++reloads;
            // The technician has seen the message and the table is complete by now.
            EXPECT_EQ(boxes.texts(), std::vector<std::string>{std::string(kMsgReadSuccess)});
            EXPECT_EQ(table, onBoard);
        },
        view);

    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(table, onBoard);
    EXPECT_FALSE(api.TransferFailed);
    ASSERT_EQ(peer.written.size(), 8u);
    // Each block is requested by address and length: 128 bytes each, then 16 for the last.
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(peer.written[k],
                  readRequest(static_cast<std::uint16_t>(128 * k), k < 7 ? 128 : 16));
    }
    EXPECT_EQ(view.max, 879);
    EXPECT_EQ(view.text, kLabelReading);
    EXPECT_EQ(view.colour, BarColour::fixed(kPurple));
    EXPECT_EQ(view.positions.back(), 1024);
    // Every block waits its 300 ms before looking for the reply.
    EXPECT_GE(clock.nowMs(), 8 * BoardTimings{}.readPauseMs);
    EXPECT_FALSE(peer.isOpen);
}

TEST_F(UsbBlocks, VerifyComparesEveryByte) {
    const PagerTable table = pattern(1);
    loadBoard(table);

    usb.usb_verify(table, 0, TableBound, view);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{std::string(kMsgVerifySuccess)});
    EXPECT_FALSE(api.TransferFailed);
    EXPECT_EQ(view.max, 895);
    EXPECT_EQ(view.text, kLabelVerifying);
    EXPECT_EQ(view.colour, BarColour::fixed(kPurple));

    // Flips the last byte in range on the board only, so the final compare fails while the table
    // keeps its bytes.
    board.eeprom()[TableBound] ^= 0xFF;
    boxes.clear();
    usb.usb_verify(table, 0, TableBound, view);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{std::string(kMsgVerifyError)});
    EXPECT_TRUE(api.TransferFailed);
    EXPECT_EQ(table, pattern(1));
}

TEST_F(UsbBlocks, SingleByteRangeIsOneFrameOfOneByte) {
    PagerTable table = pattern(2);
    // The bounds are inclusive: 100..100 is one byte in one frame, and the next EEPROM byte keeps
    // 0xFF.
    ASSERT_TRUE(api.UsbWriteBlocks(table.bytes(), 100, 100, 128));
    ASSERT_EQ(peer.written.size(), 1u);
    EXPECT_EQ(peer.written[0], writeFrame(100, ByteVector{table[100]}));
    EXPECT_EQ(board.eeprom()[100], table[100]);
    EXPECT_EQ(board.eeprom()[101], 0xFF);

    ASSERT_TRUE(api.UsbReadBlocks(100, 100, 128));
    EXPECT_EQ(peer.written[1], readRequest(100, 1));
    // The read buffer is indexed by address, so reading byte 100 leaves it 101 bytes long.
    EXPECT_EQ(api.ReadBuffer.size(), 101u);
    EXPECT_EQ(api.ReadBuffer[100], table[100]);
}

TEST_F(UsbBlocks, ReadReplyWithAnotherHeaderButTheRightSumIsAccepted) {
    // The first twelve bytes are replaced and the checksum is recomputed with frameChecksum into
    // bytes 15 and 16, high byte first. Only the header then differs from a normal reply, and the
    // reply arrives after 5 ms.
    peer.onWrite = [&](const ByteVector&) {
        ByteVector reply = readReply(ByteVector{0xDE, 0xAD});
        std::fill(reply.begin(), reply.begin() + 10, 'Q');
        reply[10] = 'Z';
        reply[11] = 'Z';
        const std::uint16_t sum = frameChecksum(reply, 2);
        reply[15] = static_cast<std::uint8_t>(sum >> 8);
        reply[16] = static_cast<std::uint8_t>(sum & 0xFF);
        peer.send(reply, 5);
    };
    ASSERT_TRUE(api.UsbReadBlocks(0, 1, 128));
    EXPECT_EQ(api.ReadBuffer, (ByteVector{0xDE, 0xAD}));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(UsbBlocks, AcknowledgeDeadlineIsTwoSecondsInclusive) {
    // An acknowledge arriving exactly 2000 ms after the frame is accepted. At 2002 ms the write
    // fails with one message box. Each delay gets its own rig so that nothing carries over.
    for (const auto& [delay, ok] : {std::pair{2000, true}, std::pair{2002, false}}) {
        SCOPED_TRACE(delay);
        HeldBoard rig;
        rig.peer.onWrite = [&](const ByteVector&) { rig.peer.send(writeAck(), delay); };
        EXPECT_EQ(rig.api.UsbWriteBlocks(pattern(0).bytes(), 0, 9, 128), ok);
        EXPECT_EQ(rig.boxes.shown.size(), ok ? 0u : 1u);
    }
}

// What happens after a failure the technician must hear about.
enum class After { BoardKept, BoardForgotten };

// A label for the trace, what to break in the rig, the one message expected and the fate of the
// held board.
struct FailureCase {
    const char* name;
    std::function<void(HeldBoard&)> arrange;
    std::string_view message;
    After after;
};

// Every failure shows exactly one message without an icon, marks the transfer failed and leaves
// the port closed. A forgotten board sets BoardPort to -1, recounts KnownPortCount from the port
// list, shows the red disconnect line and turns the pager menu off. A kept board leaves the port,
// the 99 and the status untouched.
void expectFailure(HeldBoard& rig, const FailureCase& c) {
    EXPECT_EQ(rig.boxes.texts(), std::vector<std::string>{std::string(c.message)});
    EXPECT_EQ(rig.boxes.shown.at(0).icon, MessageIcon::None);
    EXPECT_TRUE(rig.api.TransferFailed);
    EXPECT_FALSE(rig.peer.isOpen) << "port left open";
    if (c.after == After::BoardForgotten) {
        EXPECT_EQ(rig.api.BoardPort, -1);
        EXPECT_EQ(rig.api.KnownPortCount, static_cast<int>(rig.ports.portList().size()));
        EXPECT_EQ(rig.status.line, kLineBoardDisconnect);
        EXPECT_EQ(rig.status.colour, kRed);
        EXPECT_FALSE(rig.status.pagerMenuEnabled);
    } else {
        EXPECT_EQ(rig.api.BoardPort, kBoard);
        EXPECT_EQ(rig.api.KnownPortCount, 99);
        EXPECT_EQ(rig.status.updates, 0);
        EXPECT_TRUE(rig.status.pagerMenuEnabled);
    }
}

TEST(UsbWriteFailures, EachEndsInItsMessage) {
    // Faults of the link itself make the board forgotten; these include a failing Open, Flush,
    // Write, BytesWaiting, Read or Close, and an exception from the peer. Faults in what the board
    // answers keep it: silence, a short or wrong acknowledge, or a stray byte before it. The
    // number given to failOn picks which call of that kind fails; for example, Write 3 is the
    // third frame.
    const FailureCase cases[] = {
        {"open fails", [](HeldBoard& r) { r.peer.failOn(SerialOp::Open); }, kMsgWriteError,
         After::BoardForgotten},
        {"flush fails", [](HeldBoard& r) { r.peer.failOn(SerialOp::Flush); }, kMsgWriteError,
         After::BoardForgotten},
        {"third frame cannot be sent", [](HeldBoard& r) { r.peer.failOn(SerialOp::Write, 3); },
         kMsgWriteError, After::BoardForgotten},
        {"queue query fails", [](HeldBoard& r) { r.peer.failOn(SerialOp::BytesWaiting, 4); },
         kMsgWriteError, After::BoardForgotten},
        {"reading the acknowledge fails", [](HeldBoard& r) { r.peer.failOn(SerialOp::Read, 2); },
         kMsgWriteError, After::BoardForgotten},
        {"closing after the last block fails", [](HeldBoard& r) { r.peer.failOn(SerialOp::Close); },
         kMsgWriteError, After::BoardForgotten},
        {"unexpected fault in the link",
         [](HeldBoard& r) {
             r.peer.onWrite = [](const ByteVector&) { throw std::runtime_error("driver"); };
         },
         kMsgWriteError, After::BoardForgotten},
        {"no acknowledge",
         [](HeldBoard& r) {
             r.board.faults.noReply.push_back({"3S", 2});
         },
         kMsgWriteError, After::BoardKept},
        {"half an acknowledge",
         [](HeldBoard& r) {
             r.peer.onWrite = [&r](const ByteVector&) {
                 const ByteVector ack = writeAck();
                 // Drops the acknowledge's last byte, so a whole acknowledge never arrives.
                 r.peer.send(ByteVector(ack.begin(), ack.end() - 1));
             };
         },
         kMsgWriteError, After::BoardKept},
        {"wrong acknowledge", [](HeldBoard& r) { r.board.faults.wrongWriteAckAt = 5; },
         kMsgWriteError, After::BoardKept},
        {"stray byte before the acknowledge",
         [](HeldBoard& r) { r.board.faults.strayBeforeWriteAckAt = 1; }, kMsgWriteError,
         After::BoardKept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldBoard rig;
        c.arrange(rig);
        rig.usb.usb_writeall(pattern(3), 0, TableBound, rig.view);
        expectFailure(rig, c);
    }
}

TEST(UsbReadFailures, EachEndsInItsMessageAndLeavesTheTableAlone) {
    // Silence and a reply one byte short are reported as a time-out, while a bad checksum is a
    // read error with the board kept. In every case the table keeps the factory image and the
    // reload callback never runs.
    const FailureCase cases[] = {
        {"flush fails", [](HeldBoard& r) { r.peer.failOn(SerialOp::Flush); }, kMsgReadError,
         After::BoardForgotten},
        {"request cannot be sent", [](HeldBoard& r) { r.peer.failOn(SerialOp::Write, 8); },
         kMsgReadError, After::BoardForgotten},
        {"queue query fails", [](HeldBoard& r) { r.peer.failOn(SerialOp::BytesWaiting, 2); },
         kMsgReadError, After::BoardForgotten},
        {"reading the reply fails", [](HeldBoard& r) { r.peer.failOn(SerialOp::Read, 3); },
         kMsgReadError, After::BoardForgotten},
        {"closing at the end fails", [](HeldBoard& r) { r.peer.failOn(SerialOp::Close); },
         kMsgReadError, After::BoardForgotten},
        {"no reply",
         [](HeldBoard& r) {
             r.board.faults.noReply.push_back({"3R", 4});
         },
         kMsgReadTimeOut, After::BoardKept},
        {"reply one byte short",
         [](HeldBoard& r) {
             r.peer.onWrite = [&r](const ByteVector& request) {
                 // The payload length is taken from byte 15 of the request. Dropping the last byte
                 // leaves the reply incomplete.
                 const ByteVector reply = readReply(ByteVector(request[15], 0x11));
                 r.peer.send(ByteVector(reply.begin(), reply.end() - 1));
             };
         },
         kMsgReadTimeOut, After::BoardKept},
        {"wrong checksum", [](HeldBoard& r) { r.board.faults.badReadChecksumAt = 8; },
         kMsgReadError, After::BoardKept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldBoard rig;
        rig.loadBoard(pattern(4));
        c.arrange(rig);
        PagerTable table = factoryImage();
        bool reloaded = false;
        rig.usb.usb_readall(
            0, TableBound, table, [&] { reloaded = true; }, rig.view);
        expectFailure(rig, c);
        EXPECT_EQ(table, factoryImage());
        EXPECT_FALSE(reloaded);
    }
}

TEST(UsbVerifyFailures, AFailedReadCountsAsAFailedVerify) {
    HeldBoard rig;
    rig.loadBoard(pattern(4));
    rig.board.faults.badReadChecksumAt = 2;
    // Cleared first so that the test shows the verify sets the flag itself.
    rig.api.TransferFailed = false;
    rig.usb.usb_verify(pattern(4), 0, TableBound, rig.view);
    // The read's own error message is shown, not the verify error.
    expectFailure(rig, {"bad sum", {}, kMsgReadError, After::BoardKept});
}

TEST_F(UsbBlocks, UnplugSeenByThePresenceCheckMidTransferEndsTheWrite) {
    // The presence timer fires while the transfer waits for its third acknowledge.
    bool ticked = false;
    // Each frame is answered 50 ms later. After the third frame, the unplug and the presence tick
    // are scheduled 20 ms ahead, so they run while the transfer waits for that frame's
    // acknowledge.
    peer.onWrite = [&](const ByteVector& frame) {
        for (const auto& s : board.feed(frame)) peer.send(s.reply, 50);
        if (peer.written.size() == 3) {
            clock.at(clock.nowMs() + 20, [&] {
                ports.unplug(kBoard);
                api.timer1Tick();
                ticked = true;
            });
        }
    };
    usb.usb_writeall(pattern(6), 0, TableBound, view);

    EXPECT_TRUE(ticked);
    EXPECT_TRUE(api.TransferFailed);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{std::string(kMsgWriteError)});
    EXPECT_EQ(api.BoardPort, -1);
    EXPECT_EQ(peer.written.size(), 3u);
    // Only port 1 remains after the unplug, so the recount gives 1, and no fourth frame was sent.
    EXPECT_EQ(api.KnownPortCount, 1);
    // The port the transfer opened is not left open behind the forgotten board number.
    EXPECT_FALSE(peer.isOpen);
    EXPECT_EQ(status.line, kLineBoardDisconnect);
}

TEST_F(UsbBlocks, WaitsLetEventsRun) {
    // Replies come 30 ms late, so every block waits, and the waits must run pending events: eight
    // blocks give at least eight runs.
    peer.answerAs(board, 30);
    usb.usb_writeall(pattern(0), 0, TableBound, view);
    const int afterWrite = clock.eventRuns();
    EXPECT_GE(afterWrite, 8);
    usb.usb_verify(pattern(0), 0, TableBound, view);
    // The 300 ms pauses run events at least every poll slice.
    EXPECT_GE(clock.eventRuns() - afterWrite,
              8 * BoardTimings{}.readPauseMs / IOTmAPI::kPollSliceMs);
}

}  // namespace
}  // namespace tevra
