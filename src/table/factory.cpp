/*
 * Assembles the start-up table image. defaultBlocksImage lays the 256-byte config block, the
 * 580-byte English prompt set and the 76-byte tail end to end, which fills all 912 bytes.
 * factoryImage then overlays record pair 5.
 */
#include "table/factory.h"

#include <algorithm>

#include "table/builtin_tables.h"
#include "table/languages.h"
#include "table/table_map.h"

namespace tevra {

PagerTable defaultBlocksImage() {
    PagerTable t;
    auto* out = t.data();
    const auto& config = defaultConfigBlock();
    const auto& english = languageSet(kEnglishLanguage);
    const auto& tail = defaultTailBlock();
    out = std::copy(config.begin(), config.end(), out);
    out = std::copy(english.begin(), english.end(), out);
    std::copy(tail.begin(), tail.end(), out);
    return t;
}

void copyRecordPair(PagerTable& t, int pair) {
    const RecordPair& p = recordPair(pair);
    // The built-in record sizes must equal the table map's record sizes, so each copy fills
    // exactly one record.
    static_assert(std::tuple_size_v<SynthRecord> == kSynthRecordSize);
    static_assert(std::tuple_size_v<FreqRecord> == kFreqRecordSize);
    std::copy(p.synth.begin(), p.synth.end(), t.data() + kSynthRecordStart);
    std::copy(p.freq.begin(), p.freq.end(), t.data() + kFreqRecordStart);
}

PagerTable factoryImage() {
    PagerTable t = defaultBlocksImage();
    copyRecordPair(t, 5);
    return t;
}

}  // namespace tevra
