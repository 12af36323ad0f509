// The keys of the prompts, the language, the logo and the status options with rules of their
// own: the window's rules and refusals, and texts that come back byte for byte.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "keys/key_cases.h"
#include "keys/setting_keys.h"
#include "settings/alerts.h"
#include "settings/frequency.h"
#include "settings/prompts.h"
#include "support/languages.h"
#include "table/factory.h"

namespace tevra::keys {
namespace {

// Each prompt row is 20 bytes, and row 0 starts at offset 256 of the table. Row 5, for example,
// starts at 256 + 5 * 20 = 356.
std::string rowBytes(const PagerTable& t, int row) {
    return std::string(
        reinterpret_cast<const char*>(t.data()) + 256 + 20 * static_cast<std::ptrdiff_t>(row), 20);
}

// Leading blanks of a prompt are kept and trailing ones dropped. Centring a 5-character text in a
// 20-character row puts (20 - 5) / 2 = 7 blanks before it. In the 15-character Large Font box,
// right-aligning the 6-character logo puts 9 blanks before it, and centring it in Small Font's 20
// puts 7 before it. A language is taken by name or by its other spelling, not by position, and it
// is shown as the list spells it.
TEST(PromptKeys, ValuesGoThroughTheWindowsRules) {
    // The out-of-range password refusal is built once here and expected by the last two cases.
    const std::string range(kPasswordRangeMessage);
    // Texts arrive as UTF-8 and must map to Latin-1: the accented e is taken and the euro sign is
    // not, while a lone lead byte or an overlong form is refused as not UTF-8. A password is
    // padded to four digits, so 7 shows as 0007. A bare '-' or a leading '+' is refused as
    // non-decimal, but '-5' gets as far as the range check.
    const KeyCase cases[] = {
        {{"language=Spanish"}, "", "language", "Spainish"},
        {{"language=spainish"}, "", "prompt.01", "\"    SIN MESAJES\""},
        {{"language=2"},
         "'2' is no item of language: English, Spainish, French, Portuguese",
         "language",
         "English"},
        {{"language=German"},
         "'German' is no item of language: English, Spainish, French, Portuguese",
         "language",
         "English"},
        {{"prompt.7=  SLEEP  "}, "", "prompt.07", "\"  SLEEP\""},
        {{"prompt.07=\"  SLEEP  \""}, "", "prompt.07", "\"  SLEEP\""},
        {{"prompt.14=  ABCDEFGHIJKLMNOPQR"}, "", "prompt.14", "\"  ABCDEFGHIJKLMNOPQR\""},
        {{"prompt.14=ABCDEFGHIJKLMNOPQRST"},
         "prompt.14 holds at most 18 characters besides the blanks around them",
         "prompt.14",
         "\"  SLEEP\""},
        {{"prompt.14=ABCDEFGHIJKLMNOPQRSTU"},
         "prompt.14 takes at most 20 characters",
         "prompt.14",
         "\"  SLEEP\""},
        {{"prompt.14=caf\xC3\xA9"}, "", "prompt.14", "\"caf\xC3\xA9\""},
        {{"prompt.14=\xE2\x82\xAC"},
         "Please insert Latin-1 characters only!",
         "prompt.14",
         "\"  SLEEP\""},
        {{"prompt.14=\xC3"}, "the text is not UTF-8", "prompt.14", "\"  SLEEP\""},
        {{"prompt.14=\xC0\xA0"}, "the text is not UTF-8", "prompt.14", "\"  SLEEP\""},
        {{"prompt.14=\"AB"}, "the closing '\"' is missing", "prompt.14", "\"  SLEEP\""},
        {{"prompt.14=\"A\"B\""},
         "a '\"' inside the quotes needs a '\\' before it",
         "prompt.14",
         "\"  SLEEP\""},
        {{"prompt.14=\"A\\qB\""},
         "'\\q' is no escape: use \\\", \\\\ or \\xHH",
         "prompt.14",
         "\"  SLEEP\""},
        {{"prompt.14=\"A\\x4\""},
         "'\\x' is no escape: use \\\", \\\\ or \\xHH",
         "prompt.14",
         "\"  SLEEP\""},
        {{"prompt.14.align=center"}, "", "prompt.14", "\"       SLEEP\""},
        {{"prompt.14.align=right"}, "", "prompt.14.align", "right"},
        {{"prompt.14.align=middle"},
         "'middle' is no item of prompt.14.align: left, center, right",
         "prompt.14",
         "\"  SLEEP\""},
        // The logo box: 15 characters in Large Font, 20 in Small Font.
        {{"logo=ABCDEFGHIJKLMNO"}, "", "logo", "\"ABCDEFGHIJKLMNO\""},
        {{"logo=ABCDEFGHIJKLMNOP"}, "logo takes at most 15 characters", "logo", "\"    ZENTRA  \""},
        {{"logo_font=Small Font", "logo=ABCDEFGHIJKLMNOPQR"}, "", "logo", "\"ABCDEFGHIJKLMNOPQR\""},
        {{"logo_font=Small Font", "logo=ABCDEFGHIJKLMNOPQRST"},
         "logo holds at most 18 characters besides the blanks around them",
         "logo",
         "\"    ZENTRA  \""},
        {{"logo_align=right"}, "", "logo", "\"         ZENTRA\""},
        {{"logo_font=Small Font", "logo_align=center"}, "", "logo", "\"       ZENTRA\""},
        {{"logo_font=Small Font", "logo_align=center", "logo_font=Large Font"},
         "",
         "logo_align",
         "-"},
        // A logo longer than the large font's box stays left-aligned.
        {{"logo_font=Small Font", "logo=ABCDEFGHIJKLMNOPQ", "logo_font=Large Font",
          "logo_align=center"},
         "",
         "logo",
         "\"ABCDEFGHIJKLMNOPQ\""},
        {{"personal_alert=32 second"}, "", "personal_alert", "32 second"},
        {{"personal_alert=5 second"},
         "'5 second' is no item of personal_alert: continuous, 2 second, 8 second, 16 second, "
         "32 second",
         "personal_alert",
         "8 second"},
        {{"lockout=120 seconds", "lockout=disable"}, "", "lockout_period", "120 seconds"},
        {{"lockout_period=60 seconds"}, "", "lockout", "disable"},
        {{"lockout_period=175 seconds"}, "", "lockout_period", "175 seconds"},
        {{"lockout=30 seconds", "lockout_period=175 seconds"}, "", "lockout", "175 seconds"},
        {{"lockout_period=disable"},
         "'disable' is no item of lockout_period: 30 seconds, 60 seconds, 120 seconds, 175 "
         "seconds",
         "lockout",
         "disable"},
        {{"contrast=8"}, "", "contrast", "8"},
        {{"contrast=0"}, "'0' is no contrast: the slider runs from 1 to 8", "contrast", "4"},
        {{"contrast=12"}, "'12' is no contrast: the slider runs from 1 to 8", "contrast", "4"},
        {{"password=7"}, "", "password", "0007"},
        {{"password=2580"}, "", "password", "2580"},
        {{"password=-"}, std::string(kDecimalNumericMessage), "password", "1234"},
        {{"password=+12"}, std::string(kDecimalNumericMessage), "password", "1234"},
        {{"password=-5"}, range, "password", "1234"},
        {{"password=12345"}, range, "password", "1234"},
    };
    // With the lockout disabled, lockout_period changes only the period. With the lockout on, the
    // period also sets the lockout value, and disabling the lockout leaves the last period in
    // place.
    checkKeyCases(cases);
}

// Every built-in language, the list's and any added later: edit takes it by name (and by its
// other spelling), dump shows it back, and the help names it.
TEST(PromptKeys, EveryBuiltInLanguageGoesThroughEditAndDump) {
    // Each language is tried by name and, where it has one, by its other spelling. Its code must
    // land in the low nibble of byte 62, and the whole prompt area of 580 bytes (29 rows of 20)
    // from offset 256 must be replaced by that language's set.
    const auto languages = builtInLanguages();
    const std::string help = settingKeys().find("language")->help;
    for (std::size_t i = 0; i < languages.size(); ++i) {
        const BuiltInLanguage& l = languages[i];
        SCOPED_TRACE(std::string(l.name));
        std::vector<std::string_view> spellings = {l.name};
        if (!l.alsoTaken.empty()) spellings.push_back(l.alsoTaken);
        for (std::string_view spelling : spellings) {
            PagerTable t = factoryImage();
            EditSession s(t);
            ASSERT_EQ(applyKey(s, "language=" + std::string(spelling)), KeyMessages{});
            EXPECT_EQ(t[62] & 0x0F, l.code);
            EXPECT_EQ(shownValue(s, "language"), l.name);
            EXPECT_EQ(std::memcmp(t.data() + 256, languageSet(i).data(), 580), 0);
        }
        EXPECT_NE(help.find(std::string(l.name)), std::string::npos);
    }
    // The help's first line lists only the names. The other spelling is mentioned further down.
    EXPECT_EQ(help.substr(0, help.find('\n')), "language=English|Spainish|French|Portuguese");
    EXPECT_NE(help.find("(Spanish is taken for Spainish)"), std::string::npos);
}

TEST(PromptKeys, BytesTheyWrite) {
    PagerTable t = factoryImage();
    EditSession s(t);
    ASSERT_EQ(applyKey(s, "language=Portuguese"), KeyMessages{});
    // Portuguese's code 7 goes into the low nibble of byte 58 as well as byte 62. The high nibble
    // of byte 62 keeps its factory value.
    EXPECT_EQ(t[58] & 0x0F, 7);
    EXPECT_EQ(t[62], (factoryImage()[62] & 0xF0) | 7);
    EXPECT_EQ(std::memcmp(t.data() + 256, test::languageSetNamed("Portuguese").data(), 580), 0);

    const PagerTable before = t;
    // Only row 5 may change. The two leading blanks become start column 3, the second byte becomes
    // 3 (the length of NEW), and the set's earlier bytes after the text remain.
    ASSERT_EQ(applyKey(s, "prompt.5=  NEW"), KeyMessages{});
    EXPECT_EQ(rowBytes(t, 5), std::string("\x43\x03NEWGAR") + std::string(12, ' '))
        << "attribute kept, start column 3, the set's bytes after the text stay";
    // Rows 0 to 28 cover the whole 580-byte prompt area, so this confirms that nothing else in it
    // moved.
    for (int row = 0; row < 29; ++row) {
        if (row != 5) {
            EXPECT_EQ(rowBytes(t, row), rowBytes(before, row)) << row;
        }
    }

    // Choosing the language already set is not a no-op: its set is copied again over the edited
    // row 5.
    ASSERT_EQ(applyKey(s, "language=Portuguese"), KeyMessages{});
    EXPECT_EQ(std::memcmp(t.data() + 256, test::languageSetNamed("Portuguese").data(), 580), 0)
        << "picking the language shown copies its set again";

    // The digits 0, 9, 2, 5 are stored one per byte at offset 876, last digit first.
    ASSERT_EQ(applyKey(s, "password=0925"), KeyMessages{});
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.data()) + 876, 4),
              std::string("\x05\x02\x09\x00", 4));
    // The upper bits of byte 60 are preset so that both lockout writes can be seen to leave them
    // alone.
    t[60] = 0xC0;
    ASSERT_EQ(applyKey(s, "lockout_period=120 seconds"), KeyMessages{});
    EXPECT_EQ(t[60], 0xC2) << "the reminder bits stay, the lockout stays off";
    ASSERT_EQ(applyKey(s, "lockout=175 seconds"), KeyMessages{});
    EXPECT_EQ(t[60], 0xCB);
    ASSERT_EQ(applyKey(s, "contrast=7"), KeyMessages{});
    EXPECT_EQ(t[873], 7);
    // continuous, the first item of personal_alert, is written as 0 at byte 899.
    ASSERT_EQ(applyKey(s, "personal_alert=continuous"), KeyMessages{});
    EXPECT_EQ(t[899], 0);
}

