#include "settings/capcode.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "settings/capcode_entry.h"
#include "table/text.h"

namespace tevra {

namespace {

constexpr double kGapEnd = 2101249;  // first long capcode
constexpr double kLong1End = 1075843072;
constexpr double kLong2End = 3223326720;
constexpr double kWordOffset = 32768;  // a short capcode is its address word minus this
constexpr std::uint32_t kWordMask = 0x1FFFFF;

// A long capcode is two address words: the first counts capcodes within a block of
// kBlockSize, the second counts blocks, in three ranges of its own.
constexpr double kBlockSize = 32768;
// The first long capcode's words count from this: the first word 1 of block 0 is one more.
constexpr double kLongBase = 2068480;
// The second word of block 0 in the second range (0x1D8000 = 1933312), and in the third
// (0x1C8000 = 1867776), where the first word also starts high (0x1F7FFF = 2064383).
constexpr std::uint32_t kRange2SecondWord = 0x1D8000;
constexpr std::uint32_t kRange3SecondWord = 0x1C8000;
constexpr std::uint32_t kRange3FirstWord = 0x1F7FFF;

bool inGap(double a) {
    return a >= kShortLimit && a < kGapEnd;
}

// Whole-number digits without grouping; any double, however large.
std::string wholeDigits(double v) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

std::string plainDigits(double v) {
    return wholeDigits(std::trunc(v));
}

// n × (v/n − trunc(v/n)), rounded to the nearest integer, halves to the even neighbour.
// The name is the established one: a modulo of its own, not C++'s %, whose rounding the
// encoded words depend on.
std::int32_t mymod(double v, double n) {
    const double r = roundHalfEven(n * (v / n - std::trunc(v / n)));
    // Only the encoder calls this, with small whole numbers; anything else has no remainder.
    if (!(std::fabs(r) <= std::numeric_limits<std::int32_t>::max())) return 0;
    return static_cast<std::int32_t>(r);
}

}  // namespace

double roundHalfEven(double v) {
    if (!std::isfinite(v)) return v;
    const double f = std::floor(v);
    const double diff = v - f;
    if (diff < 0.5) return f;
    if (diff > 0.5) return f + 1;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

std::optional<double> parseCapcodeNumber(std::string_view text) {
    // Checked first, so the converter never sees "inf", "nan" or a second sign.
    const auto number = scanDecimal(trimmed(text));
    if (!number) return std::nullopt;
    const std::string_view s = number->unsignedText;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range) {
        v = number->negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return number->negative ? -v : v;
}

std::string formatCapcode(double v, int digits) {
    if (!std::isfinite(v)) return {};
    const double n = roundHalfEven(v);
    std::string body = wholeDigits(std::fabs(n));
    if (static_cast<int>(body.size()) < digits) {
        body.insert(0, static_cast<std::size_t>(digits) - body.size(), '0');
    }
    return n < 0 ? "-" + body : body;
}

bool slotEnabled(const PagerTable& t, int slot) {
    return slotEnableBit(slot).get(t) == 1;
}

void setSlotEnabled(PagerTable& t, int slot, bool on) {
    slotEnableBit(slot).set(t, on ? 1 : 0);
}

bool isHiddenSecondSlot(int slot, const PairTypes& pairs) {
    return slot >= 0 && slot < kSlotCount && slot % 2 == 1 &&
           pairs[static_cast<std::size_t>(slot / 2)] == PairType::Long;
}

double entryLimit(int slot, const PairTypes& pairs) {
    const bool firstOfLong = slot >= 0 && slot < kSlotCount && slot % 2 == 0 &&
                             pairs[static_cast<std::size_t>(slot / 2)] == PairType::Long;
    return firstOfLong ? kLongLimit : kShortLimit;
}

std::string rangeMessage(double limit) {
    return std::string(kMsgRangePrefix) + plainDigits(limit);
}

bool encodeCapcode(PagerTable& t, int slot, double a, PairType pairOfSlot,
                   bool& capcodeRangeError) {
    if (slot < 0 || slot >= kSlotCount || std::isnan(a)) return false;

    if (a < kShortLimit) {
        const double w = roundHalfEven(a + kWordOffset);
        // A word below 0 is no address at all; nothing that checks its input gets here.
        if (w < 0) return false;
        // A fraction just under the gap must not round into it.
        if (w - kWordOffset >= kShortLimit) {
            capcodeRangeError = true;
            return false;
        }
        setSlotWord(t, slot, static_cast<std::uint32_t>(w), false);
        if (slot % 2 == 0 && pairOfSlot == PairType::Long) setSlotEnabled(t, slot + 1, false);
        capcodeRangeError = false;
        return true;
    }
    if (a < kGapEnd) {
        capcodeRangeError = true;
        return false;
    }
    // A long capcode needs the next slot of its pair; the last slot has none.
    if (slot % 2 == 1) return false;

    // The remainder is split from d rounded to a whole number, so a fraction that rounds up
    // to the next multiple of kBlockSize carries into the quotient instead of giving a first word
    // outside its range.
    std::uint32_t w1 = 0, w2 = 0;
    if (a <= kLong1End) {
        const double fromBase = roundHalfEven(a - (kLongBase + 1));
        w1 = static_cast<std::uint32_t>(mymod(fromBase, kBlockSize) + 1);
        w2 = static_cast<std::uint32_t>(std::trunc(fromBase / kBlockSize)) ^ kWordMask;
    } else if (a >= kLong1End + 1 && a <= kLong2End) {
        const double fromBase = roundHalfEven(a - (kLongBase + 1));
        w1 = static_cast<std::uint32_t>(mymod(fromBase, kBlockSize) + 1);
        w2 = static_cast<std::uint32_t>(std::trunc(fromBase / kBlockSize)) + kRange2SecondWord;
    } else if (a >= kLong2End + 1 && a <= kLongLimit) {
        const double fromBase = roundHalfEven(a - (kLongBase - 1));
        w1 = static_cast<std::uint32_t>(mymod(fromBase, kBlockSize) + kRange3FirstWord);
        w2 = static_cast<std::uint32_t>(std::trunc(fromBase / kBlockSize)) + kRange3SecondWord;
    } else {
        return false;
    }
    setSlotWord(t, slot, w1, true);
    setSlotWord(t, slot + 1, w2, true);
    if (slotEnabled(t, slot)) setSlotEnabled(t, slot + 1, true);
    capcodeRangeError = false;
    return true;
}

DecodedSlots decodeSlots(const PagerTable& t, const PairTypes& pairs) {
    DecodedSlots out{};
    double v = 0;  // carried over to a long flag whose words fit no range
    int s = 0;
    while (s < kSlotCount) {
        const double firstWord = slotWord(t, s);
        DecodedSlot& d = out[static_cast<std::size_t>(s)];
        d.shown = true;
        if (slotLongFlag(t, s)) {
            // Slot 15 has no second slot; its flag is treated as words that fit no range.
            if (s + 1 < kSlotCount) {
                const double secondWord = slotWord(t, s + 1);
                const auto blocks =
                    static_cast<double>(static_cast<std::uint32_t>(secondWord) ^ kWordMask);
                // The ranges as the words show them; the bounds are the established ones.
                if (firstWord <= kBlockSize && secondWord >= kRange3FirstWord) {
                    v = blocks * kBlockSize + firstWord + kLongBase;
                    d.own = true;
                } else if (firstWord <= kBlockSize && secondWord >= 1966081 &&
                           secondWord <= 2031616) {
                    v = (secondWord - kRange2SecondWord) * kBlockSize + firstWord + kLongBase;
                    d.own = true;
                } else if (firstWord >= kRange3FirstWord && secondWord >= 1966081 &&
                           secondWord <= 1998848) {
                    v = (secondWord - kRange3SecondWord) * kBlockSize +
                        (firstWord - kRange3FirstWord) + (kLongBase - 1);
                    d.own = true;
                }
            }
            d.value = v;
            d.digits = 10;
            s += 2;
        } else {
            v = firstWord - kWordOffset;
            d.value = v;
            d.own = true;
            if (s % 2 == 0 && pairs[static_cast<std::size_t>(s / 2)] == PairType::Long) {
                d.digits = 10;
                s += 2;
            } else {
                d.digits = 7;
                s += 1;
            }
        }
    }
    return out;
}

void decodeCapcodes(const PagerTable& t, const PairTypes& pairs, CapcodeEntries& entries) {
    const DecodedSlots d = decodeSlots(t, pairs);
    for (int s = 0; s < kSlotCount; ++s) {
        const auto& step = d[static_cast<std::size_t>(s)];
        if (step.shown)
            entries[static_cast<std::size_t>(s)] = formatCapcode(step.value, step.digits);
    }
}

std::optional<double> storedCapcode(const PagerTable& t, int slot, const PairTypes& pairs) {
    if (slot < 0 || slot >= kSlotCount) return std::nullopt;
    const auto step = decodeSlots(t, pairs)[static_cast<std::size_t>(slot)];
    if (!step.shown) return std::nullopt;
    return step.value;
}

void txtToTbl(PagerTable& t, int slot, const CapcodeEntries& entries, const PairTypes& pairs,
              bool& capcodeRangeError) {
    if (slot < 0 || slot >= kSlotCount) return;
    const PairType pair = pairs[static_cast<std::size_t>(slot / 2)];
    if (const auto a = parseCapcodeNumber(entries[static_cast<std::size_t>(slot)])) {
        encodeCapcode(t, slot, *a, pair, capcodeRangeError);
        return;
    }
    const auto step = decodeSlots(t, pairs)[static_cast<std::size_t>(slot)];
    if (step.shown && step.own) encodeCapcode(t, slot, step.value, pair, capcodeRangeError);
}

std::optional<int> capcodeFrame(double c) {
    // Infinity would make the remainders NaN, which no int can hold.
    if (!(c >= 0) || !std::isfinite(c)) return std::nullopt;
    return static_cast<int>(std::fmod(std::fmod(std::trunc(c / 16), 128), 16));
}

std::string frameText(const PagerTable& t) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(frameMask(t)));
    return buf;
}

