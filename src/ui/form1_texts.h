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

// The File menu.
inline constexpr std::string_view kTableFileFilter = "Table files (*.tbl)";
inline constexpr std::string_view kFileMissingMessage = "This file is not exit!";
inline constexpr std::string_view kOverwriteQuestion =
    "This file is arealy exist ! \r\nAre you sure overwrite this file?";
// Our own: a table file that could not be read or written, then the name and the reason.
inline constexpr std::string_view kOpenFailedMessage = "The table file was not opened.";
inline constexpr std::string_view kSaveFailedMessage = "The table file was not saved.";

}  // namespace tevra
