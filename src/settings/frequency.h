#pragma once

// Frequency and synthesizer: the band list, the band choice, the frequency entry and what the
// window shows of the synthesizer and frequency records. The program never computes
// synthesizer words: it copies the built-in record pair that fits the band and the frequency.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "table/pager_table.h"

namespace tevra {

struct EntryOutcome;  // settings/entry_outcome.h

// Items of the band list cboDft. Characters 1..3 and 5..7 of an item are its limits in MHz.
inline constexpr std::array<std::string_view, 3> kBandItems = {"130-180MHz", "400-499MHz",
                                                               "928-932MHz"};
inline constexpr int kBandCount = static_cast<int>(kBandItems.size());
inline constexpr int kStartupBand = 2;  // "928-932MHz"

// Messages of the frequency entry.
inline constexpr std::string_view kDecimalNumericMessage = "Please insert a decimal numeric!";
inline constexpr std::string_view kChannelSpacingMessage = "Channel Spacing Error!";

// The band choice: copies the band's first record pair (1, 3 or 5) into the table. An index
// that is no band copies nothing and returns false.
bool chooseBand(PagerTable& t, int band);

// sync_band: the band the second byte of the stored base frequency selects (its upper four
// bits 1, 4 or 8), nullopt when it selects none.
std::optional<int> bandOfTable(const PagerTable& t);

// The limits of a band list entry, in units of 100 Hz, read from the entry's text:
// 10000 times the numbers in characters 1..3 and 5..7 (their leading digits; none reads 0).
struct BandLimits {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
};
BandLimits bandLimits(std::string_view item);
// "Frequency setting error(" + characters 1..3 + "0000 < = Frequency < =" + characters 5..7
// + "0000 )"
std::string frequencyRangeMessage(std::string_view item);

// The text of the frequency entry as a number: an optional sign, digits with an optional
// decimal point, an optional exponent ("4.5e6"). Nothing else, blanks included.
bool readsAsDecimalNumber(std::string_view text);

// The exact value of such a text, split into what the range and spacing tests need. A
// fraction is kept as a flag: every raster is a whole multiple of 100 Hz, so a value with a
// fraction of the entry's unit is off all of them. Beyond kHugeFrequency the integer part is
// clamped there, which is above every band.
inline constexpr std::int64_t kHugeFrequency = 1'000'000'000'000'000;
struct DecimalValue {
    bool negative = false;
    std::int64_t whole = 0;  // integer part of the magnitude, clamped
    bool fraction = false;   // the magnitude is not a whole number
};
std::optional<DecimalValue> parseDecimal(std::string_view text);

// Frequencies of the table in units of 100 Hz: the base frequency of the synthesizer record
// and the pager frequency.
std::uint32_t baseFrequency(const PagerTable& t);
std::uint32_t pagerFrequency(const PagerTable& t);

// The largest frequency record value the window shows: its rules work in signed 32-bit
// numbers, the base frequency in Hz. An erased pager (all 0xFF) is beyond both.
inline constexpr std::int64_t kMaxShownHz = 2147483647;
// BaseFreqHz: the base frequency in Hz, nullopt when beyond kMaxShownHz.
std::optional<std::int64_t> baseFrequencyHz(const PagerTable& t);
// read_freq: the text of txtFreq; empty for a pager frequency beyond the signed 32-bit range.
std::string pagerFrequencyText(const PagerTable& t);

// Channel spacing in kHz (byte 14 of the synthesizer record).
int channelSpacingKHz(const PagerTable& t);

// What the synthesizer strip shows: the words in upper-case hexadecimal, the base frequency
// and the channel spacing in decimal.
inline constexpr std::string_view kNotShown = "-";
struct SynthesizerTexts {
    std::string pllR;     // lblPLLR, e.g. "2801"
    std::string pllN;     // lblPLLN, e.g. "236A2"
    std::string bfreq;    // lblBfreq, e.g. "9280125"; kNotShown beyond the shown range
    std::string incd;     // lblINCD, e.g. "4"
    std::string channel;  // lblCHANNEL, e.g. "25KHz"
};
SynthesizerTexts synthesizerTexts(const PagerTable& t);

// The key-released check of txtFreq: a non-empty text that does not read as a number is
// refused; the window shows the stored frequency again and keeps the focus in the box.
EntryOutcome frequencyKeyReleased(std::string_view text);

// The focus-lost check of txtFreq with band list entry `band` selected: the range test, the
// spacing test and the copy of the chosen record pair, all on the table. Accepted or empty,
// the outcome asks for read_freq (reload). A refusal writes nothing and asks for
// ValidationFailed and the focus. Text that never passed the key check (pasted) and reads as
// no number is refused with kDecimalNumericMessage.
EntryOutcome frequencyEntryLeft(PagerTable& t, int band, std::string_view text);

// The frequency frame without widgets, for tools: the band list of a window that has just
// opened `table` (the band sync_band selects, else the band shown after start), and the table
// side of what the technician can do there.
class FrequencyEditor {
  public:
    explicit FrequencyEditor(PagerTable& table);

    int band() const { return band_; }
    // Picking `band` in the list: the band choice runs when the selection changes. False for
    // an index that is no band.
    bool selectBand(int band);
    // Typing (or pasting) `text` into txtFreq and leaving it.
    EntryOutcome enterFrequency(std::string_view text);

  private:
    PagerTable& table_;
    int band_;
};

}  // namespace tevra