FrameResult storedFrame(const PagerTable& t) {
    return {kLastUsableSlot.get(t), frameText(t)};
}

FrameResult setFrame(PagerTable& t, const CapcodeEntries& entries, const PairTypes& pairs) {
    std::uint16_t mask = 0;
    const int last = kLastUsableSlot.get(t);
    std::optional<DecodedSlots> decoded;  // only needed for an entry without a number
    for (int s = 0; s <= last; ++s) {
        if (!slotEnabled(t, s) || isHiddenSecondSlot(s, pairs)) continue;
        std::optional<double> c = parseCapcodeNumber(entries[static_cast<std::size_t>(s)]);
        if (!c) {
            if (!decoded) decoded = decodeSlots(t, pairs);
            const auto& step = (*decoded)[static_cast<std::size_t>(s)];
            if (!step.shown) continue;
            c = step.value;
        }
        if (const auto f = capcodeFrame(*c)) mask = static_cast<std::uint16_t>(mask | 1u << *f);
    }
    for (int s = last + 1; s < kSlotCount; ++s) setSlotEnabled(t, s, false);
    setFrameMask(t, mask);
    return {last, frameText(t)};
}

CapcodeEntryOutcome commitCapcodeEntry(PagerTable& t, int slot, std::string_view text,
                                       const PairTypes& pairs, bool& capcodeRangeError) {
    CapcodeEntryOutcome o;
    if (slot < 0 || slot >= kSlotCount) return o;
    const auto a = parseCapcodeNumber(text);
    if (!a) {
        o.messages.emplace_back(kMsgNotNumeric);
        o.reload = true;
        o.refocus = true;
        o.setValidationFailed = true;
        return o;
    }
    const double limit = entryLimit(slot, pairs);
    // A fraction that rounds to 0 would store capcode 0, which typed as 0 is refused.
    if (*a <= 0 || *a > limit || roundHalfEven(*a) < 1) {
        o.messages.push_back(rangeMessage(limit));
        o.reload = true;
        o.refocus = true;
        o.setValidationFailed = true;
    } else if (!encodeCapcode(t, slot, *a, pairs[static_cast<std::size_t>(slot / 2)],
                              capcodeRangeError)) {
        // A fraction between two long ranges stores nothing: refused like the gap.
        capcodeRangeError = true;
    }
    if (!capcodeRangeError) {
        o.reload = true;
        o.recomputeFrame = true;
        return o;
    }
    capcodeRangeError = false;
    o.messages.emplace_back(kMsgInvalidCapcode);
    o.setValidationFailed = true;
    o.refocus = true;
    return o;
}

