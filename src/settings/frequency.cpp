/*
 * Handles band choice and the entry of the pager frequency. Band selection copies a band's first
 * record pair into the table. bandOfTable recovers the band from the upper nibble of the base
 * frequency's second byte. parseDecimal turns entry text into an exact whole value plus a flag for
 * digits left after the point. frequencyEntryLeft then checks that value against the band limits
 * and the channel raster. In the first two bands it can swap in a matching record pair's
 * synthesizer and base before storing the frequency. Frequencies are stored in 100 Hz units, so a
 * stored value is multiplied by 100 to compare it in Hz.
 */
#include "settings/frequency.h"

#include <algorithm>
#include <cstdio>

#include "settings/entry_outcome.h"
#include "table/builtin_tables.h"
#include "table/factory.h"
#include "table/table_map.h"
#include "table/text.h"

namespace tevra {

namespace {

// The first record pair of each band.
constexpr std::array<int, kBandCount> kPairOfBand = {1, 3, 5};
// Upper four bits of the base frequency's second byte, by band.
constexpr std::array<int, kBandCount> kBandMark = {1, 4, 8};

// The rasters of the first two bands, in Hz: a 5 kHz raster from the band's first pair's base
// and a 25 kHz raster from its second pair's base.
struct Raster {
    std::int64_t originHz;
    std::int64_t spacingHz;
    int pair;
};
constexpr Raster kRasters[2][2] = {{{137000000, 5000, 1}, {137012500, 25000, 2}},
                                   {{450000000, 5000, 3}, {450012500, 25000, 4}}};

// Upper-case hex without leading zeros, so 0x1A gives "1A". Sixteen bytes hold any 32-bit value.
std::string hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(v));
    return buf;
}

// Characters `first`..`first + count - 1` (1-based) of `s`, as far as they exist.
std::string_view mid(std::string_view s, std::size_t first, std::size_t count) {
    // Counting is 1-based. A first position past the end gives an empty view, and substr shortens
    // a count that runs past the end.
    if (first > s.size()) return {};
    return s.substr(first - 1, count);
}

