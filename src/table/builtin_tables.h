#pragma once

#include <array>
#include <cstdint>

#include "table/pager_table.h"

namespace tevra {

using ConfigBlock = std::array<std::uint8_t, kConfigBlockSize>;
using TailBlock = std::array<std::uint8_t, kTailBlockSize>;
using SynthRecord = std::array<std::uint8_t, 16>;
using FreqRecord = std::array<std::uint8_t, 8>;

struct RecordPair {
    SynthRecord synth;
    FreqRecord freq;
};

const ConfigBlock& defaultConfigBlock();
// Bytes 876..879 hold the factory password from the build setting.
const TailBlock& defaultTailBlock();
// pair is 1..5
const RecordPair& recordPair(int pair);

// Digits of the factory pager password, first digit first.
const std::array<std::uint8_t, 4>& factoryPasswordDigits();

}  // namespace tevra
