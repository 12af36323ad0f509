/*
 * Reads the board's wait times from a comma-separated KEY=MS text, normally the environment
 * variable's value, starting from the defaults and overwriting only the keys it names. Each key
 * maps through kKeys to a BoardTimings member pointer with its own lower bound; all keys share the
 * 60000 ms upper bound.
 */
#include "board/board_timings.h"

#include <array>
#include <cstdlib>

#include "table/text.h"

namespace tevra {

namespace {

constexpr int kMostMs = 60000;

struct Key {
    std::string_view name;
    int BoardTimings::*field;
    int least;
};

// A zero interval would make Timer1 fire without a break.
constexpr std::array<Key, 6> kKeys = {{
    {"ack_timeout", &BoardTimings::ackTimeoutMs, 0},
    {"read_timeout", &BoardTimings::readTimeoutMs, 0},
    {"read_pause", &BoardTimings::readPauseMs, 0},
    {"init_wait", &BoardTimings::initWaitMs, 0},
    {"search_wait", &BoardTimings::searchWaitMs, 0},
    {"presence_interval", &BoardTimings::presenceIntervalMs, 1},
}};

// The environment's bytes as a message may show them: control and non-ASCII bytes as \xHH.
std::string shown(std::string_view s) {
    // For example, a tab becomes \x09 and byte 0xC3 becomes \xC3, so an error message never
    // carries raw control or non-ASCII bytes.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

}  // namespace

std::optional<BoardTimings> parseBoardTimings(std::string_view text, std::string* why) {
    BoardTimings t;
    std::array<bool, kKeys.size()> given{};
    // The loop runs only while non-blank text remains, so empty text or a trailing comma ends the
    // parse with the rest left at the defaults. For "read_pause=0, ack_timeout=500" the first pass
    // takes "read_pause=0" and leaves " ack_timeout=500".
    while (!trimmed(text).empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = trimmed(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t eq = item.find('=');
        const std::string_view name = trimmed(item.substr(0, eq));
        std::size_t k = 0;
        while (k < kKeys.size() && kKeys[k].name != name) ++k;
        // A missing '=' or an unknown name rejects the whole item, which is quoted in the message.
        if (eq == std::string_view::npos || k == kKeys.size()) {
            *why = "'" + shown(item) + "' is no KEY=MS of a board wait";
            return std::nullopt;
        }
        if (given[k]) {
            *why = std::string(name) + " is given twice";
            return std::nullopt;
        }
        given[k] = true;
        const std::string_view value = trimmed(item.substr(eq + 1));
        const auto ms = wholeNumber<int>(value);
        if (!ms || *ms < kKeys[k].least || *ms > kMostMs) {
            *why = std::string(name) + " takes " + std::to_string(kKeys[k].least) + ".." +
                   std::to_string(kMostMs) + " milliseconds, not '" + shown(value) + "'";
            return std::nullopt;
        }
        t.*kKeys[k].field = *ms;
    }
    return t;
}

std::optional<BoardTimings> boardTimingsFromEnvironment(std::string* why) {
    const char* text = std::getenv(BoardTimings::kVariable);
    // An unset variable gives the defaults, and an empty value parses to the defaults as well,
    // because the loop never runs.
    if (text == nullptr) return BoardTimings{};
    return parseBoardTimings(text, why);
}

}  // namespace tevra
