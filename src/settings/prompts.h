#pragma once

// Prompts, language and logo: how a prompt row of the table reads as the text of its box, the
// stored language and the logo font.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "table/pager_table.h"

namespace tevra {

// Items of the language list cboLng, in the order of the language codes.
inline constexpr std::array<std::string_view, 4> kLanguageItems = {"English", "Spainish", "French",
                                                                   "Portuguese"};

// Characters a prompt box takes; the logo (row 0) takes fewer in the large font.
inline constexpr int kPromptLimit = 20;
inline constexpr int kLogoLimitLarge = 15;
inline constexpr int kLogoLimitSmall = 20;

// read_prompt for one row: start column c (bits 0..3 of byte 0) gives c - 1 leading blanks,
// then the text bytes the length byte names, at most the row's 18. Single-byte text.
std::string promptRowText(const PagerTable& t, int row);

// The list index of the stored language code, nullopt for a code that is none of the four.
std::optional<int> languageIndex(const PagerTable& t);

// Logo font list: index 0 "Large Font" (field value 0), 1 "Small Font" (field value 2).
// nullopt for a stored value that selects neither.
std::optional<int> logoFontIndex(const PagerTable& t);
// Stores the font of list index `index`; an index that is neither font stores nothing.
void setLogoFont(PagerTable& t, int index);
bool logoFontIsLarge(int index);
// Characters the logo box takes in the font of list index `index`.
int logoLimit(int index);

}  // namespace tevra
