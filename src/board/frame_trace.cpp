/*
 * Writes the support trace: each serial frame sent or received and each I2C bus transaction
 * becomes one timestamped line, flushed at once. Serial bytes go through hexLine with a mask of
 * hidden bytes. sent masks write frames directly and remembers a read request, so that received
 * can find the password bytes in its reply. The I2C calls build one transaction string from START
 * to STOP while tracking the EEPROM's address pointer, so bytes at password addresses print as the
 * hidden marker. The first failed write or flush sets ok_ false, and every later line is dropped.
 */
#include "board/frame_trace.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "board/board_frame.h"
#include "files/safe_file.h"

namespace tevra {

namespace {

constexpr const char* kLegend =
    "# TX sent to the board, RX received from it. I2C: S start, >XX a byte sent (>XX! not "
    "acknowledged), <XX a byte read, P stop. ** hides a password digit and the sum of a frame "
    "that carries one.";

// Local time in the form YYYY-MM-DD hh:mm:ss.mmm; the milliseconds are the remainder of the epoch
// count in milliseconds.
std::string now() {
    const auto t = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
    const time_t seconds = static_cast<time_t>(ms.count() / 1000);
    tm local{};
    localtime_r(&seconds, &local);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms.count() % 1000));
    return buf;
}

std::string hex(std::uint8_t b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[b >> 4], kDigits[b & 0x0F]};
}

// The frame's head: the board header and a command.
bool startsWith(std::span<const std::uint8_t> bytes, std::size_t at, const char* command) {
    // A match needs the header plus two command bytes from `at`; input too short for that never
    // matches.
    const std::size_t size = kBoardHeader.size() + 2;
    if (bytes.size() < at + size) return false;
    for (std::size_t i = 0; i < kBoardHeader.size(); ++i) {
        if (bytes[at + i] != static_cast<std::uint8_t>(kBoardHeader[i])) return false;
    }
    return bytes[at + kBoardHeader.size()] == static_cast<std::uint8_t>(command[0]) &&
           bytes[at + kBoardHeader.size() + 1] == static_cast<std::uint8_t>(command[1]);
}

std::string hexLine(std::span<const std::uint8_t> bytes, const std::vector<bool>& hidden) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) text += ' ';
        text += hidden[i] ? FrameTrace::kHidden : hex(bytes[i]);
    }
    return text;
}

// Hides the bytes of a run of pager data that starts at `offset` in `bytes` and holds pager
// addresses `address`.. on; then the two sum bytes after `count` data bytes. True when any
// byte was hidden.
bool hideSecret(std::vector<bool>& hidden, std::size_t offset, int address, int count) {
    bool any = false;
    for (int k = 0; k < count; ++k) {
        const int a = address + k;
        const std::size_t at = offset + static_cast<std::size_t>(k);
        if (isPasswordByte(a) && at < hidden.size()) {
            hidden[at] = true;
            any = true;
        }
    }
    if (any) {
        // The two bytes after the data are hidden only when some data byte was, since the sum
        // could be worked back to the digits. Each index is checked against the mask size, so a
        // short frame cannot overrun it.
        for (std::size_t at = offset + static_cast<std::size_t>(count); at < offset + count + 2U;
             ++at) {
            if (at < hidden.size()) hidden[at] = true;
        }
    }
    return any;
}

}  // namespace

// The descriptor from openFileForWriting is wrapped in a stdio stream that then owns it; if fdopen
// fails, the descriptor is closed here instead.
std::unique_ptr<FrameTrace> FrameTrace::open(const std::string& path, std::string* error) {
    const OpenedFile opened = openFileForWriting(path);
    if (!opened.status.ok()) {
        if (error != nullptr) *error = opened.status.reason;
        return nullptr;
    }
    std::FILE* f = ::fdopen(opened.fd, "w");
    if (f == nullptr) {
        if (error != nullptr) *error = std::strerror(errno);
        ::close(opened.fd);
        return nullptr;
    }
    // The trace is made before the header is written, so that on a failed flush its destructor
    // closes the stream. A file that cannot be written therefore fails here rather than on the
    // first frame.
    auto trace = std::make_unique<FrameTrace>(f, true);
    std::fprintf(f, "# Tevra board trace, started %s\n%s\n", now().c_str(), kLegend);
    if (std::fflush(f) != 0) {
        if (error != nullptr) *error = std::strerror(errno);
        return nullptr;
    }
    return trace;
}

FrameTrace::FrameTrace(std::FILE* out, bool own) : out_(out), own_(own) {}

FrameTrace::~FrameTrace() {
    if (own_ && out_ != nullptr) std::fclose(out_);
}

bool FrameTrace::finish() {
    if (own_ && out_ != nullptr) {
        // error_ keeps only the first failure: fclose's error is recorded just when no line had
        // failed before. out_ is cleared so the destructor does not close the stream twice.
        if (std::fclose(out_) != 0 && ok_) {
            ok_ = false;
            error_ = std::strerror(errno);
        }
        out_ = nullptr;
    }
    return ok_;
}

