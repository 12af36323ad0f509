#include <gtest/gtest.h>

#include "settings/frequency.h"
#include "table/factory.h"

namespace tevra {
namespace {

TEST(Frequency, BandChoiceCopiesTheBandsFirstPairOnly) {
    struct Case {
        int band;
        std::uint32_t base, pager;
        const char* pllN;
    } cases[] = {
        {0, 1370000, 1530000, "B4A0"},
        {1, 4500000, 4540000, "10BE0"},
        {2, 9280125, 9310125, "236A2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.band);
        PagerTable t = factoryImage();
        t.bytes().fill(0xAA);
        ASSERT_TRUE(chooseBand(t, c.band));
        EXPECT_EQ(baseFrequency(t), c.base);
        EXPECT_EQ(pagerFrequency(t), c.pager);
        EXPECT_EQ(synthesizerTexts(t).pllN, c.pllN);
        for (std::size_t i = 16; i < t.size(); ++i) {
            if (i >= 240 && i < 248) continue;
            EXPECT_EQ(t[i], 0xAA) << "byte " << i;
        }
    }
    for (int band : {-1, 3}) {
        PagerTable t = factoryImage();
        EXPECT_FALSE(chooseBand(t, band));
        EXPECT_EQ(t, factoryImage());
    }
}

TEST(Frequency, BandOfALoadedTableFromTheBasesSecondByte) {
    const struct {
        std::uint8_t byte241;
        std::optional<int> band;
    } cases[] = {{0x14, 0},
                 {0x1F, 0},
                 {0x44, 1},
                 {0x8D, 2},
                 {0x00, std::nullopt},
                 {0x24, std::nullopt},
                 {0xFF, std::nullopt}};
    for (const auto& c : cases) {
        PagerTable t = factoryImage();
        t[241] = c.byte241;
        EXPECT_EQ(bandOfTable(t), c.band) << int(c.byte241);
    }
}

TEST(Frequency, SynthesizerStripTexts) {
    struct Case {
        int pair;
        SynthesizerTexts want;
    } cases[] = {
        {5, {"2801", "236A2", "9280125", "4", "25KHz"}},
        {2, {"2001", "9084", "1370125", "8", "25KHz"}},
        {1, {"2801", "B4A0", "1370000", "2", "5KHz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pair);
        PagerTable t = factoryImage();
        copyRecordPair(t, c.pair);
        const SynthesizerTexts s = synthesizerTexts(t);
        EXPECT_EQ(s.pllR, c.want.pllR);
        EXPECT_EQ(s.pllN, c.want.pllN);
        EXPECT_EQ(s.bfreq, c.want.bfreq);
        EXPECT_EQ(s.incd, c.want.incd);
        EXPECT_EQ(s.channel, c.want.channel);
    }
}

TEST(Frequency, ErasedPagerShowsWithoutOverflowAndStaysUnchanged) {
    PagerTable t;
    t.bytes().fill(0xFF);
    const PagerTable before = t;
    const SynthesizerTexts s = synthesizerTexts(t);
    EXPECT_EQ(s.bfreq, "4294967295");
    EXPECT_EQ(s.pllN, "FFFFFF");
    EXPECT_EQ(s.pllR, "FFFF");
    EXPECT_EQ(s.incd, "FF");
    EXPECT_EQ(s.channel, "255KHz");
    EXPECT_EQ(pagerFrequency(t), 0xFFFFFFFFu);
    EXPECT_EQ(t, before);
}

}  // namespace
}  // namespace tevra
