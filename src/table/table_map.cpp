/*
 * Reads, writes and names fields of the pager table by address, using the layout constants of the
 * header. The frame mask and slot capcode views join several bytes into one number, or split one
 * number across them, and touch no other bytes. tableFieldName tests regions in a fixed order to
 * name an address: synthesizer record, the bytes the switch lists, option bytes, frame mask
 * copies, slot records, frequencies, prompts, password and mail-drop alerts.
 */
#include "table/table_map.h"

namespace tevra {

namespace {

// Turns a table address into the unsigned index that PagerTable's operator[] takes.
std::size_t at(int index) {
    return static_cast<std::size_t>(index);
}

}  // namespace

std::uint16_t frameMask(const PagerTable& t) {
    // Byte 146 supplies the upper eight bits, so 146 = 0x01 and 147 = 0x01 give 0x0101, which sets
    // frames 8 and 0.
    return static_cast<std::uint16_t>(t[at(kFrameMaskHigh)] << 8 | t[at(kFrameMaskLow)]);
}

void setFrameMask(PagerTable& t, std::uint16_t mask) {
    // j runs from 0 through kFrameMaskCopies inclusive, so eight pairs are written: 146/147
    // itself, then the copies up to 174/175.
    for (int j = 0; j <= kFrameMaskCopies; ++j) {
        const int offset = kFrameMaskCopyStride * j;
        t[at(kFrameMaskHigh + offset)] = static_cast<std::uint8_t>(mask >> 8);
        t[at(kFrameMaskLow + offset)] = static_cast<std::uint8_t>(mask & 0xFF);
    }
}

std::uint32_t slotWord(const PagerTable& t, int slot) {
    // Masking byte 1 with 0x1F drops the long flag and bits 5 and 7, so bytes 0x45, 0x12, 0x34
    // give 0x051234.
    const int r = slotRecord(slot);
    return (static_cast<std::uint32_t>(t[at(r + 1)] & 0x1F) << 16) |
           (static_cast<std::uint32_t>(t[at(r + 2)]) << 8) | t[at(r + 3)];
}

bool slotLongFlag(const PagerTable& t, int slot) {
    return slotLongFlagField(slot).get(t) == 1;
}

void setSlotWord(PagerTable& t, int slot, std::uint32_t word, bool longFlag) {
    const int r = slotRecord(slot);
    // Byte 1 is rebuilt whole from the five high address bits and the flag, which leaves bits 5
    // and 7 at 0 and drops word bits above 20.
    const auto flag = static_cast<std::uint32_t>(longFlag ? 1u << kSlotLongFlagBit : 0u);
    t[at(r + 1)] = static_cast<std::uint8_t>(((word >> 16) & 0x1F) | flag);
    t[at(r + 2)] = static_cast<std::uint8_t>((word >> 8) & 0xFF);
    t[at(r + 3)] = static_cast<std::uint8_t>(word & 0xFF);
}

namespace {

struct NamedField {
    BitField field;
    const char* name;
};

// The option bytes, which hold several fields each.
constexpr NamedField kOptionFields[] = {
    {kFrequencyModificationOff, "frequency modification off"},
    {kPasswordRequired, "password required"},
    {kPasswordModification, "password modification"},
    {kAlertVibrateOff, "alert and vibrate off"},
    {kAlertCadenceOff, "alert cadence off"},
    {kDirectShowLampOff, "direct show lamp off"},
    {kReadTimeOut, "read time out"},
    {kCounterOutOff, "counter out off"},
    {kLowBatteryAlert, "low battery alert"},
    {kDisplaySource, "display source"},
    {kLanguageCodeCopy, "language code (copy)"},
    {kDateDisplay, "date display"},
    {kPagingDisplay, "paging display"},
    {kMailAlertOn, "mail alert on"},
    {kLockoutPeriod, "lockout period"},
    {kLockoutOn, "lockout on"},
    {kReminderDuration, "reminder duration"},
    {kDiscardErrorMessage, "discard error message"},
    {kNumericDisplay, "numeric display"},
    {kOutOfService, "out of service"},
    {kManualWriteOff, "manual write off"},
    {kMusicType, "music type"},
    {kAirProgram, "air program"},
    {kAllCapcodesLong, "all capcodes long"},
    {kLanguageCode, "language code"},
    {kLastUsableSlot, "last usable slot"},
    {kLogoFont, "logo font"},
};

std::uint8_t fieldBits(const BitField& f) {
    // Bits a field covers within its byte: a field of length 2 at bit 6 gives 0b11 << 6 = 0xC0.
    return static_cast<std::uint8_t>(((1u << f.length) - 1u) << f.bit);
}

// "priority alert of slots 1, 4" for the per-slot bit bytes.
std::string slotBitsName(const char* what, int firstSlot, std::uint8_t bits) {
    std::string slots;
    int count = 0;
    // Each set bit b names slot firstSlot + b, so bits 0x09 with firstSlot 8 give "slots 8, 11".
    for (int b = 0; b < 8; ++b) {
        if ((bits >> b & 1u) == 0) continue;
        slots += (count++ == 0 ? "" : ", ") + std::to_string(firstSlot + b);
    }
    return std::string(what) + (count == 1 ? " of slot " : " of slots ") + slots;
}

std::string optionName(int address, std::uint8_t bits) {
    std::string names;
    for (const NamedField& f : kOptionFields) {
        // Keeps each option at this address that shares a bit with bits: address 60 with bits 0x08
        // matches only lockout on.
        if (f.field.address != address || (fieldBits(f.field) & bits) == 0) continue;
        names += (names.empty() ? "" : ", ") + std::string(f.name);
    }
    return names.empty() ? "unnamed bits of option byte " + std::to_string(address) : names;
}

std::string promptName(int address) {
    // Offset 45 past the prompt area's start is row 2, byte 5, which is named character 4 because
    // the text starts at byte 2.
    const int row = (address - kPromptAreaStart) / kPromptRowSize;
    const int offset = (address - kPromptAreaStart) % kPromptRowSize;
    const std::string rowName = row == 0 ? "logo row" : "prompt row " + std::to_string(row);
    if (offset == 0) return rowName + ", start column and attribute";
    if (offset == kPromptLengthOffset) return rowName + ", text length";
    return rowName + ", character " + std::to_string(offset - kPromptTextOffset + 1);
}

}  // namespace

std::string tableFieldName(int address, std::uint8_t bits) {
    // The switch runs before the 54..63 option range, so bytes 55 and 56 are named as slot type
    // bits.
    if (address < 0 || address > TableBound) return "no table byte";
    if (address < kSynthRecordStart + kSynthRecordSize) return "synthesizer record";
    switch (address) {
        case kPriorityByteLow:
            return slotBitsName("priority alert", 0, bits);
        case kPriorityByteHigh:
            return slotBitsName("priority alert", 8, bits);
        case kTypeByteLow:
            return slotBitsName("slot type", 0, bits);
        case kTypeByteHigh:
            return slotBitsName("slot type", 8, bits);
        case kEnableByteLow:
            return slotBitsName("slot enable", 0, bits);
        case kEnableByteHigh:
            return slotBitsName("slot enable", 8, bits);
        case kContrastByte:
            return "contrast";
        case kPersonalAlertByte:
            return "personal alert";
        default:
            break;
    }
    if (address >= 54 && address <= 63) return optionName(address, bits);
    if (address >= kFrameMaskHigh && address < kSlotRecordStart) {
        // Copies lie 4 bytes apart and only their first two bytes hold the mask: 150 is copy 1,
        // while 148 and 149 are unnamed.
        const int copy = (address - kFrameMaskHigh) / kFrameMaskCopyStride;
        if ((address - kFrameMaskHigh) % kFrameMaskCopyStride >= 2) return "unnamed byte";
        return copy == 0 ? "frame mask" : "frame mask, copy " + std::to_string(copy);
    }
    if (address >= kSlotRecordStart && address < kFreqRecordStart) {
        const int slot = (address - kSlotRecordStart) / kSlotRecordSize;
        const int offset = (address - kSlotRecordStart) % kSlotRecordSize;
        const std::string name = "slot " + std::to_string(slot);
        if (offset == 0) return name + " record header";
        return name + (offset == 1 ? " capcode (long flag, address bits 16-20)" : " capcode");
    }
    if (address >= kBaseFreq && address < kBaseFreq + kFreqWidth) return "base frequency";
    if (address >= kPagerFreq && address < kPagerFreq + kFreqWidth) return "pager frequency";
    if (address >= kPromptAreaStart && address < kTailBlockStart) return promptName(address);
    if (isPasswordByte(address)) {
        // Digits are stored backward: 879 is digit 1 and 876 is digit 4.
        return "password, digit " + std::to_string(passwordDigitByte(0) - address + 1);
    }
    if (address >= kMailAlertStart && address < kMailAlertStart + 16) {
        return "mail-drop alert of slot " + std::to_string(address - kMailAlertStart);
    }
    return "unnamed byte";
}

std::uint32_t readBigEndian(const PagerTable& t, int first, int width) {
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | t[at(first + i)];
    return v;
}

void writeBigEndian(PagerTable& t, int first, int width, std::uint32_t value) {
    // Fills from the last byte backward, so bytes of value beyond width are dropped: width 2 with
    // 0x12345 stores 0x23, 0x45.
    for (int i = width - 1; i >= 0; --i) {
        t[at(first + i)] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

}  // namespace tevra
