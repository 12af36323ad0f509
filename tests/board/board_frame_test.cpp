/*
 * Checks the board frame builders and checks byte for byte against frames summed by hand: a
 * 10-byte header, a two-character command, a count byte, the counted bytes, and a 16-bit sum sent
 * high byte first. The sum covers everything from offset 10 through the counted bytes and never
 * the header. The checks therefore refuse a wrong length, count or sum, and only the identify
 * check looks at the header. The frame templates are checked for their header, command and length.
 */
#include <gtest/gtest.h>

#include <string>

#include "board/board_frame.h"

namespace tevra {
namespace {

ByteVector bytes(std::initializer_list<int> v) {
    ByteVector b;
    for (const int x : v) b.push_back(static_cast<std::uint8_t>(x));
    return b;
}

ByteVector withHeader(std::initializer_list<int> rest) {
    ByteVector b{'K', 'e', 's', 't', 'r', 'e', 'l', 'v', 'o', 'x'};
    const ByteVector r = bytes(rest);
    b.insert(b.end(), r.begin(), r.end());
    return b;
}

TEST(BoardFrame, ReadRequestCarriesTheSumHighByteFirst) {
    const ByteVector f = readRequest(0x0000, 128);
    // Here 0x33 + 0x52 + 0x03 + 0x00 + 0x00 + 0x80 = 0x0108, sent as 0x01 0x08; the count 3 covers
    // the two address bytes and the length.
    EXPECT_EQ(f, withHeader({0x33, 0x52, 0x03, 0x00, 0x00, 0x80, 0x01, 0x08}));
}

TEST(BoardFrame, FixedFramesAreByteExact) {
    const struct {
        const char* name;
        ByteVector frame;
        ByteVector expected;
    } cases[] = {
        {"identify query", identifyQuery(),
         withHeader({0x35, 0x52, 0x03, 0x00, 0x00, 0x00, 0x00, 0x8A})},
        {"init frame", initFrame(), withHeader({0x35, 0x53, 0x02, 0x73, 0x01, 0x00, 0xFE})},
        {"init acknowledge", initAck(), withHeader({0x35, 0x53, 0x01, 0x06, 0x00, 0x8F})},
        {"write acknowledge", writeAck(), withHeader({0x33, 0x53, 0x01, 0x06, 0x00, 0x8D})},
        {"identify reply", identifyReply(0x01, 0x02),
         withHeader({0x35, 0x52, 0x02, 0x01, 0x02, 0x00, 0x8C})},
    };
    for (const auto& c : cases) EXPECT_EQ(c.frame, c.expected) << c.name;
}

TEST(BoardFrame, WriteFramesOfAWholeTable) {
    ByteVector data(128);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    const ByteVector full = writeFrame(0x0100, data);
    ASSERT_EQ(full.size(), 145u);
    EXPECT_EQ(full[10], '3');
    EXPECT_EQ(full[11], 'S');
    // The count is 130, the two address bytes plus 128 data bytes, so the frame is 10 + 3 + 130 +
    // 2 = 145 bytes.
    EXPECT_EQ(full[12], 130);
    EXPECT_EQ(full[13], 0x01);
    EXPECT_EQ(full[14], 0x00);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), full.begin() + 15));
    EXPECT_TRUE(frameChecksumOk(full, 130));

    // The last block of 912 bytes in blocks of 128.
    const ByteVector last = writeFrame(0x0380, ByteVector(16, 0xAB));
    ASSERT_EQ(last.size(), 33u);
    EXPECT_EQ(last[12], 18);
    EXPECT_EQ(last[13], 0x03);
    EXPECT_EQ(last[14], 0x80);
    // 0x33 + 0x53 + 18 + 0x03 + 0x80 + 16 * 0xAB = 0x0BCB
    EXPECT_EQ(last[31], 0x0B);
    EXPECT_EQ(last[32], 0xCB);
}

TEST(BoardFrame, ChecksumIsKeptTo16Bits) {
    // 258 bytes of 0xFF from offset 10 sum to 65790 = 0x100FE.
    ByteVector f(10 + 3 + 255, 0xFF);
    std::fill_n(f.begin(), 10, 'x');
    // frameChecksum sums the 3 bytes after the header plus the given count, here 258 bytes, and
    // keeps the low 16 bits.
    EXPECT_EQ(frameChecksum(f, 255), 0x00FE);
}

