/*
 * Moves prompt text between the table and its boxes: each prompt row has a start column field, a
 * length byte and up to 18 text bytes, and a box's leading blanks become the start column instead
 * of stored text. The language choice copies a built-in set into the prompt area and its code into
 * two fields, and languageIndex maps the stored code back to a list position. The logo font list
 * maps indexes 0 and 1 onto field values 0 and 2, and the logo box limit follows from that index.
 */
#include "settings/prompts.h"

#include <algorithm>
#include <cstring>

#include "settings/entry_outcome.h"
#include "table/languages.h"
#include "table/table_map.h"

namespace tevra {

namespace {

// Stored values of the logo font field for list entries 0 and 1; any other stored value selects no
// entry.
constexpr std::uint8_t kLogoFontLargeValue = 0;
constexpr std::uint8_t kLogoFontSmallValue = 2;

// An empty or all-blank text counts wholly as leading blanks, so withoutBlanksAround gives an
// empty view for it.
std::size_t leadingBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? s.size() : first;
}

// Only the space character is stripped, not tabs; "  ab  " gives "ab", and blanks alone give an
// empty view.
std::string_view withoutBlanksAround(std::string_view s) {
    s.remove_prefix(leadingBlanks(s));
    const auto last = s.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

// promptRowText, promptEntryLeft and restoreDefaultPrompt check their row here before they index
// the table.
bool isRow(int row) {
    return row >= 0 && row < kPromptRows;
}

}  // namespace

// Leading blanks don't count because they become the start column: four blanks then 18 letters
// fit, but four blanks then 19 letters don't.
bool promptRowHolds(std::string_view text) {
    return withoutBlanksAround(text).size() <= static_cast<std::size_t>(kPromptTextSize);
}

// A row outside the table gives an empty text.
std::string promptRowText(const PagerTable& t, int row) {
    if (!isRow(row)) return {};
    const int c = promptStartColumn(row).get(t);
    const auto at = static_cast<std::size_t>(promptRow(row));
    // A row holds 18 text bytes whatever its length byte claims.
    const int n = std::min<int>(t[at + kPromptLengthOffset], kPromptTextSize);
    // Start column 0 is read like 1, with no leading blanks; column 5 gives 4 blanks before the
    // text.
    std::string text(static_cast<std::size_t>(c > 0 ? c - 1 : 0), ' ');
    const auto* first = t.data() + at + kPromptTextOffset;
    text.append(first, first + n);
    return text;
}

// For a row that is no row, the outcome still asks for reload, but nothing is written and
// ValidationFailed is not cleared.
EntryOutcome promptEntryLeft(PagerTable& t, int row, std::string_view text) {
    EntryOutcome shown;
    shown.reload = true;
    if (!isRow(row)) return shown;
    shown.clearValidationFailed = true;
    const std::size_t blanks = leadingBlanks(text);
    // The column is blanks + 1, capped at kMaxStartColumn: 3 blanks give column 4, and 20 blanks
    // give 15, so the extra blanks are lost.
    const auto column = static_cast<std::uint8_t>(
        std::min<std::size_t>(blanks + 1, static_cast<std::size_t>(kMaxStartColumn)));
    promptStartColumn(row).set(t, column);
    std::string_view u = withoutBlanksAround(text);
    // The length byte gets the cut size, and the row's bytes after that length keep whatever they
    // held.
    u = u.substr(0, std::min<std::size_t>(u.size(), kPromptTextSize));
    const auto at = static_cast<std::size_t>(promptRow(row));
    t[at + kPromptLengthOffset] = static_cast<std::uint8_t>(u.size());
    // An empty text writes only a length byte of 0; memcpy is skipped, because an empty view's
    // data may be null.
    if (!u.empty()) std::memcpy(t.data() + at + kPromptTextOffset, u.data(), u.size());
    return shown;
}

EntryOutcome promptNotLatin1() {
    EntryOutcome o;
    o.messages.emplace_back(kNotLatin1Message);
    o.warning = true;
    o.reload = true;
    o.setValidationFailed = true;
    o.refocus = true;
    return o;
}

// Center gives half the free room, rounded down: a 5-character text in a 20 box gets 7 blanks.
// Right fills the room but never beyond 14 blanks, so the start column stays storable: the same
// text gets 14 blanks, not 15. Left and a too-long text get none.
std::string alignedPromptText(std::string_view boxText, int limit, PromptAlignment alignment) {
    const std::string_view u = withoutBlanksAround(boxText);
    const int room = limit - static_cast<int>(u.size());
    int blanks = 0;
    if (room > 0) {
        if (alignment == PromptAlignment::Center) blanks = room / 2;
        if (alignment == PromptAlignment::Right) blanks = std::min(room, kMaxStartColumn - 1);
    }
    return std::string(static_cast<std::size_t>(blanks), ' ') + std::string(u);
}

// Only the logo row depends on the font; every other row takes kPromptLimit.
int promptBoxLimit(int row, int logoFont) {
    return row == kLogoRow ? logoLimit(logoFont) : kPromptLimit;
}

// Items keep the order of builtInLanguages, so a list index is also the index that chooseLanguage
// passes to languageSet.
std::vector<std::string_view> languageItems() {
    std::vector<std::string_view> items;
    for (const BuiltInLanguage& l : builtInLanguages()) items.push_back(l.name);
    return items;
}

// Both language code fields get the same code, and the whole set overwrites the table from
// kPromptAreaStart on.
bool chooseLanguage(PagerTable& t, int index) {
    const auto languages = builtInLanguages();
    if (index < 0 || static_cast<std::size_t>(index) >= languages.size()) return false;
    const std::uint8_t code = languages[static_cast<std::size_t>(index)].code;
    kLanguageCodeCopy.set(t, code);
    kLanguageCode.set(t, code);
    const LanguageSet& set = languageSet(static_cast<std::size_t>(index));
    std::copy(set.begin(), set.end(), t.data() + kPromptAreaStart);
    return true;
}

// Only kLanguageCode is read, not its copy; the first built-in language with that code wins.
std::optional<int> languageIndex(const PagerTable& t) {
    const int code = kLanguageCode.get(t);
    const auto languages = builtInLanguages();
    for (std::size_t i = 0; i < languages.size(); ++i) {
        if (languages[i].code == code) return static_cast<int>(i);
    }
    return std::nullopt;
}

// The English bytes are taken at row times kPromptRowSize within the set, so row 2 reads the set's
// third 20-byte run.
void restoreDefaultPrompt(PagerTable& t, int row) {
    if (!isRow(row)) return;
    const LanguageSet& english = languageSet(kEnglishLanguage);
    const std::size_t at = static_cast<std::size_t>(kPromptRowSize) * static_cast<std::size_t>(row);
    std::copy_n(english.data() + at, kPromptRowSize, t.data() + promptRow(row));
}

std::optional<int> logoFontIndex(const PagerTable& t) {
    const int f = kLogoFont.get(t);
    if (f == kLogoFontLargeValue) return 0;
    if (f == kLogoFontSmallValue) return 1;
    return std::nullopt;
}

// Indexes other than 0 and 1 leave the field unchanged.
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
