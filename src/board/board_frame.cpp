/*
 * Builds and checks the board's byte frames. Seven fixed beginnings, each the ten-byte header
 * followed by command bytes, are made once on first use. Every builder copies one of them, appends
 * its N, address or data, and then appends the 16-bit sum. frameChecksum and frameChecksumOk read
 * back the same layout of header, two command letters, N, n data bytes and sum, so a frame
 * carrying n data bytes is n + 15 bytes long.
 */
#include "board/board_frame.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace tevra {

namespace {

using Bytes = std::basic_string<std::uint8_t>;

// The header's ten characters are copied in as bytes, followed by the template's own bytes.
Bytes withHeader(std::initializer_list<std::uint8_t> rest) {
    Bytes b(kBoardHeader.begin(), kBoardHeader.end());
    b.append(rest.begin(), rest.end());
    return b;
}

// The templates are built on the first call and kept for the program's life, so frameTemplate can
// hand out views into them. Their order must match the FrameTemplate enum values, because at()
// indexes by the enum.
const std::array<Bytes, kFrameTemplateCount>& frameTemplates() {
    static const std::array<Bytes, kFrameTemplateCount> t = {
        withHeader({'3', 'R', 0x03}),                                // read request head
        withHeader({'3', 'S'}),                                      // write frame head
        withHeader({'3', 'S', 0x01, 0x06, 0x00, 0x8D}),              // write acknowledge
        withHeader({'5', 'S', 0x02, 0x73}),                          // init frame head
        withHeader({'5', 'S', 0x01, 0x06, 0x00, 0x8F}),              // init acknowledge
        withHeader({'5', 'R', 0x03, 0x00, 0x00, 0x00, 0x00, 0x8A}),  // identify query
        withHeader({'5', 'R', 0x02}),                                // identify reply head
    };
    return t;
}

ByteVector fromTemplate(FrameTemplate which) {
    const auto t = frameTemplate(which);
    return ByteVector(t.begin(), t.end());
}

// Header and the two command letters of a template, without N.
ByteVector headOf(FrameTemplate which) {
    ByteVector head = fromTemplate(which);
    // The template is cut after the header and the two letters. Example: ReadRequestHead's 13
    // bytes become 12, dropping its N of 3.
    head.resize(kFrameHeaderSize + 2);
    return head;
}

void appendChecksum(ByteVector& frame) {
    // n is the data length: everything after the header, the two letters and N. So this must run
    // before the sum is appended. Example: a read request of 16 bytes gives n = 16 - 13 = 3.
    const std::size_t n = frame.size() - (kFrameHeaderSize + 3);
    const std::uint16_t sum = frameChecksum(frame, n);
    frame.push_back(static_cast<std::uint8_t>(sum >> 8));
    frame.push_back(static_cast<std::uint8_t>(sum & 0xFF));
}

ByteVector withData(ByteVector head, std::span<const std::uint8_t> data) {
    // N is the data length cast to one byte. readReply has already bounded it to 255.
    head.push_back(static_cast<std::uint8_t>(data.size()));
    head.insert(head.end(), data.begin(), data.end());
    appendChecksum(head);
    return head;
}

}  // namespace

std::basic_string_view<std::uint8_t> frameTemplate(FrameTemplate which) {
    return frameTemplates().at(static_cast<std::size_t>(which));
}

std::uint16_t frameChecksum(std::span<const std::uint8_t> frame, std::size_t n) {
    // The sum covers the two letters, N and n data bytes, and is kept to 16 bits by the mask. A
    // frame shorter than that throws out_of_range.
    const std::size_t end = kFrameHeaderSize + 3 + n;
    if (frame.size() < end) throw std::out_of_range("frame shorter than its data");
    unsigned sum = 0;
    for (std::size_t i = kFrameHeaderSize; i < end; ++i) sum += frame[i];
    return static_cast<std::uint16_t>(sum & 0xFFFF);
}

bool frameChecksumOk(std::span<const std::uint8_t> frame, std::size_t n) {
    if (frame.size() != n + kFrameOverhead) return false;
    const std::uint16_t sum = frameChecksum(frame, n);
    // The sum's high byte sits at n + 13 and its low byte at n + 14, after the 10 header bytes, 2
    // letters, N and n data bytes. The exact-length check above means both bytes exist and
    // frameChecksum cannot throw.
    return frame[n + 13] == (sum >> 8) && frame[n + 14] == (sum & 0xFF);
}

ByteVector identifyQuery() {
    return fromTemplate(FrameTemplate::IdentifyQuery);
}

ByteVector initFrame() {
    ByteVector f = fromTemplate(FrameTemplate::InitFrameHead);
    // The template already holds N = 2 and the first data byte. This adds the second, so the sum
    // covers two data bytes.
    f.push_back(0x01);
    appendChecksum(f);
    return f;
}

ByteVector writeFrame(std::uint16_t address, std::span<const std::uint8_t> data) {
    // The limit is 253 because N also counts the two address bytes: 253 + 2 = 255 still fits in
    // one byte.
    if (data.size() > static_cast<std::size_t>(kMaxWriteBlock)) {
        throw std::length_error("write block too long for one frame");
    }
    ByteVector f = fromTemplate(FrameTemplate::WriteFrameHead);
    // N counts the address bytes, so the sum covers both the address and the data.
    f.push_back(static_cast<std::uint8_t>(data.size() + 2));
    f.push_back(static_cast<std::uint8_t>(address >> 8));
    f.push_back(static_cast<std::uint8_t>(address & 0xFF));
    f.insert(f.end(), data.begin(), data.end());
    appendChecksum(f);
    return f;
}

ByteVector readRequest(std::uint16_t address, std::uint8_t count) {
    ByteVector f = fromTemplate(FrameTemplate::ReadRequestHead);
    // The template's N of 3 stands for these three bytes: address high, address low and count.
    f.push_back(static_cast<std::uint8_t>(address >> 8));
    f.push_back(static_cast<std::uint8_t>(address & 0xFF));
    f.push_back(count);
    appendChecksum(f);
    return f;
}

ByteVector writeAck() {
    return fromTemplate(FrameTemplate::WriteAck);
}

ByteVector initAck() {
    return fromTemplate(FrameTemplate::InitAck);
}

ByteVector identifyReply(std::uint8_t d0, std::uint8_t d1) {
    ByteVector f = fromTemplate(FrameTemplate::IdentifyReplyHead);
    f.push_back(d0);
    f.push_back(d1);
    appendChecksum(f);
    return f;
}

ByteVector readReply(std::span<const std::uint8_t> data) {
    if (data.size() > static_cast<std::size_t>(kMaxReadBlock)) {
        throw std::length_error("read block too long for one frame");
    }
    // The read request head carries "3R"; its N belongs to the request.
    return withData(headOf(FrameTemplate::ReadRequestHead), data);
}

bool isIdentifyReply(std::span<const std::uint8_t> reply) {
    // The size is checked first, so the header comparison never reads past the end of reply.
    if (reply.size() != kIdentifyReplySize) return false;
    const auto head = frameTemplate(FrameTemplate::IdentifyReplyHead);
    if (!std::equal(head.begin(), head.end(), reply.begin())) return false;
    // n = 2 here, so the reply must be exactly 2 + 15 = 17 bytes, with the sum in its last two.
    return frameChecksumOk(reply, 2);
}

}  // namespace tevra
