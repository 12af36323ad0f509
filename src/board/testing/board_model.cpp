#include "board/testing/board_model.h"

#include <algorithm>

#include "board/board_frame.h"

namespace tevra {

namespace {

// A PC frame never needs more; anything longer is noise.
constexpr std::size_t kMaxBuffered = 4096;

bool startsLikeHeader(const ByteVector& in) {
    const std::size_t n = std::min(in.size(), kBoardHeader.size());
    return std::equal(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n),
                      kBoardHeader.begin());
}

}  // namespace

int BoardModel::framesOf(const std::string& command) const {
    const auto it = counts_.find(command);
    return it == counts_.end() ? 0 : it->second;
}

bool BoardModel::silenced(const std::string& command) const {
    const int k = framesOf(command);
    return std::any_of(faults.noReply.begin(), faults.noReply.end(), [&](const auto& s) {
        return s.command == command && (s.nth == 0 || s.nth == k);
    });
}

std::vector<BoardModel::Step> BoardModel::feed(std::span<const std::uint8_t> bytes) {
    std::vector<Step> steps;
    for (const std::uint8_t b : bytes) {
        in_.push_back(b);
        if (in_.size() > kMaxBuffered) in_.erase(in_.begin());
        for (;;) {
            while (!in_.empty() && !startsLikeHeader(in_)) in_.erase(in_.begin());
            if (in_.size() < kFrameHeaderSize + 3) break;
            const std::size_t n = in_[kFrameHeaderSize + 2];
            if (in_.size() < n + kFrameOverhead) break;
            const std::span<const std::uint8_t> frame(in_.data(), n + kFrameOverhead);
            if (!frameChecksumOk(frame, n)) {
                in_.erase(in_.begin());  // look for a header further on
                continue;
            }
            const std::string command(in_.begin() + kFrameHeaderSize,
                                      in_.begin() + kFrameHeaderSize + 2);
            const ByteVector data(in_.begin() + kFrameHeaderSize + 3,
                                  in_.begin() + kFrameHeaderSize + 3 + static_cast<long>(n));
            in_.erase(in_.begin(), in_.begin() + static_cast<long>(n + kFrameOverhead));
            ++frames_;
            ++counts_[command];
            ByteVector reply = answer(command, data);
            if (silenced(command)) reply.clear();
            steps.push_back({command, std::move(reply)});
        }
    }
    return steps;
}

ByteVector BoardModel::answer(const std::string& command, std::span<const std::uint8_t> data) {
    const int k = framesOf(command);
    if (command == "5R" && data.size() == 3) return identifyReply(identifyData[0], identifyData[1]);
    if (command == "5S" && data.size() == 2) return initAck();
    if (command == "3S" && data.size() >= 2) {
        const unsigned address = (data[0] << 8) | data[1];
        for (std::size_t i = 2; i < data.size(); ++i) {
            eeprom_[(address + i - 2) % kEepromSize] = data[i];
        }
        ByteVector ack = writeAck();
        if (k == faults.wrongWriteAckAt) {
            ack[13] = kNak;
            const std::uint16_t sum = frameChecksum(ack, 1);
            ack[14] = static_cast<std::uint8_t>(sum >> 8);
            ack[15] = static_cast<std::uint8_t>(sum & 0xFF);
        }
        if (k == faults.strayBeforeWriteAckAt) ack.insert(ack.begin(), kStrayByte);
        return ack;
    }
    if (command == "3R" && data.size() == 3) {
        const unsigned address = (data[0] << 8) | data[1];
        ByteVector bytes(data[2]);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = eeprom_[(address + i) % kEepromSize];
        }
        ByteVector reply = readReply(bytes);
        if (k == faults.badReadChecksumAt) reply.back() ^= 0x01;
        return reply;
    }
    return {};
}

}  // namespace tevra
