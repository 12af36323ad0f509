#include <gtest/gtest.h>

#include <cstring>

#include "settings/prompts.h"
#include "table/factory.h"

namespace tevra {
namespace {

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
    EXPECT_EQ(promptRowText(factoryImage(), 29), "");
}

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
