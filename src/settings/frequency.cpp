#include "settings/frequency.h"

#include <cstdio>

#include "table/factory.h"
#include "table/table_map.h"

namespace tevra {

namespace {

// The first record pair of each band.
constexpr std::array<int, kBandCount> kPairOfBand = {1, 3, 5};
// Upper four bits of the base frequency's second byte, by band.
constexpr std::array<int, kBandCount> kBandMark = {1, 4, 8};

std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(v));
    return buf;
}

}  // namespace

bool chooseBand(PagerTable& t, int band) {
    if (band < 0 || band >= kBandCount) return false;
    copyRecordPair(t, kPairOfBand[static_cast<std::size_t>(band)]);
    return true;
}

std::optional<int> bandOfTable(const PagerTable& t) {
    const int mark = t[static_cast<std::size_t>(kBaseFreq + 1)] / 16;
    for (int band = 0; band < kBandCount; ++band) {
        if (kBandMark[static_cast<std::size_t>(band)] == mark) return band;
    }
    return std::nullopt;
}

std::uint32_t baseFrequency(const PagerTable& t) {
    return readBigEndian(t, kBaseFreq, kFreqWidth);
}

std::uint32_t pagerFrequency(const PagerTable& t) {
    return readBigEndian(t, kPagerFreq, kFreqWidth);
}

int channelSpacingKHz(const PagerTable& t) {
    return t[static_cast<std::size_t>(kSynthChannelKHz)];
}

SynthesizerTexts synthesizerTexts(const PagerTable& t) {
    SynthesizerTexts s;
    s.pllR = hex(readBigEndian(t, kSynthPllR, kSynthPllRWidth));
    s.pllN = hex(readBigEndian(t, kSynthPllN, kSynthPllNWidth));
    s.bfreq = std::to_string(baseFrequency(t));
    s.incd = hex(t[static_cast<std::size_t>(kSynthIncd)]);
    s.channel = std::to_string(channelSpacingKHz(t)) + "KHz";
    return s;
}

}  // namespace tevra
