#pragma once

#include <array>
#include <string_view>

namespace tevra {

// Captions of the prompt rows, row 0 being the power-up logo.
inline constexpr std::array<std::string_view, 29> kPromptCaptions = {
    "Power Up Logo",       "NO PAGES ------->",   "UP OR ESCAPE --->",   "MESSAGE LOCK --->",
    "MESSAGE UNLOCK ->",   "MESSAGE ERASE -->",   "MESSAGE ERASE ALL",   "MOVE TO MEMO --->",
    "SET SCROLL ----->",   "SET TIME ------->",   "SET ALARM ------>",   "SET ALERT ------>",
    "PAGER OFF ------>",   "TONY ONLY ------>",   "SLEEP ---------->",   "SILENT ----------->",
    "PAGER OFF ? ------>", "MESSAGE ERASE ? -->", "MESSAGE ERASE ALL ?", "TIME  SET -------->",
    "ALARM  SET ------->", "SCROLL SET ------->", "AUTO SLEEP SET --->", "ON     OFF SET --->",
    "MESSAGE AREA ----->", "MAIL DROP AREA --->", "SILENT THEN BEEP ->", "ZOOM IN ---------->",
    "ZOOM OUT --------->",
};

}  // namespace tevra
