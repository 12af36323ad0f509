#pragma once

// Prompts, language and logo: how a prompt row of the table reads as the text of its box, how
// the text of a box is stored into its row, the alignment buttons, the language choice, the
// "Default" button and the logo font.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/pager_table.h"

namespace tevra {

struct EntryOutcome;  // settings/entry_outcome.h

// Characters a prompt box takes; the logo (row 0) takes fewer in the large font.
inline constexpr int kPromptLimit = 20;
inline constexpr int kLogoLimitLarge = 15;
inline constexpr int kLogoLimitSmall = 20;
inline constexpr int kLogoRow = 0;
// Start columns above this are never stored (14 leading blanks at most).
inline constexpr int kMaxStartColumn = 15;

// A box takes 20 characters, its row only 18 after the leading blanks.
inline constexpr std::string_view kPromptCutTip =
    "The pager shows at most 18 characters after the leading blanks; the box takes no more.";
// A prompt text holds a character that has no byte in the pager's single-byte code page.
inline constexpr std::string_view kNotLatin1Message = "Please insert Latin-1 characters only!";

// Whether a prompt row holds `text` as a box shows it: at most 18 characters once the blanks
// around them are left out (the leading ones are the start column). A box takes no text its
// row would cut.
bool promptRowHolds(std::string_view text);

// read_prompt for one row: start column c (bits 0..3 of byte 0) gives c - 1 leading blanks,
// then the text bytes the length byte names, at most the row's 18. Single-byte text.
std::string promptRowText(const PagerTable& t, int row);

// Leaving box `row` with `text` (single-byte): the leading blanks give the start column (at
// most 15), the text without blanks at either end is stored, cut to 18 characters. Only the
// start column bits, the length byte and the text bytes it names change; the row attribute and
// the bytes after the text stay. The outcome asks for read_prompt (reload) and, the text being
// taken, clears ValidationFailed.
EntryOutcome promptEntryLeft(PagerTable& t, int row, std::string_view text);
// A box text with a character outside the code page: refused, nothing stored, the row shown
// again and the focus kept in the box.
EntryOutcome promptNotLatin1();

// The alignment buttons: the text of a box of `limit` characters aligned as asked. A text
// longer than the box stays left-aligned (it has no room for blanks).
enum class PromptAlignment { Left, Center, Right };
std::string alignedPromptText(std::string_view boxText, int limit, PromptAlignment alignment);

// Characters box `row` takes with the logo font of list index `logoFont` (the logo only).
int promptBoxLimit(int row, int logoFont);

// The language list's items (cboLng): the built-in languages' names, in their order.
std::vector<std::string_view> languageItems();

// The language choice of list index `index`: its code into bytes 58 and 62 (bits 0..3 each),
// its whole set into the prompt area. False, and nothing written, for an index that is no
// language.
bool chooseLanguage(PagerTable& t, int index);
// The list index of the stored language code, nullopt for a code that is no built-in language.
std::optional<int> languageIndex(const PagerTable& t);

// "Default": all 20 bytes of row `row` of the English set, whatever language is chosen.
void restoreDefaultPrompt(PagerTable& t, int row);

// Logo font list: index 0 "Large Font" (field value 0), 1 "Small Font" (field value 2).
// nullopt for a stored value that selects neither.
std::optional<int> logoFontIndex(const PagerTable& t);
// Stores the font of list index `index`; an index that is neither font stores nothing.
void setLogoFont(PagerTable& t, int index);
bool logoFontIsLarge(int index);
// Characters the logo box takes in the font of list index `index`.
int logoLimit(int index);

}  // namespace tevra
