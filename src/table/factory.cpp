#include "table/factory.h"

#include <algorithm>

#include "table/builtin_tables.h"

namespace tevra {

PagerTable defaultBlocksImage() {
    PagerTable t;
    auto* out = t.data();
    const auto& config = defaultConfigBlock();
    const auto& english = languageSet(Language::English);
    const auto& tail = defaultTailBlock();
    out = std::copy(config.begin(), config.end(), out);
    out = std::copy(english.begin(), english.end(), out);
    std::copy(tail.begin(), tail.end(), out);
    return t;
}

PagerTable factoryImage() {
    PagerTable t = defaultBlocksImage();
    const RecordPair& pair5 = recordPair(5);
    std::copy(pair5.synth.begin(), pair5.synth.end(), t.data());
    std::copy(pair5.freq.begin(), pair5.freq.end(), t.data() + 240);
    return t;
}

}  // namespace tevra