// Rows that hold every byte value come back through what dump shows.
TEST(PromptKeys, ARowOfAnyBytesComesBackThroughItsQuotedText) {
    // Each row gets 18 text bytes from column 1, with 'x' at both ends because blanks there would
    // be dropped. That leaves 16 free bytes per row, so rows 1 to 16 carry all 256 values and the
    // loop stops. Rows 17 to 28 keep their factory text.
    PagerTable from = factoryImage();
    int b = 0;
    for (int row = 1; row <= 28 && b < 256; ++row) {
        const std::size_t at = 256 + 20 * static_cast<std::size_t>(row);
        // The high nibble of the row's first byte is kept; only the low nibble is replaced.
        from[at] = static_cast<std::uint8_t>((from[at] & 0xF0) | 1);  // start column 1
        from[at + 1] = 18;
        for (std::size_t i = 0; i < 18; ++i) {
            // Blanks at the ends of a text are no part of it; they go in the middle.
            const bool end = i == 0 || i == 17;
            from[at + 2 + i] = end ? 'x' : static_cast<std::uint8_t>(b < 256 ? b++ : 'y');
        }
    }
    ASSERT_EQ(b, 256);
    // source is only read through show and target only written through apply. Each row's shown
    // text is fed back and must rebuild the same 20 bytes.
    const EditSession source(from);
    PagerTable to = factoryImage();
    EditSession target(to);
    for (int row = 1; row <= 28; ++row) {
        char key[16];
        std::snprintf(key, sizeof key, "prompt.%02d", row);
        const std::string shown = shownValue(source, key);
        const KeyMessages m = applyKey(target, std::string(key) + "=" + shown);
        EXPECT_TRUE(m.empty()) << shown << ": " << (m.empty() ? "" : m.front());
        EXPECT_EQ(rowBytes(to, row), rowBytes(from, row)) << shown;
    }
    // Control bytes and the two escaped characters in the dump.
    EXPECT_EQ(shownValue(source, "prompt.01").substr(0, 14), "\"x\\x00\\x01\\x02");
    const std::string all = [&] {
        std::string s;
        for (int row = 1; row <= 28; ++row)
            s += shownValue(source, "prompt." + std::to_string(row));
        return s;
    }();
    // A double quote and a backslash are each shown with a backslash before them.
    EXPECT_NE(all.find("!\\\"#"), std::string::npos);
    EXPECT_NE(all.find("[\\\\]"), std::string::npos);
    // Bytes 0x7F to 0x9F are shown as \x escapes, while 0xA0 to 0xFF are shown as their UTF-8
    // characters.
    for (const char* part : {"~\\x7F", "\\x80\\x81", "\\x9F", "\xC2\xA0\xC2\xA1", "\xC3\xBF"}) {
        EXPECT_NE(all.find(part), std::string::npos) << part;
    }
}

// A prompt index outside 1 to 28 gets a message naming the range and the logo key, with or without
// a suffix. An unpadded index finds the same registry entry as its two-digit form.
TEST(PromptKeys, UnknownRowsSayWhichRowsThereAre) {
    EXPECT_EQ(unknownKeyMessage("prompt.29"),
              "no prompt row 29; prompt rows are 1 to 28, the power-up logo is 'logo'");
    EXPECT_EQ(unknownKeyMessage("prompt.0.align"),
              "no prompt row 0; prompt rows are 1 to 28, the power-up logo is 'logo'");
    EXPECT_NE(settingKeys().find("prompt.7"), nullptr);
    EXPECT_EQ(settingKeys().find("prompt.7"), settingKeys().find("prompt.07"));
}

}  // namespace
}  // namespace tevra::keys
