#pragma once

// Frequency and synthesizer: the band list, the band choice and what the window shows of the
// synthesizer and frequency records. The program never computes synthesizer words: it copies
// the built-in record pair that fits the band.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "table/pager_table.h"

namespace tevra {

// Items of the band list cboDft. Characters 1..3 and 5..7 of an item are its limits in MHz.
inline constexpr std::array<std::string_view, 3> kBandItems = {"130-180MHz", "400-499MHz",
                                                               "928-932MHz"};
inline constexpr int kBandCount = static_cast<int>(kBandItems.size());
inline constexpr int kStartupBand = 2;  // "928-932MHz"

// The band choice: copies the band's first record pair (1, 3 or 5) into the table. An index
// that is no band copies nothing and returns false.
bool chooseBand(PagerTable& t, int band);

// sync_band: the band the second byte of the stored base frequency selects (its upper four
// bits 1, 4 or 8), nullopt when it selects none.
std::optional<int> bandOfTable(const PagerTable& t);

// Frequencies of the table in units of 100 Hz: the base frequency of the synthesizer record
// and the pager frequency.
std::uint32_t baseFrequency(const PagerTable& t);
std::uint32_t pagerFrequency(const PagerTable& t);

// What the synthesizer strip shows: the words in upper-case hexadecimal, the base frequency
// and the channel spacing in decimal.
struct SynthesizerTexts {
    std::string pllR;     // lblPLLR, e.g. "2801"
    std::string pllN;     // lblPLLN, e.g. "236A2"
    std::string bfreq;    // lblBfreq, e.g. "9280125"
    std::string incd;     // lblINCD, e.g. "4"
    std::string channel;  // lblCHANNEL, e.g. "25KHz"
};
SynthesizerTexts synthesizerTexts(const PagerTable& t);

// Channel spacing in kHz (byte 14 of the synthesizer record).
int channelSpacingKHz(const PagerTable& t);

}  // namespace tevra
