/*
 * Handles short ASCII texts: digit tests, blank trimming, case-blind comparison, and splitting a
 * decimal number into views of its sign, whole, fraction and exponent. scanDecimal reads left to
 * right, lets each part take its digits through leadingDigits, and accepts the text only when
 * nothing is left over.
 */
#include "table/text.h"

#include <algorithm>

namespace tevra {

namespace {

// The digits at the start of `s`.
std::string_view leadingDigits(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && isDigit(s[n])) ++n;
    return s.substr(0, n);
}

}  // namespace

bool allDigits(std::string_view s) {
    // The empty check is needed because all_of alone would call an empty text all digits.
    return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
}

std::string_view trimmed(std::string_view s, std::string_view blanks) {
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string_view trimmedLine(std::string_view s) {
    const std::size_t last = s.find_last_not_of(" \t\r");
    // The trailing '\r' is cut first; a leading '\r' stays, because the default blanks are only
    // space and tab.
    return trimmed(last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1));
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<DecimalText> scanDecimal(std::string_view text) {
    DecimalText d;
    std::string_view s = text;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        d.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    d.unsignedText = s;
    d.wholeDigits = leadingDigits(s);
    s.remove_prefix(d.wholeDigits.size());
    if (!s.empty() && s.front() == '.') {
        s.remove_prefix(1);
        d.fractionDigits = leadingDigits(s);
        s.remove_prefix(d.fractionDigits.size());
    }
    // "1." and ".5" pass because one side of the point is enough; "." and "-" fail.
    if (d.wholeDigits.empty() && d.fractionDigits.empty()) return std::nullopt;
    if (!s.empty() && (s.front() == 'e' || s.front() == 'E')) {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
            d.negativeExponent = s.front() == '-';
            s.remove_prefix(1);
        }
        d.exponentDigits = leadingDigits(s);
        // A bare 'e', as in "1e" or "1e+", rejects the text; "-1.5e3" gives negative, "1", "5",
        // "3".
        if (d.exponentDigits.empty()) return std::nullopt;
        s.remove_prefix(d.exponentDigits.size());
    }
    if (!s.empty()) return std::nullopt;
    return d;
}

}  // namespace tevra
