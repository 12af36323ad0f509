#pragma once

#include <string_view>

namespace tevra {

// What the technician reads about the board, word for word.
inline constexpr std::string_view kMsgWriteError = "Write error!";
inline constexpr std::string_view kMsgReadError = "Read error!";
inline constexpr std::string_view kMsgReadTimeOut = "Read Time Out!";
inline constexpr std::string_view kMsgReadSuccess = "Read success!";
inline constexpr std::string_view kMsgVerifyError = "Verify Error!";
inline constexpr std::string_view kMsgVerifySuccess = "Verify Success!";
inline constexpr std::string_view kMsgProgrammerInitialError = "Programmer Initial Error !";
inline constexpr std::string_view kMsgBoardNotResponding =
    "The Programmed Board is not responding!";
// The parallel-port board's search found no port on which the board answers.
inline constexpr std::string_view kMsgLptBoardNotResponding = "The Board is not responding!";

// The main window's message line.
inline constexpr std::string_view kLineBoardConnect = "  The Programmed Board Connect !";
inline constexpr std::string_view kLineBoardDisconnect = "  The Programmed Board Disconnect !";

// The transfer window's operation text.
inline constexpr std::string_view kLabelWriting = "Writing Now.......";
inline constexpr std::string_view kLabelReading = "Reading Now.......";
inline constexpr std::string_view kLabelVerifying = "Verifying Now.....";

}  // namespace tevra
