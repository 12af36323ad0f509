#include "settings/prompts.h"

#include <algorithm>

#include "table/builtin_tables.h"
#include "table/table_map.h"

namespace tevra {

namespace {

constexpr std::uint8_t kLogoFontLargeValue = 0;
constexpr std::uint8_t kLogoFontSmallValue = 2;

}  // namespace

std::string promptRowText(const PagerTable& t, int row) {
    if (row < 0 || row >= kPromptRows) return {};
    const int c = promptStartColumn(row).get(t);
    const auto at = static_cast<std::size_t>(promptRow(row));
    // A row holds 18 text bytes whatever its length byte claims.
    const int n = std::min<int>(t[at + kPromptLengthOffset], kPromptTextSize);
    std::string text(static_cast<std::size_t>(c > 0 ? c - 1 : 0), ' ');
    const auto* first = t.data() + at + kPromptTextOffset;
    text.append(first, first + n);
    return text;
}

std::optional<int> languageIndex(const PagerTable& t) {
    const int code = kLanguageCode.get(t);
    for (int i = 0; i < kLanguageCount; ++i) {
        if (kLanguageCodes[static_cast<std::size_t>(i)] == code) return i;
    }
    return std::nullopt;
}

std::optional<int> logoFontIndex(const PagerTable& t) {
    const int f = kLogoFont.get(t);
    if (f == kLogoFontLargeValue) return 0;
    if (f == kLogoFontSmallValue) return 1;
    return std::nullopt;
}

void setLogoFont(PagerTable& t, int index) {
    if (index != 0 && index != 1) return;
    kLogoFont.set(t, logoFontIsLarge(index) ? kLogoFontLargeValue : kLogoFontSmallValue);
}

bool logoFontIsLarge(int index) {
    return index == 0;
}

int logoLimit(int index) {
    return logoFontIsLarge(index) ? kLogoLimitLarge : kLogoLimitSmall;
}

}  // namespace tevra
