#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "board/board_frame.h"

namespace tevra {

// Faults a board can be told to show. Counts are 1-based and count the frames of that
// command received so far; 0 switches the fault off.
struct BoardFaults {
    // Frames of one command that a fault strikes.
    struct Trigger {
        std::string command;  // "3R", "3S", "5R" or "5S"
        int nth = 0;          // 0: every frame of the command
        bool strikes(const std::string& frameCommand, int k) const {
            return command == frameCommand && (nth == 0 || nth == k);
        }
    };
    using Silence = Trigger;
    std::vector<Silence> noReply;
    int badReadChecksumAt = 0;      // the k-th read reply carries a wrong sum
    int strayBeforeWriteAckAt = 0;  // a stray byte goes ahead of the k-th write acknowledge
    int wrongWriteAckAt = 0;        // the k-th write acknowledge says 0x15 instead of 0x06
    // Replies to the struck frames, otherwise well formed:
    std::vector<Trigger> strayBefore;   // a stray byte goes ahead of the reply
    std::vector<Trigger> badChecksum;   // the reply's sum is one off
    std::vector<Trigger> otherCommand;  // the reply names the other command of its pair (R, S)
    std::vector<Trigger> otherCount;    // the reply carries one more data byte, and says so
};

// The programming board as seen from its serial line: it takes frames, answers them, and keeps
// a 24C16-sized EEPROM image (addresses wrap at 2048). No I/O and no time.
class BoardModel {
  public:
    static constexpr std::size_t kEepromSize = 2048;
    using Eeprom = std::array<std::uint8_t, kEepromSize>;
    // The stray byte; anything but the header's first byte.
    static constexpr std::uint8_t kStrayByte = 0x55;
    static constexpr std::uint8_t kNak = 0x15;

    struct Step {
        std::string command;              // of the frame that was completed
        int nth = 0;                      // its count among the frames of its command
        ByteVector frame;                 // the frame itself
        ByteVector reply;                 // empty when the board stays silent
        std::vector<std::string> faults;  // the faults that shaped the reply
    };

    BoardModel() { eeprom_.fill(0xFF); }

    Eeprom& eeprom() { return eeprom_; }
    const Eeprom& eeprom() const { return eeprom_; }
    BoardFaults faults;
    std::array<std::uint8_t, 2> identifyData = {0x01, 0x00};

    // Bytes from the PC. Bytes ahead of a header and frames with a wrong sum are dropped.
    // Returns one step per frame completed.
    std::vector<Step> feed(std::span<const std::uint8_t> bytes);
    // Frames with a right sum received so far, all commands, and of one command.
    int frames() const { return frames_; }
    int framesOf(const std::string& command) const;

  private:
    ByteVector answer(const std::string& command, std::span<const std::uint8_t> data,
                      std::vector<std::string>& applied);
    bool silenced(const std::string& command) const;

    Eeprom eeprom_{};
    ByteVector in_;
    int frames_ = 0;
    std::map<std::string, int> counts_;
};

}  // namespace tevra
