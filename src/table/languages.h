#pragma once

// The built-in prompt languages: one table (languages.cpp) that the language list of the
// window, tevra-cli's dump and edit and their help all read. A language is added there alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "table/pager_table.h"

namespace tevra {

// The 29 prompt rows of one language, as they go into the prompt area.
using LanguageSet = std::array<std::uint8_t, kLanguageSetSize>;

struct BuiltInLanguage {
    std::string_view name;       // the list's item, spelt as the window spells it
    std::string_view alsoTaken;  // a spelling tevra-cli edit takes too; empty for none
    std::uint8_t code;           // stored in bytes 58 and 62
};

// In the order of the list: a list index is an index here.
std::span<const BuiltInLanguage> builtInLanguages();
// The rows of the language at `index`.
const LanguageSet& languageSet(std::size_t index);

// The factory table's language, whose rows the "Default" button restores.
inline constexpr std::size_t kEnglishLanguage = 0;

}  // namespace tevra
