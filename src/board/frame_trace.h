#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "table/table_map.h"

namespace tevra {

// A support trace: every frame a board link sends and receives, one line each with the time
// to the millisecond, the port and the direction, the bytes in hex. The pager password's digits
// (table bytes 876..879) never appear: wherever they travel, in a write frame or a read reply,
// they show as "**", and so does the sum of that frame, from which they could be worked back.
//
//   2026-12-13 20:15:02.123  /dev/ttyUSB0  TX  4B 65 73 ...
//   2026-12-13 20:15:02.456  /dev/parport0  I2C  S >A0 >00 S >A1 <FF <FF P
//
// The parallel-port board's EEPROM transfers are one line per bus transaction, from START to
// STOP: S start, >XX a byte the PC sent (>XX! when the EEPROM did not acknowledge it), <XX a
// byte the PC read, P stop.
class FrameTrace {
  public:
    // The first and last table byte that hold the password.
    static constexpr int kSecretFirst = passwordDigitByte(kPasswordDigitCount - 1);
    static constexpr int kSecretLast = passwordDigitByte(0);
    static constexpr const char* kHidden = "**";
    // The environment variable that makes the window programs write a trace.
    static constexpr const char* kVariable = "TEVRA_TRACE";

    // Creates or empties `path` (mode 0600: the trace holds the pager's settings), with the
    // rules of every file the programs write: only a regular file the user could write in place
    // or a new one, never through a symlink another user put in a shared folder, and no open
    // that can block. Null, with the reason in `error`, when it cannot be written.
    static std::unique_ptr<FrameTrace> open(const std::string& path, std::string* error);
    // Onto a stream the caller keeps open (tests).
    explicit FrameTrace(std::FILE* out, bool own = false);
    ~FrameTrace();
    FrameTrace(const FrameTrace&) = delete;
    FrameTrace& operator=(const FrameTrace&) = delete;

    // Serial board frames. A read request is remembered until the next frame sent, so that
    // the reply's password bytes are found.
    void sent(const std::string& port, std::span<const std::uint8_t> frame);
    void received(const std::string& port, std::span<const std::uint8_t> bytes);
    // A line of plain words: a port opened, closed, refused, probed.
    void note(const std::string& port, const std::string& text);

    // The parallel-port board's bus, as the bus routines drive it.
    void i2cStart();
    void i2cSent(std::uint8_t value, bool acknowledged);
    void i2cRead(std::uint8_t value);
    void i2cStop(const std::string& port);

    // False once a line could not be written (disk full...); the trace then stops, and
    // error() says why.
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // Closes the file; false when a line or the close failed.
    bool finish();

  private:
    void line(const std::string& port, const char* direction, const std::string& text);
    static bool secret(long address) { return address >= kSecretFirst && address <= kSecretLast; }

    std::FILE* out_;
    bool own_;
    bool ok_ = true;
    std::string error_;
    struct ReadRequest {
        std::string port;
        int address;
        int count;
    };
    std::optional<ReadRequest> pendingRead_;
    // The bus transaction under way: its tokens, and the EEPROM's address pointer as the
    // bytes so far set it (-1 while unknown).
    bool inTransaction_ = false;
    std::string transaction_;
    std::string transactionTime_;
    std::vector<std::uint8_t> i2cHead_;  // control byte and word address of a write
    bool reading_ = false;
    long pointer_ = -1;
};

}  // namespace tevra
