#pragma once

// The byte map of the pager table: every byte and bit field the program reads or writes by
// itself, by name, and small views that read and write its records. Bytes not named here are
// carried unchanged. Bit 0 is the least significant bit; numbers are big-endian.
//
//   0..15     synthesizer record            146..175  frame mask and its seven copies
//   52..63    per-slot bits and options     176..239  16 slot records of 4 bytes
//   114, 115  slot enable bits              240..247  frequency record
//   256..835  29 prompt rows of 20 bytes    836..911  tail block (contrast, password, alerts)

#include <cstdint>
#include <string>

#include "table/pager_table.h"

namespace tevra {

// A bit field of one table byte.
struct BitField {
    std::int16_t address = 0;
    std::uint8_t bit = 0;
    std::uint8_t length = 1;

    std::uint8_t get(const PagerTable& t) const { return t.GetField(address, bit, length); }
    // value < 2^length
    void set(PagerTable& t, std::uint8_t value) const { t.SetField(address, bit, value, length); }
    bool operator==(const BitField&) const = default;
};

// Synthesizer record, bytes 0..15, only ever written whole from a built-in record.
inline constexpr int kSynthRecordStart = 0;
inline constexpr int kSynthRecordSize = 16;
inline constexpr int kSynthPllN = 5;  // 24 bits
inline constexpr int kSynthPllNWidth = 3;
inline constexpr int kSynthPllR = 10;  // 16 bits
inline constexpr int kSynthPllRWidth = 2;
inline constexpr int kSynthIncd = 13;
inline constexpr int kSynthChannelKHz = 14;

// Per-slot bits: slot s is bit s % 8 of the byte of its half, slots 0..7 or 8..15.
inline constexpr int kPriorityByteLow = 52;  // 0 = priority alert on
inline constexpr int kPriorityByteHigh = 53;
inline constexpr int kTypeByteLow = 56;  // 0 Personal, 1 Mail drop
inline constexpr int kTypeByteHigh = 55;
inline constexpr int kEnableByteLow = 115;  // 1 = enabled
inline constexpr int kEnableByteHigh = 114;

constexpr BitField slotBit(int lowByte, int highByte, int slot) {
    return {static_cast<std::int16_t>(slot < 8 ? lowByte : highByte),
            static_cast<std::uint8_t>(slot % 8), 1};
}
constexpr BitField slotPriorityBit(int slot) {
    return slotBit(kPriorityByteLow, kPriorityByteHigh, slot);
}
constexpr BitField slotTypeBit(int slot) {
    return slotBit(kTypeByteLow, kTypeByteHigh, slot);
}
constexpr BitField slotEnableBit(int slot) {
    return slotBit(kEnableByteLow, kEnableByteHigh, slot);
}

// Options. "Off" fields hold 0 for on.
inline constexpr BitField kFrequencyModificationOff{54, 0};
inline constexpr BitField kPasswordRequired{54, 1};
inline constexpr BitField kPasswordModification{54, 2};
inline constexpr BitField kAlertVibrateOff{54, 3};
inline constexpr BitField kAlertCadenceOff{54, 4};
inline constexpr BitField kDirectShowLampOff{54, 6};
inline constexpr BitField kReadTimeOut{57, 0, 2};
inline constexpr BitField kCounterOutOff{57, 4};
inline constexpr BitField kLowBatteryAlert{57, 6};
inline constexpr BitField kDisplaySource{57, 7};
inline constexpr BitField kLanguageCodeCopy{58, 0, 4};  // written with kLanguageCode, never read
inline constexpr BitField kDateDisplay{59, 3};
inline constexpr BitField kPagingDisplay{59, 4};
inline constexpr BitField kMailAlertOn{59, 6};
inline constexpr BitField kLockoutPeriod{60, 0, 2};
inline constexpr BitField kLockoutOn{60, 3};
inline constexpr BitField kReminderDuration{60, 6, 2};
inline constexpr BitField kDiscardErrorMessage{61, 0};
inline constexpr BitField kNumericDisplay{61, 2};
inline constexpr BitField kOutOfService{61, 3};
inline constexpr BitField kManualWriteOff{61, 4};  // also forced by the capcode layout
inline constexpr BitField kMusicType{61, 5};
inline constexpr BitField kAirProgram{61, 6};
inline constexpr BitField kAllCapcodesLong{61, 7};  // written by the capcode layout
inline constexpr BitField kLanguageCode{62, 0, 4};
inline constexpr BitField kLastUsableSlot{62, 4, 4};  // 0..15
inline constexpr BitField kLogoFont{63, 0, 4};

// Frame mask: bit f set for FLEX frame f; 146 holds frames 8..15, 147 frames 0..7. The
// pager keeps seven further copies of the pair, every 4 bytes after it.
inline constexpr int kFrameMaskHigh = 146;
inline constexpr int kFrameMaskLow = 147;
inline constexpr int kFrameMaskCopies = 7;
inline constexpr int kFrameMaskCopyStride = 4;
std::uint16_t frameMask(const PagerTable& t);
// Writes the mask and all its copies.
void setFrameMask(PagerTable& t, std::uint16_t mask);

// Slot records: byte 0 a header the program never writes; byte 1 the long flag (bit 6) and
// bits 16..20 of the 21-bit address word, bits 5 and 7 written as 0; bytes 2 and 3 the word's
// low 16 bits.
inline constexpr int kSlotRecordStart = 176;
inline constexpr int kSlotRecordSize = 4;
inline constexpr std::uint8_t kSlotLongFlagBit = 6;
constexpr int slotRecord(int slot) {
    return kSlotRecordStart + kSlotRecordSize * slot;
}
constexpr BitField slotLongFlagField(int slot) {
    return {static_cast<std::int16_t>(slotRecord(slot) + 1), kSlotLongFlagBit, 1};
}
std::uint32_t slotWord(const PagerTable& t, int slot);
bool slotLongFlag(const PagerTable& t, int slot);
void setSlotWord(PagerTable& t, int slot, std::uint32_t word, bool longFlag);

// Frequency record: base frequency and pager frequency, 32 bits each, unit 100 Hz.
inline constexpr int kFreqRecordStart = 240;
inline constexpr int kFreqRecordSize = 8;
inline constexpr int kBaseFreq = 240;
inline constexpr int kPagerFreq = 244;
inline constexpr int kFreqWidth = 4;

// Unsigned big-endian number of `width` bytes (1..4) at `at`.
std::uint32_t readBigEndian(const PagerTable& t, int at, int width);
void writeBigEndian(PagerTable& t, int at, int width, std::uint32_t value);

// Prompt rows (area and row size in pager_table.h): byte 0 holds the start column in bits
// 0..3 and a row attribute in bits 4..7 that nothing changes; byte 1 the text length; bytes
// 2..19 the text, one code-page byte per character.
constexpr int promptRow(int row) {
    return kPromptAreaStart + kPromptRowSize * row;
}
constexpr BitField promptStartColumn(int row) {
    return {static_cast<std::int16_t>(promptRow(row)), 0, 4};
}
inline constexpr int kPromptLengthOffset = 1;
inline constexpr int kPromptTextOffset = 2;
inline constexpr int kPromptTextSize = kPromptRowSize - kPromptTextOffset;

// Tail block.
inline constexpr int kContrastByte = 873;  // 1..8
// Pager password: one decimal digit a byte, the first digit at 879, the last at 876.
inline constexpr int kPasswordDigitCount = 4;
constexpr int passwordDigitByte(int digit) {
    return 879 - digit;
}
// Mail-drop alert length of slot s at 883 + s.
inline constexpr int kMailAlertStart = 883;
constexpr int mailAlertByte(int slot) {
    return kMailAlertStart + slot;
}
inline constexpr int kPersonalAlertByte = 899;

// True for a byte of the pager password, which no report shows.
constexpr bool isPasswordByte(int address) {
    return address >= passwordDigitByte(kPasswordDigitCount - 1) && address <= passwordDigitByte(0);
}

// The field that holds table byte `address`, named for a technician ("prompt row 3,
// character 2"). `bits` narrows a byte that several bit fields share to the fields that
// overlap those bits (a byte of per-slot bits to those slots). A byte the program carries
// without reading it is "unnamed byte"; an address outside the table, "no table byte".
std::string tableFieldName(int address, std::uint8_t bits = 0xFF);

// The regions follow each other without gaps or overlaps.
static_assert(kFrameMaskLow + kFrameMaskCopyStride * kFrameMaskCopies + 1 == kSlotRecordStart);
static_assert(slotRecord(16) == kFreqRecordStart);
static_assert(promptRow(kPromptRows) == kTailBlockStart);
static_assert(kContrastByte > kTailBlockStart && kPersonalAlertByte <= TableBound);

}  // namespace tevra
