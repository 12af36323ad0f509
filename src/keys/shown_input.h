#pragma once

// How messages show what came from outside; apart from the setting keys, so that the commands
// that only print messages do not depend on the keys and the settings rules behind them.

#include <cstddef>
#include <string>
#include <string_view>

namespace tevra::keys {

// Length of the well-formed UTF-8 sequence at the start of `s` (no overlong forms, no
// surrogates, nothing above U+10FFFF), 0 when there is none; `cp` gets its code point.
std::size_t utf8Sequence(std::string_view s, char32_t* cp);

// Input (a value, a key, a line of --from) as a message shows it: control characters and bytes
// that are no UTF-8 as \xHH, so that nothing reaches the terminal as a command, and at most
// `limit` characters, then "…". 0: no limit.
inline constexpr std::size_t kShownInputLimit = 60;
std::string shownInput(std::string_view text, std::size_t limit = kShownInputLimit);

}  // namespace tevra::keys
