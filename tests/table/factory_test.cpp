/*
 * Checks the factory image, a 912-byte PagerTable, against fixed expectations, and checks the
 * built-in tables it agrees with. factoryImage() is read in three spans: the first 256 bytes row
 * by row from kConfigRows, the 580-byte prompt area from byte 256 against the English language
 * set, and bytes 836 to 911 from kTail. Each language set is 29 rows of 20 bytes: an attribute
 * byte, a text length, then 18 bytes of text padded with blanks. The plain default blocks, the
 * record pairs and the language list are checked on their own as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/languages.h"
#include "table/builtin_tables.h"
#include "table/factory.h"

namespace tevra {
namespace {

// Rows of the default blocks exactly as the factory image must hold them.
const std::vector<std::vector<int>> kConfigRows = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 0x36, 0xA2, 0x00, 0x00, 0x28, 0x01, 0x00, 0x04, 0x19,
     0x05},
    {0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x0A,
     0x0A},
    {0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x5A, 0x96, 0x24,
     0x09},
    {0x1F, 0x11, 0xFF, 0xFF, 0xFF, 0xFF, 0xDE, 0xFF, 0xFE, 0x60, 0x42, 0xAE, 0x40, 0x2A, 0xF2,
     0x00},
    {0x01, 0x00, 0x03, 0x88, 0x02, 0x00, 0x00, 0x00, 0x03, 0x80, 0xFF, 0xFF, 0x04, 0x00, 0x00,
     0x00},
    {0x05, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00,
     0xCC},
    {0x11, 0x80, 0x02, 0x06, 0x12, 0x80, 0x02, 0x06, 0x13, 0x80, 0x02, 0x02, 0x14, 0x80, 0x02,
     0x02},
    {0x78, 0x00, 0x00, 0x01, 0x15, 0x00, 0x00, 0x00, 0x16, 0x00, 0xC2, 0x01, 0x17, 0x00, 0x43,
     0x00},
    {0x18, 0x00, 0x42, 0x00, 0x19, 0x00, 0x43, 0x00, 0x1A, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x00,
     0x00},
    {0x20, 0x00, 0x01, 0x00, 0x21, 0x00, 0x01, 0x00, 0x22, 0x00, 0x01, 0x00, 0x23, 0x00, 0x01,
     0x00},
    {0x24, 0x00, 0x01, 0x00, 0x25, 0x00, 0x01, 0x00, 0x26, 0x00, 0x01, 0x00, 0x27, 0x00, 0x01,
     0x00},
    {0x80, 0x13, 0x56, 0x87, 0x81, 0x13, 0x56, 0x87, 0x82, 0x13, 0x56, 0x87, 0x83, 0x13, 0x56,
     0x87},
    {0x84, 0x13, 0x56, 0x87, 0x85, 0x13, 0x56, 0x87, 0x86, 0x13, 0x56, 0x87, 0x87, 0x13, 0x56,
     0x87},
    {0x88, 0x13, 0x56, 0x87, 0x89, 0x13, 0x56, 0x87, 0x8A, 0x13, 0x56, 0x87, 0x8B, 0x13, 0x56,
     0x87},
    {0x8C, 0x13, 0x56, 0x87, 0x8D, 0x13, 0x56, 0x87, 0x8E, 0x13, 0x56, 0x87, 0x8F, 0x13, 0x56,
     0x87},
    {0x00, 0x8D, 0x9A, 0x7D, 0x00, 0x8E, 0x0F, 0xAD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
     0xFF},
};

// -1 marks a password byte, checked separately.
const std::vector<int> kTail = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x18, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x14, 0x08, 0x0A, 0x0F,
    0x14, 0x16, 0x1C, 0x22, 0x26, 0x04, 0xA3, 0x20, -1,   -1,   -1,   -1,   0x00, 0x00, 0x08, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x0F, 0x0F, 0x00,
};

// Takes row[1] characters starting at byte 2, so blanks inside the length count: English row 0 has
// length 8 and reads "ZENTRA  ", while Spanish row 0 has length 6 and reads "ZENTRA".
std::string rowText(const std::uint8_t* row) {
    return std::string(reinterpret_cast<const char*>(row) + 2, row[1]);
}

// Sixteen rows of sixteen cover bytes 0 to 255; row r, column c is byte r * 16 + c, so row 3,
// column 2 is byte 50.
TEST(FactoryImage, ConfigurationBlockByteForByte) {
    const PagerTable t = factoryImage();
    for (std::size_t r = 0; r < kConfigRows.size(); ++r) {
        for (std::size_t c = 0; c < 16; ++c) {
            EXPECT_EQ(t[r * 16 + c], kConfigRows[r][c]) << "byte " << r * 16 + c;
        }
    }
}

// The factory image lays record pair 5 over the plain blocks: its 16 synth bytes over bytes 0 to
// 15 and its first 8 freq bytes over 240 to 247. The plain blocks already hold pair 5's values
// everywhere except byte 13, where pair 5's 0x04 replaces 0x02. The comparison runs over all 912
// bytes, so the prompt area and the tail must match the plain blocks too.
TEST(FactoryImage, BandChoiceCopiesPairFiveOverTheBlock) {
    EXPECT_EQ(defaultBlocksImage()[13], 0x02);
    const PagerTable t = factoryImage();
    EXPECT_EQ(t[13], 0x04);
    const RecordPair& p5 = recordPair(5);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(t[i], p5.synth[i]) << i;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t[240 + i], p5.freq[i]) << i;
    // Only byte 13 differs from the plain blocks.
    const PagerTable blocks = defaultBlocksImage();
    for (int i = 0; i < 912; ++i) {
        if (i != 13) {
            EXPECT_EQ(t[i], blocks[i]) << i;
        }
    }
}

// 256 and 257 are the attribute and length of English row 0, whose first six text bytes follow;
// the whole area is 29 rows of 20, so 580 bytes, ending at 835.
TEST(FactoryImage, PromptAreaIsTheEnglishSet) {
    const PagerTable t = factoryImage();
    EXPECT_EQ(t[256], 0x05);
    EXPECT_EQ(t[257], 0x08);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.data()) + 258, 6), "ZENTRA");
    const auto& en = test::languageSetNamed("English");
    for (int i = 0; i < 580; ++i) EXPECT_EQ(t[256 + i], en[i]) << 256 + i;
}

// kTail holds 76 entries, so it covers bytes 836 to 911; its -1 entries at positions 40 to 43 skip
// bytes 876 to 879, which are checked from the password below.
TEST(FactoryImage, TailBlockAndPassword) {
    const PagerTable t = factoryImage();
    for (std::size_t i = 0; i < kTail.size(); ++i) {
        if (kTail[i] >= 0) {
            EXPECT_EQ(t[836 + i], kTail[i]) << "byte " << 836 + i;
        }
    }
    // The password is four decimal digits stored as digit values rather than characters, in
    // reverse order: the first digit goes to byte 879 and the last to 876, so a '7' in it is the
    // byte 7.
    const std::string pw = TEVRA_TEST_FACTORY_PASSWORD;
    ASSERT_EQ(pw.size(), 4u);
    EXPECT_EQ(t[879], pw[0] - '0');  // first digit
    EXPECT_EQ(t[878], pw[1] - '0');
    EXPECT_EQ(t[877], pw[2] - '0');
    EXPECT_EQ(t[876], pw[3] - '0');
    // Both bytes were already checked through kTail, at positions 37 and 63; these lines tie them
    // to their names.
    EXPECT_EQ(t[873], 4);  // contrast
    EXPECT_EQ(t[899], 8);  // personal alert "8 second"
}

// The text is compared with the first row[1] characters, so its trailing blanks state the length:
// "ZENTRA  " needs a length of 8.
struct RowCase {
    std::string_view lang;
    int row;
    std::uint8_t attr;
    const char* text;  // first `length` characters
};

TEST(LanguageSets, SampleRows) {
    const RowCase cases[] = {
        {"English", 0, 0x05, "ZENTRA  "},
        {"English", 13, 0x00, "TONE ONLY"},
        {"English", 23, 0x27, "START    END"},
        {"English", 28, 0x47, "ZOOM OUT"},
        {"Spainish", 0, 0x05, "ZENTRA"},
        {"Spainish", 1, 0x05, "SIN MESAJES"},
        {"Spainish", 28, 0x47, "ZOOMOUT "},
        {"French", 8, 0x44, "Reg.DEFILEMENT"},
        {"French", 13, 0x01, "TON UNIQUEMENT"},
        {"French", 25, 0x42, "ZONE BOITE LETTRES"},
        {"Portuguese", 7, 0x41, "MOVER PARA PESSOAL"},
        {"Portuguese", 13, 0x00, "SO TOM"},
        {"Portuguese", 24, 0x45, "MENSAJE AREA"},
    };
    for (const auto& c : cases) {
        // Rows are 20 bytes apart, so row 23 starts at byte 460 of the set.
        const std::uint8_t* row = test::languageSetNamed(c.lang).data() + c.row * 20;
        EXPECT_EQ(row[0], c.attr) << c.lang << "/" << c.row;
        EXPECT_EQ(rowText(row), c.text) << c.lang << "/" << c.row;
    }
}

// The language is read back from its code alone, in four bits: two languages with one code,
// or a code that does not fit, would show as another language.
TEST(LanguageSets, EachLanguageHasANameAndACodeOfItsOwn) {
    // Pairs are checked once each, with j below i; alsoTaken is compared only with the names of
    // earlier languages.
    const auto languages = builtInLanguages();
    ASSERT_FALSE(languages.empty());
    for (std::size_t i = 0; i < languages.size(); ++i) {
        EXPECT_LT(languages[i].code, 16) << languages[i].name;
        EXPECT_FALSE(languages[i].name.empty());
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(languages[i].code, languages[j].code) << languages[i].name;
            EXPECT_NE(languages[i].name, languages[j].name);
            EXPECT_NE(languages[i].alsoTaken, languages[j].name);
        }
    }
    // kEnglishLanguage is an index into this list.
    EXPECT_EQ(languages[kEnglishLanguage].name, "English");
}

TEST(LanguageSets, BlanksAfterTheTextExceptTheFrenchExtras) {
    struct Extra {
        int row;
        const char* full;
    };
    // In these four French rows the bytes after the stated length are not blanks, so all 18 text
    // bytes are compared whole.
    const Extra extras[] = {{5, "EFFACEMENTLETE    "},
                            {17, "EFFACEMENT ?TE ?  "},
                            {22, "REG.VEILLE SET    "},
                            {26, "VIBREUR PUIS BIPEP"}};
    for (const auto& e : extras) {
        const std::uint8_t* row = test::languageSetNamed("French").data() + e.row * 20;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(row) + 2, 18), e.full) << e.row;
    }
    const std::size_t french = test::languageNamed("French");
    // Every other row of every language must keep its length within the 18 text bytes and hold
    // blanks from 2 + length through byte 19: a length of 8 means bytes 10 to 19 are blanks.
    for (std::size_t lang = 0; lang < builtInLanguages().size(); ++lang) {
        for (int r = 0; r < 29; ++r) {
            const std::uint8_t* row = languageSet(lang).data() + r * 20;
            const bool extra = lang == french && (r == 5 || r == 17 || r == 22 || r == 26);
            if (extra) continue;
            ASSERT_LE(row[1], 18) << lang << "/" << r;
            for (int i = 2 + row[1]; i < 20; ++i) EXPECT_EQ(row[i], ' ') << lang << "/" << r;
        }
    }
}

// Per pair, synth bytes 5 to 7, 13 and 14 and the first four freq bytes differ, while synth byte
// 15 is 0x05 in all five. Pair 5's values equal bytes 5 to 7 and 13 to 15 of kConfigRows' first
// row and the first four bytes of its last row, which BandChoiceCopiesPairFiveOverTheBlock relies
// on.
TEST(BuiltinTables, RecordPairs) {
    struct Case {
        int pair;
        std::uint8_t pllN[3], incd, channel, base[4];
    };
    const Case cases[] = {
        {1, {0x00, 0xB4, 0xA0}, 2, 5, {0x00, 0x14, 0xE7, 0x90}},
        {2, {0x00, 0x90, 0x84}, 8, 25, {0x00, 0x14, 0xE8, 0x0D}},
        {3, {0x01, 0x0B, 0xE0}, 4, 25, {0x00, 0x44, 0xAA, 0x20}},
        {4, {0x01, 0x0B, 0xE2}, 4, 25, {0x00, 0x44, 0xAA, 0x9D}},
        {5, {0x02, 0x36, 0xA2}, 4, 25, {0x00, 0x8D, 0x9A, 0x7D}},
    };
    for (const auto& c : cases) {
        const RecordPair& p = recordPair(c.pair);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(p.synth[5 + i], c.pllN[i]) << c.pair;
        EXPECT_EQ(p.synth[13], c.incd) << c.pair;
        EXPECT_EQ(p.synth[14], c.channel) << c.pair;
        EXPECT_EQ(p.synth[15], 0x05) << c.pair;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.freq[i], c.base[i]) << c.pair;
    }
}

}  // namespace
}  // namespace tevra
