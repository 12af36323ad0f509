#pragma once

// Capcodes: what the technician types into a capcode entry and the slot records, enable
// bits and frame mask of the pager table. No widgets here: the window reads its controls,
// calls these and shows the result.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/capcode_types.h"
#include "table/pager_table.h"
#include "table/table_map.h"

namespace tevra {

inline constexpr std::string_view kMsgNotNumeric = "Please insert a numeric!";
inline constexpr std::string_view kMsgRangePrefix = "Please insert a number between 1 to ";
inline constexpr std::string_view kMsgInvalidCapcode = "Invalid Capcode!";
inline constexpr std::string_view kMsgIncreasePrefix = "Capcode 1 > ";
inline constexpr std::string_view kMsgIncreaseSuffix = " so can not be increase!";

// Entry limits: a short entry, and the first entry of a Long pair.
inline constexpr double kShortLimit = 2031615;
inline constexpr double kLongLimit = 4291000000.0;

// Halves go to the even neighbour, independent of the floating-point rounding mode.
double roundHalfEven(double v);

// The numeric test of an entry: optional blanks around an optional sign, decimal digits
// with an optional decimal point, an optional exponent. nullopt when the text is not a
// number. A number too large for a double reads as infinity.
std::optional<double> parseCapcodeNumber(std::string_view text);

// Entry text of a capcode: at least `digits` digits with leading zeros, more when needed.
std::string formatCapcode(double v, int digits);

// Slot fields; the record view (slotWord, slotLongFlag) is in the table map.
bool slotEnabled(const PagerTable& t, int slot);
void setSlotEnabled(PagerTable& t, int slot, bool on);

// Whether `slot` is the hidden second slot of a Long pair.
bool isHiddenSecondSlot(int slot, const PairTypes& pairs);

// The largest number entry `slot` accepts: kLongLimit in the first slot of a Long pair.
double entryLimit(int slot, const PairTypes& pairs);

// "Please insert a number between 1 to " followed by the limit in plain digits.
std::string rangeMessage(double limit);

// The core of txt_to_tbl: encodes number `a` into `slot` (and the next slot for a long
// capcode). Sets capcodeRangeError for the gap, clears it for every number it encodes,
// leaves it for a number it writes nothing for. The header byte of a record is never
// written. False when nothing was written.
bool encodeCapcode(PagerTable& t, int slot, double a, PairType pairOfSlot, bool& capcodeRangeError);

// txt_to_tbl (an established name: capcode text to table) as the window calls it: encodes the text
// of entries[slot]. An entry that holds no number (empty because it has just gained the focus)
// encodes the capcode the table already holds for the slot, so the enable rule of a Long pair still
// applies; a slot with no capcode of its own (the hidden second slot of a Long pair, a long pair
// whose words fit no range) is left alone. Never fails.
void txtToTbl(PagerTable& t, int slot, const CapcodeEntries& entries, const PairTypes& pairs,
              bool& capcodeRangeError);

// One step of the read_dftaddr walk, per slot.
struct DecodedSlot {
    bool shown = false;  // the walk rewrites this slot's entry
    double value = 0;
    int digits = 0;    // 7 or 10
    bool own = false;  // the value comes from this slot's words (not carried over)
};
using DecodedSlots = std::array<DecodedSlot, kSlotCount>;
DecodedSlots decodeSlots(const PagerTable& t, const PairTypes& pairs);

// The core of read_dftaddr: rewrites the entries the walk reaches; the others (the hidden
// second slot of a Long pair) keep their text.
void decodeCapcodes(const PagerTable& t, const PairTypes& pairs, CapcodeEntries& entries);

// The capcode read_dftaddr shows for `slot`, nullopt when it leaves the slot's entry alone.
std::optional<double> storedCapcode(const PagerTable& t, int slot, const PairTypes& pairs);

// The core of set_frame: the frame mask from the enabled slots up to the last usable slot
// into bytes 146/147 and their seven copies; enable bits above the last usable slot
// cleared. An entry without a number uses the slot's stored capcode. The hidden second slot
// of a Long pair adds nothing: its long capcode's frame comes from the first slot.
struct FrameResult {
    int lastUsableSlot = 15;
    std::string text;  // lblFrame, e.g. "0100"
};
FrameResult setFrame(PagerTable& t, const CapcodeEntries& entries, const PairTypes& pairs);

// Frame of one capcode (0..15); nullopt for a negative or non-finite number, which has none.
std::optional<int> capcodeFrame(double c);

// lblFrame text of the mask the table holds now.
std::string frameText(const PagerTable& t);
// What set_frame shows for the table as it stands, without computing anything.
FrameResult storedFrame(const PagerTable& t);

// The focus-lost check of an entry as one decision: settings/capcode_entry.h.

// The first-capcode increase of batch writing: v + 1, or nullopt when v is at or above the
// limit of the pair, or v + 1 falls in the gap the encoder refuses.
std::optional<double> nextFirstCapcode(double v, PairType pair0);
// "Capcode 1 > " + the limit of the pair + " so can not be increase!"
std::string increaseWarning(PairType pair0);

// set_capcode(slot) whole: increases the capcode in entries[slot] by one, encodes it and
// rewrites the entries and the frame mask. Returns the warning text instead when it cannot
// be increased (nothing changes then).
std::optional<std::string> increaseCapcode(PagerTable& t, int slot, const PairTypes& pairs,
                                           CapcodeEntries& entries, bool& capcodeRangeError);

}  // namespace tevra