void FrameTrace::line(const std::string& port, const char* direction, const std::string& text) {
    if (!ok_ || out_ == nullptr) return;
    // I2C lines carry the time of their START, not of their STOP, so a transaction is stamped when
    // it began.
    const std::string stamp =
        direction[0] == 'I' && !transactionTime_.empty() ? transactionTime_ : now();
    if (std::fprintf(out_, "%s  %s  %s  %s\n", stamp.c_str(), port.c_str(), direction,
                     text.c_str()) < 0 ||
        std::fflush(out_) != 0) {
        ok_ = false;
        error_ = std::strerror(errno);
    }
}

void FrameTrace::sent(const std::string& port, std::span<const std::uint8_t> frame) {
    // Any frame sent ends the wait for a read reply, so a reply is matched only to the request
    // just before it.
    pendingRead_.reset();
    std::vector<bool> hidden(frame.size(), false);
    constexpr std::size_t kAt = kFrameHeaderSize + 3;  // after the header, command and N
    // A write frame's address is the two bytes after N, high byte first, and its data starts right
    // after them. For example, N=6 covers 2 address bytes and 4 data bytes.
    if (startsWith(frame, 0, "3S") && frame.size() >= kFrameOverhead + 2) {
        const int n = frame[kFrameHeaderSize + 2];
        const int address = (frame[kAt] << 8) | frame[kAt + 1];
        // A write frame's N counts the two address bytes.
        hideSecret(hidden, kAt + 2, address, std::max(n - 2, 0));
    } else if (startsWith(frame, 0, "3R") && frame.size() == kFrameOverhead + 3) {
        pendingRead_ =
            ReadRequest{port, (frame[kAt] << 8) | frame[kAt + 1], static_cast<int>(frame[kAt + 2])};
    }
    line(port, "TX", hexLine(frame, hidden));
}

void FrameTrace::received(const std::string& port, std::span<const std::uint8_t> bytes) {
    std::vector<bool> hidden(bytes.size(), false);
    // A reply is masked only when it comes on the request's port and the requested range [address,
    // address+count) meets kSecretFirst..kSecretLast.
    if (pendingRead_ && pendingRead_->port == port && pendingRead_->address <= kSecretLast &&
        pendingRead_->address + pendingRead_->count > kSecretFirst) {
        // The reply's data follows its head; stray bytes may come first.
        std::size_t head = 0;
        while (head < bytes.size() && !startsWith(bytes, head, "3R")) ++head;
        if (head < bytes.size()) {
            // The data of the reply starts after the header, the two command bytes and N, counted
            // from where the head was found.
            hideSecret(hidden, head + kFrameHeaderSize + 3, pendingRead_->address,
                       pendingRead_->count);
        } else {
            // No head to count from: nothing here can be shown safely.
            std::fill(hidden.begin(), hidden.end(), true);
        }
    }
    line(port, "RX", hexLine(bytes, hidden));
}

void FrameTrace::note(const std::string& port, const std::string& text) {
    line(port, "--", text);
}

void FrameTrace::i2cStart() {
    // A START inside a transaction is a repeated start: it is appended, and the transaction keeps
    // its first time stamp. The head is cleared because a new control byte follows.
    if (inTransaction_) {
        transaction_ += " S";
    } else {
        inTransaction_ = true;
        transaction_ = "S";
        transactionTime_ = now();
    }
    i2cHead_.clear();
    reading_ = false;
}

void FrameTrace::i2cSent(std::uint8_t value, bool acknowledged) {
    if (!inTransaction_) {
        // Bytes outside START..STOP mean nothing to the EEPROM; show them all the same.
        i2cStart();
    }
    bool hide = false;
    if (i2cHead_.empty()) {
        // The control byte: 1010, the page (address bits 10..8) and read (1) or write (0).
        i2cHead_.push_back(value);
        reading_ = (value & 0x01) != 0;
    } else if (!reading_ && i2cHead_.size() == 1) {
        i2cHead_.push_back(value);
        // The write's word address takes bits 10..8 from the control byte and the low eight bits
        // from this byte. For example, control A2 and byte 40 give pointer 0x140.
        pointer_ = (static_cast<long>((i2cHead_[0] >> 1) & 0x07) << 8) | value;
    } else {
        // Data into the EEPROM; its address pointer wraps within a 16-byte page.
        hide = pointer_ < 0 || secret(pointer_);
        // Only the low four bits advance: pointer 0x14F moves to 0x140, not 0x150.
        if (pointer_ >= 0) pointer_ = (pointer_ & ~0x0FL) | ((pointer_ + 1) & 0x0F);
    }
    transaction_ += " >";
    transaction_ += hide ? kHidden : hex(value);
    if (!acknowledged) transaction_ += '!';
}

void FrameTrace::i2cRead(std::uint8_t value) {
    if (!inTransaction_) i2cStart();
    const bool hide = pointer_ < 0 || secret(pointer_);
    // Reads advance across the whole 0x000..0x7FF range and wrap to 0 after 0x7FF, unlike
    // page-bound writes.
    if (pointer_ >= 0) pointer_ = (pointer_ + 1) & 0x7FF;
    transaction_ += " <";
    transaction_ += hide ? kHidden : hex(value);
}

void FrameTrace::i2cStop(const std::string& port) {
    // A STOP with no transaction under way writes nothing.
    if (!inTransaction_) return;
    transaction_ += " P";
    line(port, "I2C", transaction_);
    inTransaction_ = false;
    transaction_.clear();
    transactionTime_.clear();
}

}  // namespace tevra
