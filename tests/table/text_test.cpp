/*
 * Checks the small text helpers: trimming by a chosen set of blank characters, trimming a read
 * line, ASCII-only case and digit tests, strict whole-number parsing, and splitting a decimal
 * number into its parts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "table/text.h"

namespace tevra {
namespace {

TEST(Text, TrimmingLeavesOnlyTheBlanksAsked) {
    const struct {
        std::string_view text;
        std::string_view blanks;
        std::string_view expected;
    } cases[] = {
        {" \ta b\t ", kBlanks, "a b"},
        {"\t a \t", " ", "\t a \t"},  // a field of a tag: spaces
                                      // only
        {"  a  ", " ", "a"},
        {" \t ", kBlanks, ""},
        {"", kBlanks, ""},
        {"a\r", kBlanks, "a\r"},
    };
    // kBlanks holds space and tab but not the carriage return, as the "a\r" case shows; only the
    // characters passed in are stripped, and only at the two ends.
    for (const auto& c : cases) {
        EXPECT_EQ(trimmed(c.text, c.blanks), c.expected) << '"' << std::string(c.text) << '"';
    }
}

TEST(Text, ALineLosesTheCarriageReturnOfItsEndOnly) {
    const struct {
        std::string_view text;
        std::string_view expected;
    } cases[] = {
        {" key = v \r", "key = v"},
        {"v\t\r \r", "v"},
        {"\rkey", "\rkey"},  // a carriage return inside the text stays
        {"\r", ""},
        {" \t", ""},
    };
    // trimmedLine strips blanks from both ends and also carriage returns mixed into the trailing
    // run ("v\t\r \r" gives "v"), but a leading carriage return is kept.
    for (const auto& c : cases) {
        EXPECT_EQ(trimmedLine(c.text), c.expected) << '"' << std::string(c.text) << '"';
    }
}

TEST(Text, LetterCaseAndDigitsAreAsciiOnly) {
    EXPECT_TRUE(sameIgnoringCase("Spainish", "sPAINISH"));
    EXPECT_FALSE(sameIgnoringCase("on", "onn"));
    // '@' and '`' differ only by the 0x20 case bit, so folding that bit without first checking for
    // a letter would wrongly make them equal.
    EXPECT_FALSE(sameIgnoringCase("@", "`")) << "0x40 and 0x60 are no letters";
    EXPECT_FALSE(sameIgnoringCase("\xC9", "\xE9")) << "Latin-1 letters keep their case";
    EXPECT_TRUE(allDigits("0123456789"));
    // Empty text has no digits and counts as false.
    EXPECT_FALSE(allDigits(""));
    EXPECT_FALSE(allDigits("12 "));
    EXPECT_FALSE(allDigits("\xB2")) << "superscript two is no digit";
}

TEST(Text, WholeNumbersTakeTheWholeTextAndNothingElse) {
    const struct {
        std::string_view text;
        std::optional<int> expected;
    } cases[] = {
        {"0", 0},
        {"2000", 2000},
        {"-5", -5},
        {"007", 7},
        {"", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"5ms", std::nullopt},
        {"1e3", std::nullopt},
        {"2147483648", std::nullopt},
    };
    // The whole text must be an optional minus sign and digits: a plus sign, spaces, a unit or an
    // exponent give nullopt, and 2147483648, one past the largest int, gives nullopt instead of
    // wrapping.
    for (const auto& c : cases) {
        EXPECT_EQ(wholeNumber<int>(c.text), c.expected) << '"' << std::string(c.text) << '"';
    }
    EXPECT_EQ(wholeNumber<unsigned>("-5"), std::nullopt);
    // The second argument is the base: "3D" in base 16 is 61.
    EXPECT_EQ(wholeNumber<int>("3D", 16), 0x3D);
    // 4291000000 does not fit a 32-bit int, so the type parameter sets the accepted range.
    EXPECT_EQ(wholeNumber<long long>("4291000000"), 4291000000LL);
}

TEST(Text, DecimalNumberPartsPointIntoTheText) {
    // The sign is split off into a flag, the unsigned text keeps everything after it, and the
    // exponent digits keep their leading zero.
    const auto d = scanDecimal("-12.50e+07");
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->negative);
    EXPECT_EQ(d->unsignedText, "12.50e+07");
    EXPECT_EQ(d->wholeDigits, "12");
    EXPECT_EQ(d->fractionDigits, "50");
    EXPECT_FALSE(d->negativeExponent);
    EXPECT_EQ(d->exponentDigits, "07");
    // With no digits before the point, wholeDigits is empty rather than "0".
    const auto e = scanDecimal(".5E-3");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->wholeDigits, "");
    EXPECT_EQ(e->fractionDigits, "5");
    EXPECT_TRUE(e->negativeExponent);
    EXPECT_EQ(e->exponentDigits, "3");
}

}  // namespace
}  // namespace tevra
