/*
 * Drives the simulated board with frames from the frame builders and checks its replies, its
 * EEPROM, its frame count, how it skips noise and bad frames, and how its faults fire. feed takes
 * a byte stream and returns one step per accepted frame. Each step holds the reply, the frame,
 * which occurrence of its kind of frame it was, and the faults applied. Fault triggers count
 * frames of one kind only.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string_view>

#include "board/testing/board_model.h"

namespace tevra {
namespace {

void append(ByteVector& to, const ByteVector& more) {
    for (const std::uint8_t b : more) to.push_back(b);
}

ByteVector replyTo(BoardModel& b, const ByteVector& frame) {
    const auto steps = b.feed(frame);
    // Any step count other than one yields the sentinel 0xEE, which no expected reply equals; a
    // frame the board leaves unanswered still counts as one step with an empty reply.
    return steps.size() == 1 ? steps[0].reply : ByteVector{0xEE};
}

TEST(BoardModel, AnswersTheFourCommands) {
    BoardModel b;
    EXPECT_EQ(replyTo(b, identifyQuery()), identifyReply(0x01, 0x00));
    EXPECT_EQ(replyTo(b, initFrame()), initAck());
    EXPECT_EQ(replyTo(b, writeFrame(0x07FE, ByteVector{1, 2, 3})), writeAck());
    // Addresses wrap at the end of the 2048-byte EEPROM.
    EXPECT_EQ(b.eeprom()[0x7FE], 1);
    EXPECT_EQ(b.eeprom()[0x7FF], 2);
    EXPECT_EQ(b.eeprom()[0x000], 3);
    // Address 0x001 was never written and reads back 0xFF.
    EXPECT_EQ(replyTo(b, readRequest(0x07FF, 3)), readReply(ByteVector{2, 3, 0xFF}));
    EXPECT_EQ(b.frames(), 4);
}

TEST(BoardModel, SkipsNoiseAndFramesWithABadSum) {
    BoardModel b;
    ByteVector bad = readRequest(0, 4);
    bad.back() ^= 1;
    // A zero byte, the start of a header and another byte come before the frames; the frame with
    // the broken sum gets no step at all.
    ByteVector stream{0x00, 'K', 'e', 0x13};
    append(stream, bad);
    append(stream, readRequest(0, 2));
    const auto steps = b.feed(stream);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].reply, readReply(ByteVector{0xFF, 0xFF}));
}

TEST(BoardModel, FaultsHitTheCountedFrameOnly) {
    BoardModel b;
    b.faults.wrongWriteAckAt = 2;
    b.faults.strayBeforeWriteAckAt = 3;
    b.faults.badReadChecksumAt = 2;
    b.faults.noReply.push_back({"3R", 3});
    const ByteVector w = writeFrame(0, ByteVector{9});
    // The three writes are the first, second and third of their kind, so the second gets the NAK
    // and the third gets the stray byte before a valid acknowledge.
    EXPECT_EQ(replyTo(b, w), writeAck());
    const ByteVector nak = replyTo(b, w);
    EXPECT_EQ(nak.size(), 16u);
    EXPECT_EQ(nak[13], BoardModel::kNak);
    EXPECT_TRUE(frameChecksumOk(nak, 1));
    const ByteVector stray = replyTo(b, w);
    ASSERT_EQ(stray.size(), 17u);
    EXPECT_EQ(stray[0], BoardModel::kStrayByte);
    EXPECT_EQ(ByteVector(stray.begin() + 1, stray.end()), writeAck());

    // The reads come after three writes yet still count from 1: the second has a bad sum, the
    // third no reply, and the fourth is normal.
    const ByteVector r = readRequest(0, 1);
    EXPECT_TRUE(frameChecksumOk(replyTo(b, r), 1));
    EXPECT_FALSE(frameChecksumOk(replyTo(b, r), 1));
    EXPECT_TRUE(replyTo(b, r).empty());
    EXPECT_TRUE(frameChecksumOk(replyTo(b, r), 1));
}

// Each reshaped reply differs from the right one in its fault alone: the matrix's expectations
// rest on that (an identify reply of another count must be refused for its count, not for a
// sum that came out wrong by accident).
TEST(BoardModel, ReshapedRepliesDifferOnlyByTheirFault) {
    using Trigger = BoardFaults::Trigger;
    const ByteVector right = identifyReply(0x01, 0x00);
    // Builds a frame with a correct sum for any command and data, so each reshaped reply differs
    // only in what its case names.
    auto frame = [](std::string_view command, const ByteVector& data) {
        ByteVector f(kBoardHeader.begin(), kBoardHeader.end());
        f.push_back(static_cast<std::uint8_t>(command[0]));
        f.push_back(static_cast<std::uint8_t>(command[1]));
        f.push_back(static_cast<std::uint8_t>(data.size()));
        append(f, data);
        const auto sum = static_cast<std::uint16_t>(
            std::accumulate(f.begin() + static_cast<std::ptrdiff_t>(kFrameHeaderSize), f.end(), 0));
        f.push_back(static_cast<std::uint8_t>(sum >> 8));
        f.push_back(static_cast<std::uint8_t>(sum & 0xFF));
        return f;
    };
    ByteVector badSum = right;
    badSum.back() ^= 0x01;
    ByteVector stray{BoardModel::kStrayByte};
    append(stray, right);
    const struct {
        const char* name;
        std::vector<Trigger> BoardFaults::*fault;
        ByteVector reply;
    } cases[] = {
        {"stray before", &BoardFaults::strayBefore, stray},
        {"bad checksum", &BoardFaults::badChecksum, badSum},
        {"other command", &BoardFaults::otherCommand, frame("5S", {0x01, 0x00})},
        {"other count", &BoardFaults::otherCount, frame("5R", {0x01, 0x00, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The member pointer below picks which fault list gets the trigger on the second identify
        // query; the first and third queries must come back right.
        BoardModel b;
        (b.faults.*c.fault).push_back({"5R", 2});
        EXPECT_EQ(replyTo(b, identifyQuery()), right);
        const auto steps = b.feed(identifyQuery());
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].reply, c.reply);
        EXPECT_EQ(steps[0].nth, 2);
        EXPECT_EQ(steps[0].frame, identifyQuery());
        EXPECT_EQ(steps[0].faults.size(), 1u);
        EXPECT_EQ(replyTo(b, identifyQuery()), right);
    }
}

}  // namespace
}  // namespace tevra