TEST(BoardFrame, ReadReplyCheckLooksAtLengthAndSumOnly) {
    const ByteVector good = readReply(bytes({1, 2, 3, 4}));
    // A read reply's count holds the data alone, so 4 bytes give 10 + 3 + 4 + 2 = 19.
    ASSERT_EQ(good.size(), 19u);
    EXPECT_TRUE(frameChecksumOk(good, 4));

    ByteVector otherHeader = good;
    otherHeader[0] = 'Z';
    // The header is outside the sum, and frameChecksumOk does not compare it.
    EXPECT_TRUE(frameChecksumOk(otherHeader, 4));

    ByteVector badData = good;
    badData[14] ^= 0x10;
    EXPECT_FALSE(frameChecksumOk(badData, 4));
    EXPECT_FALSE(frameChecksumOk(good, 3));
    EXPECT_FALSE(frameChecksumOk(ByteVector(good.begin(), good.end() - 1), 4));
}

TEST(BoardFrame, IdentifyReplyNeedsHeaderCommandCountAndSum) {
    const ByteVector good = identifyReply(0x12, 0x34);
    EXPECT_TRUE(isIdentifyReply(good));

    // Rewrites the sum over offsets 10 to 14, so a changed command or count is the only thing
    // wrong with the frame.
    auto fixSum = [](ByteVector f) {
        const std::uint16_t s = frameChecksum(f, 2);
        f[15] = static_cast<std::uint8_t>(s >> 8);
        f[16] = static_cast<std::uint8_t>(s & 0xFF);
        return f;
    };
    ByteVector otherCommand = good;
    otherCommand[11] = 'S';
    ByteVector otherCount = good;
    otherCount[12] = 3;
    ByteVector otherHeader = good;
    otherHeader[3] = 'T';
    ByteVector badSum = good;
    badSum[16] ^= 1;

    EXPECT_FALSE(isIdentifyReply(fixSum(otherCommand)));
    EXPECT_FALSE(isIdentifyReply(fixSum(otherCount)));
    // The header is not in the sum, so a changed header alone must make isIdentifyReply refuse the
    // frame.
    EXPECT_FALSE(isIdentifyReply(otherHeader));
    EXPECT_FALSE(isIdentifyReply(badSum));
    EXPECT_FALSE(isIdentifyReply(ByteVector(good.begin(), good.end() - 1)));
}

TEST(BoardFrame, OversizedBlocksAreRefused) {
    // The count byte holds the data plus two address bytes: 253 + 2 = 255 still fits, while 254 +
    // 2 = 256 does not.
    EXPECT_THROW(writeFrame(0, ByteVector(254)), std::length_error);
    EXPECT_NO_THROW(writeFrame(0, ByteVector(253)));
}

TEST(BoardFrame, FrameTemplates) {
    struct Case {
        FrameTemplate which;
        std::size_t size;
        const char* command;
    };
    // The sizes of WriteAck, InitAck and IdentifyQuery equal the whole frames built above; the
    // other templates are shorter prefixes.
    const Case cases[] = {
        {FrameTemplate::ReadRequestHead, 13, "3R"},   {FrameTemplate::WriteFrameHead, 12, "3S"},
        {FrameTemplate::WriteAck, 16, "3S"},          {FrameTemplate::InitFrameHead, 14, "5S"},
        {FrameTemplate::InitAck, 16, "5S"},           {FrameTemplate::IdentifyQuery, 18, "5R"},
        {FrameTemplate::IdentifyReplyHead, 13, "5R"},
    };
    for (const auto& c : cases) {
        const auto f = frameTemplate(c.which);
        ASSERT_EQ(f.size(), c.size) << c.command;
        EXPECT_EQ(std::string(f.begin(), f.begin() + 10), "Kestrelvox");
        EXPECT_EQ(std::string(f.begin() + 10, f.begin() + 12), c.command);
    }
    // Fixed frames carry their checksums.
    const auto ack = frameTemplate(FrameTemplate::WriteAck);
    EXPECT_EQ(ack[13], 0x06);
    // Offset 13 is the acknowledge's data byte 0x06, and offset 15 the low sum byte, 0x8D as in
    // the full write acknowledge.
    EXPECT_EQ(ack[15], 0x8D);
    EXPECT_EQ(frameTemplate(FrameTemplate::InitAck)[15], 0x8F);
    EXPECT_EQ(frameTemplate(FrameTemplate::IdentifyQuery)[17], 0x8A);
}

}  // namespace
}  // namespace tevra
