// Keys of the frequency frame and the synthesizer strip.
#include "keys/setting_keys.h"
#include "settings/entry_outcome.h"
#include "settings/frequency.h"
#include "settings/load_rules.h"
#include "table/table_map.h"

namespace tevra::keys {

namespace {

// The band list is copied into a vector of views, the form parseListItem and listKeyHelp take
// here.
const std::vector<std::string_view> kBands(kBandItems.begin(), kBandItems.end());

// Builds a read-only key that decodes the synthesizer strip from the table on every show and
// returns one of its texts. It has no apply.
SettingKey stripKey(const char* name, std::size_t needs,
                    std::string (*value)(const SynthesizerTexts&)) {
    SettingKey k;
    k.name = name;
    k.help = name;
    k.needs = needs;
    k.show = [value](const EditSession& s) { return value(synthesizerTexts(s.table)); };
    return k;
}

}  // namespace

void addFrequencyKeys(SettingKeys& keys) {
    SettingKey band;
    band.name = "band";
    band.help = listKeyHelp("band", kBands) +
                "\n"
                "    pick the band as in the window's list: another band copies its first record\n"
                "    pair and resets the frequency to the band's default; the band shown changes\n"
                "    nothing";
    band.needs = kBaseFreq + 2;  // the band a loaded table selects rests on byte 241
    band.show = [](const EditSession& s) {
        // The band shown is the frequency model's current band, used as an index into kBandItems.
        return std::string(kBandItems[static_cast<std::size_t>(s.frequency.band())]);
    };
    band.apply = [](EditSession& s, std::string_view value) -> KeyMessages {
        const auto index = parseListItem(value, kBands);
        if (!index) return {notAnItemMessage(value, "band", kBands)};
        // Another band runs the window reload, whose load rules write the table too.
        const int before = s.frequency.band();
        s.frequency.selectBand(*index);
        if (s.frequency.band() != before) applyLoadRules(s.table, s.capcodes);
        return {};
    };
    keys.add(std::move(band));

    SettingKey frequency;
    frequency.name = "frequency";
    frequency.help =
        "frequency=NNNNNNN\n"
        "    type the pager frequency in units of 100 Hz into the window's entry: it must lie\n"
        "    in the band and on one of its channel rasters (this picks the record pair).\n"
        "    A decimal point or exponent is taken at its exact value: 4.5e6 is 4500000,\n"
        "    4500000.5 is off every raster";
    // The table must reach the end of the pager frequency field.
    frequency.needs = kPagerFreq + kFreqWidth;
    frequency.show = [](const EditSession& s) {
        const std::string text = pagerFrequencyText(s.table);
        // An empty frequency text is shown as "-".
        return text.empty() ? std::string(kHidden) : text;
    };
    frequency.apply = [](EditSession& s, std::string_view value) -> KeyMessages {
        // The window leaves an emptied entry as it was; here that would be a silent no-op.
        if (value.empty()) return {"frequency needs a value: the frequency in units of 100 Hz"};
        // enterFrequency checks the band and the channel rasters, and its messages are returned as
        // they are.
        return s.frequency.enterFrequency(value).messages;
    };
    keys.add(std::move(frequency));

    // base_frequency needs only its own field. The other strip keys need the whole synthesizer
    // record.
    keys.add(stripKey("base_frequency", kBaseFreq + kFreqWidth,
                      [](const SynthesizerTexts& t) { return t.bfreq; }));
    keys.add(stripKey("pll_r", kSynthRecordSize, [](const SynthesizerTexts& t) { return t.pllR; }));
    keys.add(stripKey("pll_n", kSynthRecordSize, [](const SynthesizerTexts& t) { return t.pllN; }));
    keys.add(stripKey("incd", kSynthRecordSize, [](const SynthesizerTexts& t) { return t.incd; }));
    keys.add(
        stripKey("channel", kSynthRecordSize, [](const SynthesizerTexts& t) { return t.channel; }));
}

}  // namespace tevra::keys
