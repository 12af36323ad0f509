/*
 * Simulates the programming board's end of the serial line for tests. feed() gathers PC bytes,
 * resyncs on the board header, checks each frame's sum and counts it per command. answer() then
 * builds the reply, keeps the EEPROM image and applies the numbered per-command faults. reshape()
 * adds the trigger-list faults, and a matching noReply trigger empties the reply.
 */
#include "board/testing/board_model.h"

#include <algorithm>

#include "board/board_frame.h"

namespace tevra {

namespace {

// A PC frame never needs more; anything longer is noise.
constexpr std::size_t kMaxBuffered = 4096;

// True when any trigger in the list matches this command at its k-th frame; an empty list never
// strikes.
bool struck(const std::vector<BoardFaults::Trigger>& triggers, const std::string& command, int k) {
    return std::any_of(triggers.begin(), triggers.end(),
                       [&](const auto& t) { return t.strikes(command, k); });
}

// Redoes the sum after a reply was altered, taking n from the count byte and storing the sum high
// byte first at offsets n+13 and n+14.
void resum(ByteVector& frame) {
    const std::size_t n = frame[kFrameHeaderSize + 2];
    const std::uint16_t sum = frameChecksum(frame, n);
    frame[n + 13] = static_cast<std::uint8_t>(sum >> 8);
    frame[n + 14] = static_cast<std::uint8_t>(sum & 0xFF);
}

// The generic reply faults, in the order a wire would show them.
void reshape(const BoardFaults& faults, const std::string& command, int k, ByteVector& reply,
             std::vector<std::string>& applied) {
    // A reply shorter than a bare frame, such as the empty reply to an unknown command, is left
    // alone so no fault indexes past its end.
    if (reply.size() < kFrameOverhead) return;
    if (struck(faults.otherCommand, command, k)) {
        // 'R' becomes 'S' and anything else becomes 'R'; the sum is then redone so only the
        // command is wrong.
        reply[kFrameHeaderSize + 1] = reply[kFrameHeaderSize + 1] == 'R' ? 'S' : 'R';
        resum(reply);
        applied.emplace_back("other-command");
    }
    if (struck(faults.otherCount, command, k)) {
        const std::size_t n = reply[kFrameHeaderSize + 2];
        // With n = 3 a zero goes in at offset 16, where the sum began; the count byte becomes 4
        // and resum writes the new sum one place further on.
        reply.insert(reply.begin() + static_cast<std::ptrdiff_t>(n + 13), 0x00);
        reply[kFrameHeaderSize + 2] = static_cast<std::uint8_t>(n + 1);
        resum(reply);
        applied.emplace_back("other-count");
    }
    if (struck(faults.badChecksum, command, k)) {
        reply.back() ^= 0x01;
        applied.emplace_back("bad-checksum");
    }
    if (struck(faults.strayBefore, command, k)) {
        // Inserted last, so the offsets the faults above rely on are not shifted.
        reply.insert(reply.begin(), BoardModel::kStrayByte);
        applied.emplace_back("stray-before");
    }
}

// Compares only as many bytes as have arrived, so a partial header is kept until more come.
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
    return struck(faults.noReply, command, framesOf(command));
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
            // Dropping just one byte lets a real header that starts inside the rejected bytes
            // still be found.
            if (!frameChecksumOk(frame, n)) {
                in_.erase(in_.begin());  // look for a header further on
                continue;
            }
            const std::string command(in_.begin() + kFrameHeaderSize,
                                      in_.begin() + kFrameHeaderSize + 2);
            const ByteVector data(in_.begin() + kFrameHeaderSize + 3,
                                  in_.begin() + kFrameHeaderSize + 3 + static_cast<long>(n));
            Step step;
            step.command = command;
            step.frame.assign(in_.begin(), in_.begin() + static_cast<long>(n + kFrameOverhead));
            in_.erase(in_.begin(), in_.begin() + static_cast<long>(n + kFrameOverhead));
            ++frames_;
            // Counted before answering, so answer() and silenced() see this frame's own 1-based
            // number.
            step.nth = ++counts_[command];
            step.reply = answer(command, data, step.faults);
            reshape(faults, command, step.nth, step.reply, step.faults);
            // Silence replaces both the reply and the list of faults that shaped it.
            if (silenced(command)) {
                step.reply.clear();
                step.faults.assign(1, "no-reply");
            }
            steps.push_back(std::move(step));
        }
    }
    return steps;
}

ByteVector BoardModel::answer(const std::string& command, std::span<const std::uint8_t> data,
                              std::vector<std::string>& applied) {
    const int k = framesOf(command);
    // Only these four commands with these data sizes are answered; anything else gets an empty
    // reply, which feed() passes on as silence.
    if (command == "5R" && data.size() == 3) return identifyReply(identifyData[0], identifyData[1]);
    if (command == "5S" && data.size() == 2) return initAck();
    if (command == "3S" && data.size() >= 2) {
        // The address is big-endian and writes wrap at 2048, so address 0x07FF with two data bytes
        // fills cells 2047 and 0.
        const unsigned address = (data[0] << 8) | data[1];
        for (std::size_t i = 2; i < data.size(); ++i) {
            eeprom_[(address + i - 2) % kEepromSize] = data[i];
        }
        ByteVector ack = writeAck();
        if (k == faults.wrongWriteAckAt) {
            applied.emplace_back("wrong-ack");
            // Replaces the acknowledge's single data byte and re-sums over that one byte.
            ack[13] = kNak;
            const std::uint16_t sum = frameChecksum(ack, 1);
            ack[14] = static_cast<std::uint8_t>(sum >> 8);
            ack[15] = static_cast<std::uint8_t>(sum & 0xFF);
        }
        if (k == faults.strayBeforeWriteAckAt) {
            applied.emplace_back("stray-before");
            ack.insert(ack.begin(), kStrayByte);
        }
        return ack;
    }
    if (command == "3R" && data.size() == 3) {
        const unsigned address = (data[0] << 8) | data[1];
        // data[2] is the length, 0 to 255; a zero length gives a reply with no data.
        ByteVector bytes(data[2]);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = eeprom_[(address + i) % kEepromSize];
        }
        ByteVector reply = readReply(bytes);
        if (k == faults.badReadChecksumAt) {
            applied.emplace_back("bad-checksum");
            reply.back() ^= 0x01;
        }
        return reply;
    }
    return {};
}

}  // namespace tevra
