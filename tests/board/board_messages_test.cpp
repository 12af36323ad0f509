/*
 * Pins each message constant to its exact text, so a change to spacing, case, punctuation or
 * trailing dots in any of them fails here.
 */
#include <gtest/gtest.h>

#include "board/board_messages.h"

namespace tevra {
namespace {

TEST(BoardMessages, TextsAreExact) {
    const struct {
        std::string_view constant;
        const char* literal;
    } cases[] = {
        {kMsgWriteError, "Write error!"},
        {kMsgReadError, "Read error!"},
        {kMsgReadTimeOut, "Read Time Out!"},
        {kMsgReadSuccess, "Read success!"},
        {kMsgVerifyError, "Verify Error!"},
        {kMsgVerifySuccess, "Verify Success!"},
        {kMsgProgrammerInitialError, "Programmer Initial Error !"},
        {kMsgBoardNotResponding, "The Programmed Board is not responding!"},
        {kMsgLptBoardNotResponding, "The Board is not responding!"},
        {kLineBoardConnect, "  The Programmed Board Connect !"},
        {kLineBoardDisconnect, "  The Programmed Board Disconnect !"},
        {kLabelWriting, "Writing Now......."},
        {kLabelReading, "Reading Now......."},
        {kLabelVerifying, "Verifying Now....."},
    };
    // Comparing a string_view with a C string compares the characters, so the lengths must match
    // too.
    for (const auto& c : cases) EXPECT_EQ(c.constant, c.literal);
}

}  // namespace
}  // namespace tevra
