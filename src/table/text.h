#pragma once

// Text helpers every layer shares: blanks, letter case, digits and the decimal number form of
// the entries. ASCII only, whatever the locale: the texts are single-byte and the pager's.

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace tevra {

inline constexpr std::string_view kBlanks = " \t";

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// At least one character, all digits.
bool allDigits(std::string_view s);

// `s` without the characters of `blanks` at either end.
std::string_view trimmed(std::string_view s, std::string_view blanks = kBlanks);
// A line of a text file: blanks at either end, and the '\r' of a CRLF line at its end.
std::string_view trimmedLine(std::string_view s);

// Equal when ASCII letter case is left aside.
bool sameIgnoringCase(std::string_view a, std::string_view b);

// The whole of `s` as a number of type T written in `base`: digits only, a leading '-' for a
// signed T; no blanks, no '+'. nullopt for anything else and for a number T cannot hold.
template <typename T>
std::optional<T> wholeNumber(std::string_view s, int base = 10) {
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// A decimal number as the entries take it: an optional sign, digits with an optional decimal
// point (at least one digit), an optional exponent ("e" or "E", an optional sign, digits).
// Nothing else, blanks included. The parts are views into the text.
struct DecimalText {
    bool negative = false;
    std::string_view unsignedText;  // the number without its sign
    std::string_view wholeDigits;   // before the point
    std::string_view fractionDigits;
    bool negativeExponent = false;
    std::string_view exponentDigits;  // empty without an exponent
};
std::optional<DecimalText> scanDecimal(std::string_view text);

}  // namespace tevra
