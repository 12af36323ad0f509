#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tevra {

using ByteVector = std::vector<std::uint8_t>;

inline constexpr std::string_view kBoardHeader = "Kestrelvox";
// Replies are looked for from this byte on; anything before it is dropped.
inline constexpr std::uint8_t kHeaderFirstByte = static_cast<std::uint8_t>(kBoardHeader[0]);

// The fixed beginnings of the frames, each starting with the board header.
enum class FrameTemplate {
    ReadRequestHead = 0,  // "3R", 13 bytes
    WriteFrameHead,       // "3S", 12 bytes
    WriteAck,             // "3S", 16 bytes
    InitFrameHead,        // "5S", 14 bytes
    InitAck,              // "5S", 16 bytes
    IdentifyQuery,        // "5R", 18 bytes
    IdentifyReplyHead,    // "5R", 13 bytes
};
inline constexpr int kFrameTemplateCount = 7;
std::basic_string_view<std::uint8_t> frameTemplate(FrameTemplate which);

// A frame: 10-byte header, 2-letter command, N, N data bytes, 16-bit sum (high byte first) of
// everything from the command to the last data byte.
inline constexpr std::size_t kFrameHeaderSize = 10;
inline constexpr std::size_t kFrameOverhead = 15;
inline constexpr std::size_t kAckFrameSize = 16;
inline constexpr std::size_t kIdentifyReplySize = 17;
// N is one byte and a write frame carries the address in it too.
inline constexpr int kMaxWriteBlock = 255 - 2;
inline constexpr int kMaxReadBlock = 255;

// Sum of frame[10 .. 12 + n], where n is the frame's data length.
std::uint16_t frameChecksum(std::span<const std::uint8_t> frame, std::size_t n);
// True when `frame` is exactly n + 15 bytes long and its last two bytes hold the sum.
bool frameChecksumOk(std::span<const std::uint8_t> frame, std::size_t n);

// Frames of the PC.
ByteVector identifyQuery();
ByteVector initFrame();
// `data` is at most kMaxWriteBlock bytes.
ByteVector writeFrame(std::uint16_t address, std::span<const std::uint8_t> data);
ByteVector readRequest(std::uint16_t address, std::uint8_t count);

// Frames of the board.
ByteVector writeAck();
ByteVector initAck();
ByteVector identifyReply(std::uint8_t d0, std::uint8_t d1);
// `data` is at most kMaxReadBlock bytes.
ByteVector readReply(std::span<const std::uint8_t> data);

// Header "Kestrelvox", command "5R", N = 2 and a right sum, in exactly 17 bytes.
bool isIdentifyReply(std::span<const std::uint8_t> reply);

}  // namespace tevra