// The number the leading digits of `s` write; 0 when it starts with none.
std::int64_t leadingNumber(std::string_view s) {
    // For example, "12a" gives 12, and "a12" gives 0.
    std::int64_t v = 0;
    for (char c : s) {
        if (!isDigit(c)) break;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool multipleOf(std::int64_t difference, std::int64_t spacing) {
    return difference % spacing == 0;
}

// The shared shape of every refusal: one warning message, ValidationFailed set, and focus
// returned. No reload is requested, so the refused text stays until the focus empties it.
EntryOutcome refusal(std::string message) {
    EntryOutcome o;
    o.messages.push_back(std::move(message));
    o.warning = true;
    o.setValidationFailed = true;
    o.refocus = true;
    return o;
}

// Only the synthesizer record and the first kFreqWidth bytes of the pair's frequency (the base)
// are copied. The pager frequency is written separately by the caller.
void copySynthesizerAndBase(PagerTable& t, int pair) {
    const RecordPair& p = recordPair(pair);
    std::copy(p.synth.begin(), p.synth.end(), t.data() + kSynthRecordStart);
    std::copy(p.freq.begin(), p.freq.begin() + kFreqWidth, t.data() + kBaseFreq);
}

}  // namespace

bool chooseBand(PagerTable& t, int band) {
    if (band < 0 || band >= kBandCount) return false;
    copyRecordPair(t, kPairOfBand[static_cast<std::size_t>(band)]);
    return true;
}

std::optional<int> bandOfTable(const PagerTable& t) {
    // For example, a second byte of 0x4A gives 74 / 16 = 4, which matches band 1. A mark outside
    // kBandMark gives nullopt.
    const int mark = t[static_cast<std::size_t>(kBaseFreq) + 1] / 16;
    for (int band = 0; band < kBandCount; ++band) {
        if (kBandMark[static_cast<std::size_t>(band)] == mark) return band;
    }
    return std::nullopt;
}

BandLimits bandLimits(std::string_view item) {
    // The two three-character fields are scaled by 10000. For example, an item whose characters
    // 1–3 are "450" gives a lower limit of 4500000, which is 450 MHz in the stored 100 Hz units.
    return {10000 * leadingNumber(mid(item, 1, 3)), 10000 * leadingNumber(mid(item, 5, 3))};
}

std::string frequencyRangeMessage(std::string_view item) {
    std::string m = "Frequency setting error(";
    m += mid(item, 1, 3);
    m += "0000 < = Frequency < =";
    m += mid(item, 5, 3);
    m += "0000 )";
    return m;
}

std::optional<DecimalValue> parseDecimal(std::string_view s) {
    const auto number = scanDecimal(s);
    if (!number) return std::nullopt;
    DecimalValue v;
    v.negative = number->negative;
    std::string digits(number->wholeDigits);
    digits += number->fractionDigits;
    // The digits form one integer with the point removed, so the value is digits × 10^(exponent −
    // fraction digits).
    const auto fractionDigits = static_cast<std::int64_t>(number->fractionDigits.size());
    std::int64_t exponent = 0;
    // Far beyond any digit count a text can have; the value is clamped or zero anyway.
    constexpr std::int64_t kExponentCap = 1'000'000'000;
    for (const char c : number->exponentDigits) {
        // Once the exponent reaches the cap, further digits are dropped, so a long exponent cannot
        // overflow.
        if (exponent < kExponentCap) exponent = exponent * 10 + (c - '0');
    }
    if (number->negativeExponent) exponent = -exponent;

    // value = digits x 10^scale, exactly.
    const std::size_t first = digits.find_first_not_of('0');
    // An all-zero number returns before any trailing-zero loop, so digits.back() below never runs
    // on an empty string. Its sign is cleared.
    if (first == std::string::npos) {
        v.negative = false;
        return v;
    }
    digits.erase(0, first);
    std::int64_t scale = exponent - fractionDigits;
    // Trailing zeros move into the scale. For example, "1370125.00" gives digits 137012500 and
    // scale −2, which becomes 1370125 with scale 0.
    while (digits.back() == '0') {
        digits.pop_back();
        ++scale;
    }
    if (scale < 0) {
        // The last significant digit lies after the point.
        v.fraction = true;
        // For example, "12.5" gives digits 125 and scale −1. That leaves 2 whole digits, so the
        // whole value is 12 with the fraction flag set. For "0.5", wholeDigits is 0 and the whole
        // value becomes 0.
        const std::int64_t wholeDigits = static_cast<std::int64_t>(digits.size()) + scale;
        digits.resize(wholeDigits > 0 ? static_cast<std::size_t>(wholeDigits) : 0);
        scale = 0;
    }
    std::int64_t whole = 0;
    for (char c : digits) {
        whole = whole * 10 + (c - '0');
        // The loop stops once the value reaches kHugeFrequency, and the result is then clamped to
        // it, so huge inputs cannot overflow.
        if (whole >= kHugeFrequency) break;
    }
    // A positive exponent scales the value up. For example, "1.5e3" gives 15 × 10² = 1500.
    for (std::int64_t k = 0; k < scale && whole > 0 && whole < kHugeFrequency; ++k) whole *= 10;
    v.whole = std::min(whole, kHugeFrequency);
    return v;
}

bool readsAsDecimalNumber(std::string_view text) {
    return parseDecimal(text).has_value();
}

std::uint32_t baseFrequency(const PagerTable& t) {
    return readBigEndian(t, kBaseFreq, kFreqWidth);
}

std::uint32_t pagerFrequency(const PagerTable& t) {
    return readBigEndian(t, kPagerFreq, kFreqWidth);
}

std::optional<std::int64_t> baseFrequencyHz(const PagerTable& t) {
    // The table stores the base frequency in 100 Hz units. A product above kMaxShownHz reads as no
    // frequency.
    const std::int64_t hz = static_cast<std::int64_t>(baseFrequency(t)) * 100;
    if (hz > kMaxShownHz) return std::nullopt;
    return hz;
}

std::string pagerFrequencyText(const PagerTable& t) {
    const std::uint32_t f = pagerFrequency(t);
    if (f > static_cast<std::uint32_t>(kMaxShownHz)) return {};
    return std::to_string(f);
}

int channelSpacingKHz(const PagerTable& t) {
    return t[static_cast<std::size_t>(kSynthChannelKHz)];
}

SynthesizerTexts synthesizerTexts(const PagerTable& t) {
    SynthesizerTexts s;
    s.pllR = hex(readBigEndian(t, kSynthPllR, kSynthPllRWidth));
    s.pllN = hex(readBigEndian(t, kSynthPllN, kSynthPllNWidth));
    // With no base frequency to show, bfreq shows kNotShown instead of the raw number.
    s.bfreq = baseFrequencyHz(t) ? std::to_string(baseFrequency(t)) : std::string(kNotShown);
    s.incd = hex(t[static_cast<std::size_t>(kSynthIncd)]);
    s.channel = std::to_string(channelSpacingKHz(t)) + "KHz";
    return s;
}

EntryOutcome frequencyKeyReleased(std::string_view text) {
    // Empty text or a parsable number gives an accepted, empty outcome. A bad key asks for a
    // reload and refocus but does not set ValidationFailed.
    if (text.empty() || readsAsDecimalNumber(text)) return {};
    EntryOutcome o;
    o.messages.emplace_back(kDecimalNumericMessage);
    o.warning = true;
    o.reload = true;
    o.refocus = true;
    return o;
}

EntryOutcome frequencyEntryLeft(PagerTable& t, int band, std::string_view text) {
    EntryOutcome shown;
    shown.reload = true;
    // Leaving an empty entry writes nothing, clears ValidationFailed and shows the stored value
    // again.
    if (text.empty()) {
        shown.clearValidationFailed = true;
        return shown;
    }
    const auto value = parseDecimal(text);
    if (!value) return refusal(std::string(kDecimalNumericMessage));

    const bool isBand = band >= 0 && band < kBandCount;
    // With no valid band, the item is empty and the limits become 0 and 0, so every value is
    // refused with a range message.
    const std::string_view item = isBand ? kBandItems[static_cast<std::size_t>(band)] : "";
    const BandLimits limits = bandLimits(item);
    // A negative value was never zero (parseDecimal drops the sign of zero).
    const bool below = value->negative || value->whole < limits.lower;
    // A fraction on the upper limit itself counts as above it. For example, upper + 0.5 gets the
    // range message, not the spacing message.
    const bool above = !value->negative && (value->whole > limits.upper ||
                                            (value->whole == limits.upper && value->fraction));
    if (!isBand || below || above) return refusal(frequencyRangeMessage(item));
    if (value->fraction) return refusal(std::string(kChannelSpacingMessage));

    const std::int64_t f = value->whole;
    const std::int64_t hz = f * 100;
    int pair = 0;
    if (band < 2) {
        // The rasters are tried in order, so a 5 kHz match picks pair 1 or 3 first. For example,
        // 1370125 gives 137012500 Hz. It is 12500 away from the 5 kHz origin (not a multiple of
        // 5000) and 0 away from the 25 kHz origin, so pair 2 is chosen.
        for (const Raster& r : kRasters[band]) {
            if (multipleOf(hz - r.originHz, r.spacingHz)) {
                pair = r.pair;
                break;
            }
        }
        if (pair == 0) return refusal(std::string(kChannelSpacingMessage));
    } else {
        // The third band keeps the table's own synthesizer record; an erased base or a spacing
        // of 0 gives no raster to test against.
        const auto baseHz = baseFrequencyHz(t);
        const std::int64_t spacingHz = std::int64_t{channelSpacingKHz(t)} * 1000;
        if (!baseHz || spacingHz == 0 || !multipleOf(hz - *baseHz, spacingHz)) {
            return refusal(std::string(kChannelSpacingMessage));
        }
    }
    // In the first two bands, the matched pair's synthesizer and base are copied before the pager
    // frequency is written. The third band leaves them as the table holds them.
    if (pair != 0) copySynthesizerAndBase(t, pair);
    writeBigEndian(t, kPagerFreq, kFreqWidth, static_cast<std::uint32_t>(f));
    return shown;
}

// The band comes from the table's base frequency mark. An unknown mark falls back to kStartupBand.
FrequencyEditor::FrequencyEditor(PagerTable& table)
    : table_(table), band_(bandOfTable(table).value_or(kStartupBand)) {}

bool FrequencyEditor::selectBand(int band) {
    if (band < 0 || band >= kBandCount) return false;
    // Choosing the current band again returns true and leaves the table untouched. Otherwise band_
    // changes and the band's first record pair is copied in.
    if (band == band_) return true;
    band_ = band;
    return chooseBand(table_, band);
}

EntryOutcome FrequencyEditor::enterFrequency(std::string_view text) {
    return frequencyEntryLeft(table_, band_, text);
}

}  // namespace tevra