std::optional<double> nextFirstCapcode(double v, PairType pair0) {
    const double limit = pair0 == PairType::Long ? kLongLimit : kShortLimit;
    if (!std::isfinite(v) || v >= limit || inGap(v + 1)) return std::nullopt;
    return v + 1;
}

std::string increaseWarning(PairType pair0) {
    const double limit = pair0 == PairType::Long ? kLongLimit : kShortLimit;
    return std::string(kMsgIncreasePrefix) + plainDigits(limit) + std::string(kMsgIncreaseSuffix);
}

std::optional<std::string> increaseCapcode(PagerTable& t, int slot, const PairTypes& pairs,
                                           CapcodeEntries& entries, bool& capcodeRangeError) {
    if (slot < 0 || slot >= kSlotCount) return std::nullopt;
    const PairType pair =
        slot % 2 == 0 ? pairs[static_cast<std::size_t>(slot / 2)] : PairType::Short;
    auto& entry = entries[static_cast<std::size_t>(slot)];
    std::optional<double> v = parseCapcodeNumber(entry);
    if (!v) v = storedCapcode(t, slot, pairs);
    const auto next = v ? nextFirstCapcode(*v, pair) : std::nullopt;
    if (!next) return increaseWarning(pair);
    entry = plainDigits(*next);
    txtToTbl(t, slot, entries, pairs, capcodeRangeError);
    decodeCapcodes(t, pairs, entries);
    setFrame(t, entries, pairs);
    return std::nullopt;
}

}  // namespace tevra
