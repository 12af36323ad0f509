#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "table/pager_table.h"

namespace tevra {

using ConfigBlock = std::array<std::uint8_t, kConfigBlockSize>;
using TailBlock = std::array<std::uint8_t, kTailBlockSize>;
using LanguageSet = std::array<std::uint8_t, kLanguageSetSize>;
using SynthRecord = std::array<std::uint8_t, 16>;
using FreqRecord = std::array<std::uint8_t, 8>;

struct RecordPair {
    SynthRecord synth;
    FreqRecord freq;
};

enum class Language { English = 0, Spanish = 1, French = 2, Portuguese = 3 };
inline constexpr int kLanguageCount = 4;
// Language code stored in bytes 58 and 62, by list index.
inline constexpr std::array<std::uint8_t, kLanguageCount> kLanguageCodes = {2, 5, 6, 7};

// Frame templates in the order they are built. Each starts with the board header.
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
inline constexpr std::string_view kBoardHeader = "Kestrelvox";

const ConfigBlock& defaultConfigBlock();
// Bytes 876..879 hold the factory password from the build setting.
const TailBlock& defaultTailBlock();
const LanguageSet& languageSet(Language lang);
// pair is 1..5
const RecordPair& recordPair(int pair);
std::basic_string_view<std::uint8_t> frameTemplate(FrameTemplate which);

// Digits of the factory pager password, first digit first.
const std::array<std::uint8_t, 4>& factoryPasswordDigits();

}  // namespace tevra
