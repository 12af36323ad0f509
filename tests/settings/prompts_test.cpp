/*
 * Tests the prompt rows of a pager table: 29 rows of 20 bytes from byte 256. Each row holds a byte
 * whose low four bits give the start column and whose upper bits are an attribute, then a length
 * byte, then 18 text bytes. Leaving a box rewrites only its row's first 2 + length bytes. Choosing
 * a language copies a whole 580-byte set over all rows and writes its code into bytes 58 and 62,
 * while the default puts back one English factory row. The alignment helpers give the leading
 * blanks that become the start column on storing, and byte 63's logo font sets row 0's box width.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "settings/entry_outcome.h"
#include "settings/prompts.h"
#include "support/languages.h"
#include "table/factory.h"

namespace tevra {
namespace {

// The shown text is start column − 1 blanks, then min(length, 18) text bytes. 0x05 gives 4 blanks,
// columns 0 and 1 give none, and 0x0F with length 0 gives 14 blanks. The 0x40 in 0x45 is masked
// off.
TEST(Prompts, RowTextFromStartColumnAndLength) {
    struct Case {
        std::uint8_t byte0, length;
        const char* bytes;  // the 18 text bytes
        std::string shown;
    } cases[] = {
        {0x05, 8, "ZENTRA            ", "    ZENTRA  "},  // attribute 0, start column 5
        {0x45, 5, "SLEEP             ", "    SLEEP"},     // attribute bits ignored
        {0x00, 4, "TONE              ", "TONE"},          // column 0: no blanks
        {0x01, 4, "TONE              ", "TONE"},
        {0x0F, 0, "                  ", std::string(14, ' ')},
        {0x01, 200, "ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMNOPQR"},  // never past the row
        {0x01, 3, "\xC9T\xC9              ", "\xC9T\xC9"},        // single-byte text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        PagerTable t = factoryImage();
        for (int row : {0, 28}) {
            const auto at = static_cast<std::size_t>(256 + 20 * row);
            t[at] = c.byte0;
            t[at + 1] = c.length;
            std::memcpy(t.data() + at + 2, c.bytes, 18);
            EXPECT_EQ(promptRowText(t, row), c.shown) << "row " << row;
        }
    }
    // Row 28 is the last; row 29 lies past the 580 bytes and shows nothing.
    EXPECT_EQ(promptRowText(factoryImage(), 29), "");
}

// The factory table with language `lang` copied in, as the language list does.
PagerTable withLanguage(std::string_view lang) {
    PagerTable t = factoryImage();
    // EXPECT rather than ASSERT: gtest's ASSERT macros return from the enclosing function, which
    // compiles only in functions returning void.
    EXPECT_TRUE(chooseLanguage(t, static_cast<int>(test::languageNamed(lang))));
    return t;
}

std::string rowBytes(const PagerTable& t, int row) {
    // The whole 20-byte row, the start column and length bytes included.
    return std::string(reinterpret_cast<const char*>(t.data()) + 256 + 20 * row, 20);
}

// Every byte outside [first, first + count) is as in `before`.
void expectOnlyChanged(const PagerTable& before, const PagerTable& after, int first, int count) {
    for (int i = 0; i < 912; ++i) {
        if (i >= first && i < first + count) continue;
        EXPECT_EQ(after[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)])
            << "byte " << i;
    }
}

// The start column is the count of leading blanks plus 1, at most 15, so 15 and 20 blanks both
// give 0x4F, and the row's attribute bits are kept. Trailing blanks are dropped, and text past 18
// characters is cut. For example, "  SLEEP  " on English row 14 stores 0x43, length 5 and "SLEEP",
// and reads back as "  SLEEP".
TEST(Prompts, LeavingABoxStoresStartColumnLengthAndTextOfItsRowOnly) {
    const std::string blanks15(15, ' ');
    struct Case {
        std::string_view lang;
        int row;
        std::string typed;
        std::uint8_t byte0;  // attribute kept, start column from the leading blanks
        std::string text;    // stored text; the row's length byte is its size
        std::string shownAfter;
    } cases[] = {
        {"English", 14, "  SLEEP  ", 0x43, "SLEEP", "  SLEEP"},
        {"English", 14, blanks15 + "AB", 0x4F, "AB", std::string(14, ' ') + "AB"},
        {"English", 14, std::string(20, ' '), 0x4F, "", std::string(14, ' ')},
        {"English", 14, "", 0x41, "", ""},
        // Entering and leaving without typing: the trailing blanks of the set are dropped, a
        // start column of 0 becomes 1.
        {"English", 0, "    ZENTRA  ", 0x05, "ZENTRA", "    ZENTRA"},
        {"English", 13, "TONE ONLY", 0x01, "TONE ONLY", "TONE ONLY"},
        {"English", 28, "ABCDEFGHIJKLMNOPQR", 0x41, "ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMNOPQR"},
        // 19 and 20 characters are cut to the row's 18.
        {"English", 28, "ABCDEFGHIJKLMNOPQRST", 0x41, "ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMNOPQR"},
        {"English", 1, " ABCDEFGHIJKLMNOPQRS", 0x02, "ABCDEFGHIJKLMNOPQR", " ABCDEFGHIJKLMNOPQR"},
        {"English", 2, "lower case", 0x41, "lower case", "lower case"},
        {"English", 3, "\xC9T\xC9 \xFF", 0x41, "\xC9T\xC9 \xFF", "\xC9T\xC9 \xFF"},
        {"French", 5, "ABCDEFG", 0x41, "ABCDEFG", "ABCDEFG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " '" + c.typed + "'");
        const PagerTable before = withLanguage(c.lang);
        PagerTable t = before;
        const EntryOutcome out = promptEntryLeft(t, c.row, c.typed);
        EXPECT_TRUE(out.accepted());
        EXPECT_TRUE(out.reload);
        EXPECT_TRUE(out.clearValidationFailed) << "a text taken ends an earlier refusal";
        const std::size_t at = 256 + 20 * static_cast<std::size_t>(c.row);
        EXPECT_EQ(t[at], c.byte0);
        EXPECT_EQ(t[at + 1], c.text.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.data()) + at + 2, c.text.size()),
                  c.text);
        // Bytes after the text keep what they held (the French extras included).
        for (std::size_t i = at + 2 + c.text.size(); i < at + 20; ++i) {
            EXPECT_EQ(t[i], before[i]) << "row byte " << i - at;
        }
        // Nothing outside the row's 20 bytes may change anywhere in the table.
        expectOnlyChanged(before, t, static_cast<int>(at), 20);
        EXPECT_EQ(promptRowText(t, c.row), c.shownAfter);
    }
}

// What a box takes: 18 characters between the blanks around them, however many blanks.
TEST(Prompts, RowHoldsEighteenCharactersBetweenTheBlanks) {
    // With the blanks at both ends removed, at most 18 characters may remain. "ACME PAGING
    // SERVICES" is 20 characters and fails, while "ACME PAGING SERVIC" is exactly 18.
    const struct {
        std::string text;
        bool holds;
    } cases[] = {
        {"", true},
        {"ABCDEFGHIJKLMNOPQR", true},
        {"ABCDEFGHIJKLMNOPQRS", false},
        {"  ABCDEFGHIJKLMNOPQR", true},
        {"ABCDEFGHIJKLMNOPQR  ", true},
        {" ABCDEFGHIJKLMNOPQRS", false},
        {"ACME PAGING SERVICES", false},
        {"ACME PAGING SERVICE", false},
        {"ACME PAGING SERVIC", true},
        {std::string(20, ' '), true},
    };
    for (const auto& c : cases) EXPECT_EQ(promptRowHolds(c.text), c.holds) << c.text;
}

// The French row 5 is longer than 7 characters, so after "ABCDEFG" the length byte is 7 and the
// old French bytes stay behind it; promptRowText stops at the length.
TEST(Prompts, FrenchRowEditedShorterKeepsItsExtraBytes) {
    PagerTable t = withLanguage("French");
    promptEntryLeft(t, 5, "ABCDEFG");
    EXPECT_EQ(rowBytes(t, 5).substr(1), std::string("\x07"
                                                    "ABCDEFGENTLETE    "));
    EXPECT_EQ(promptRowText(t, 5), "ABCDEFG");
}

TEST(Prompts, Alignment) {
    using A = PromptAlignment;
    // Center puts (limit − length) / 2 blanks, rounded down, before the trimmed text: (20 − 5) / 2
    // = 7 for SLEEP, and 10 for empty text in 20. Right puts limit − length, at most 14, so SLEEP
    // in 20 gets 14. A text as long as the limit or longer gets none, and Left gets none.
    struct Case {
        const char* text;
        int limit;
        A alignment;
        int blanks;  // before the text without its blanks
    } cases[] = {
        {"SLEEP", 20, A::Center, 7},
        {"SLEEP", 20, A::Right, 14},  // at most 14, not 15
        {"   SLEEP  ", 20, A::Left, 0},
        {"  SLEEP", 20, A::Center, 7},
        {"ZENTRA", 15, A::Center, 4},  // the logo in "Large Font": the built-in start column 5
        {"ZENTRA", 20, A::Center, 7},
        {"ZENTRA", 15, A::Right, 9},
        {"ABCDEF", 20, A::Right, 14},
        {"ABCDEFGHIJKLMNO", 15, A::Center, 0},
        {"ABCDEFGHIJKLMNO", 15, A::Right, 0},
        {"ABCDEFGHIJKLMNOPQRS", 20, A::Right, 1},
        // Longer than the box (a logo after the switch to "Large Font"): stays left-aligned.
        {"ABCDEFGHIJKLMNOPQR", 15, A::Center, 0},
        {" ABCDEFGHIJKLMNOPQR ", 15, A::Right, 0},
        {"", 20, A::Center, 10},
    };
    for (const auto& c : cases) {
        std::string trimmed = c.text;
        // On an all-blank text find_first_not_of returns npos, so the whole text is erased
        // instead.
        trimmed.erase(0, trimmed.find_first_not_of(' ') == std::string::npos
                             ? trimmed.size()
                             : trimmed.find_first_not_of(' '));
        // On an empty string find_last_not_of gives npos, and npos + 1 wraps to 0.
        trimmed.erase(trimmed.find_last_not_of(' ') + 1);
        EXPECT_EQ(alignedPromptText(c.text, c.limit, c.alignment),
                  std::string(static_cast<std::size_t>(c.blanks), ' ') + trimmed)
            << "'" << c.text << "' in " << c.limit << ", " << int(c.alignment);
    }
    // The box is 15 wide only for row 0 with font 0; row 0 with font 1 and rows 1 and 28 get 20.
    EXPECT_EQ(promptBoxLimit(0, 0), 15);
    EXPECT_EQ(promptBoxLimit(0, 1), 20);
    EXPECT_EQ(promptBoxLimit(1, 0), 20);
    EXPECT_EQ(promptBoxLimit(28, 0), 20);
}

// Leading blanks become the start column on storing: 7 blanks give column 8, 14 give 15 and 4 give
// 5. The & 0x0F drops the attribute bits.
TEST(Prompts, AlignedTextStoredGivesTheStartColumn) {
    PagerTable t = factoryImage();
    promptEntryLeft(t, 14, alignedPromptText("SLEEP", 20, PromptAlignment::Center));
    EXPECT_EQ(t[256 + 20 * 14] & 0x0F, 8);
    promptEntryLeft(t, 14, alignedPromptText("SLEEP", 20, PromptAlignment::Right));
    EXPECT_EQ(t[256 + 20 * 14] & 0x0F, 15);
    promptEntryLeft(t, 0, alignedPromptText("ZENTRA", 15, PromptAlignment::Center));
    EXPECT_EQ(t[256] & 0x0F, 5);
}

// Indices 0..3 map to codes 2, 5, 6 and 7, ORed into the low bits of bytes 58 and 62 with their
// upper bits kept, so 0xA0 becomes 0xA2 for index 0.
TEST(Prompts, LanguageChoiceWritesBothCodesAndCopiesTheWholeSet) {
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        PagerTable before = factoryImage();
        before[58] = 0xA0;  // upper bits of 58 are not the language's
        before[62] = 0x70;  // the last usable slot
        // Every row is edited first, so the 580-byte copy is seen to replace the edits rather than
        // happen to match.
        for (int row = 0; row < 29; ++row) promptEntryLeft(before, row, "EDITED");
        PagerTable t = before;
        EXPECT_TRUE(chooseLanguage(t, index));
        const std::uint8_t code = std::array<std::uint8_t, 4>{2, 5, 6, 7}[index];
        EXPECT_EQ(t[58], 0xA0 | code);
        EXPECT_EQ(t[62], 0x70 | code);
        EXPECT_EQ(languageIndex(t), index);
        const LanguageSet& set = languageSet(static_cast<std::size_t>(index));
        EXPECT_EQ(std::memcmp(t.data() + 256, set.data(), 580), 0);
        // Putting 58 and 62 back leaves the 580-byte set as the only region allowed to differ.
        PagerTable outside = t;
        outside[58] = before[58];
        outside[62] = before[62];
        expectOnlyChanged(before, outside, 256, 580);
    }
    PagerTable t = factoryImage();
    // -1 and 4 lie outside the four languages: refused, and the table stays the factory image.
    for (int noLanguage : {-1, 4}) EXPECT_FALSE(chooseLanguage(t, noLanguage));
    EXPECT_EQ(t, factoryImage());
}

// The default copies the English factory row, all 20 bytes, whatever set is loaded. Rows 29 and -1
// lie outside the rows and change nothing.
TEST(Prompts, DefaultPutsBackTheEnglishRowWholeWhateverTheLanguage) {
    for (std::string_view lang : {"Spainish", "French"}) {
        const PagerTable before = withLanguage(lang);
        for (int row : {0, 5, 13, 28}) {
            PagerTable t = before;
            restoreDefaultPrompt(t, row);
            EXPECT_EQ(rowBytes(t, row), rowBytes(factoryImage(), row)) << row;
            expectOnlyChanged(before, t, 256 + 20 * row, 20);
        }
        PagerTable t = before;
        restoreDefaultPrompt(t, 29);
        restoreDefaultPrompt(t, -1);
        EXPECT_EQ(t, before);
    }
}

// Only the low four bits of byte 62 count: 2, 5, 6 and 7 give indices 0..3 whatever the upper bits
// hold, and any other code gives no index.
TEST(Prompts, StoredLanguageByListIndex) {
    const struct {
        std::uint8_t byte62;
        std::optional<int> index;
    } cases[] = {{0xF2, 0},
                 {0x05, 1},
                 {0x36, 2},
                 {0x77, 3},
                 {0xF0, std::nullopt},
                 {0xF3, std::nullopt},
                 {0x2F, std::nullopt}};
    for (const auto& c : cases) {
        PagerTable t = factoryImage();
        t[62] = c.byte62;
        EXPECT_EQ(languageIndex(t), c.index) << int(c.byte62);
    }
}

// Byte 63 reads as font 0 for 0x00 and font 1 for 0xA2, while 0x01 and 0x03 give none. setLogoFont
// keeps the upper bits and ignores fonts other than 0 and 1. logoLimit matches promptBoxLimit for
// row 0.
TEST(Prompts, LogoFontField) {
    const struct {
        std::uint8_t byte63;
        std::optional<int> index;
    } cases[] = {{0x00, 0}, {0xA2, 1}, {0x01, std::nullopt}, {0x03, std::nullopt}};
    for (const auto& c : cases) {
        PagerTable t = factoryImage();
        t[63] = c.byte63;
        EXPECT_EQ(logoFontIndex(t), c.index) << int(c.byte63);
    }

    PagerTable t = factoryImage();
    t[63] = 0xA0;
    setLogoFont(t, 1);
    EXPECT_EQ(t[63], 0xA2) << "the upper bits stay";
    setLogoFont(t, 0);
    EXPECT_EQ(t[63], 0xA0);
    for (int noFont : {-1, 2}) {
        setLogoFont(t, noFont);
        EXPECT_EQ(t[63], 0xA0);
    }
    EXPECT_EQ(logoLimit(0), 15);
    EXPECT_EQ(logoLimit(1), 20);
}

}  // namespace
}  // namespace tevra
