#pragma once

#include <array>
#include <cstdint>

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

const ConfigBlock& defaultConfigBlock();
// Bytes 876..879 hold the factory password from the build setting.
const TailBlock& defaultTailBlock();
const LanguageSet& languageSet(Language lang);
// pair is 1..5
const RecordPair& recordPair(int pair);

// Digits of the factory pager password, first digit first.
const std::array<std::uint8_t, 4>& factoryPasswordDigits();

}  // namespace tevra
