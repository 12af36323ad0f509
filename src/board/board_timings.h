#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tevra {

// Every wait of the USB board's exchanges, in milliseconds. The defaults are what a real board
// needs; a virtual board that answers at once can be driven with shorter ones
// (TEVRA_BOARD_TIMINGS).
struct BoardTimings {
    // A write frame's acknowledge.
    int ackTimeoutMs = 2000;
    // A read frame's reply, after the pause.
    int readTimeoutMs = 2000;
    // Between a read request and looking for its reply: the board fills its buffer meanwhile.
    int readPauseMs = 300;
    // Each half of the init exchange's acknowledge (its first byte, then the rest).
    int initWaitMs = 500;
    // Each half of a searched port's answer to the identify query.
    int searchWaitMs = 500;
    // Timer1: how often the window checks that the board is still there.
    int presenceIntervalMs = 3000;

    friend bool operator==(const BoardTimings&, const BoardTimings&) = default;

    static constexpr const char* kVariable = "TEVRA_BOARD_TIMINGS";
    // The help line of kVariable.
    static constexpr const char* kHelp =
        "  TEVRA_BOARD_TIMINGS   the USB board's waits in milliseconds, as\n"
        "                        'read_pause=0,ack_timeout=500' (ack_timeout,\n"
        "                        read_timeout, read_pause, init_wait, search_wait,\n"
        "                        presence_interval; each 0..60000, presence_interval\n"
        "                        from 1): for a virtual board that needs no pauses\n";
};

// The defaults with the waits `text` names changed: "KEY=MS" separated by commas, blanks
// around each taken. nullopt, and `why` says what is wrong, for an unknown key, a value that
// is no number of milliseconds in range or a key given twice.
std::optional<BoardTimings> parseBoardTimings(std::string_view text, std::string* why);

// The timings kVariable gives (the defaults when it is unset or empty); nullopt, with `why`,
// when it is set but wrong.
std::optional<BoardTimings> boardTimingsFromEnvironment(std::string* why);

}  // namespace tevra
