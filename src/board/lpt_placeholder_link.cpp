/*
 * Refuses every parallel-port transfer. Each operation marks the transfer failed and shows its
 * read or write error.
 */
#include "board/lpt_placeholder_link.h"

#include <string>

#include "board/board_messages.h"

namespace tevra {

void LptPlaceholderLink::fail(std::string_view message) {
    // The flag is set before the box opens, so it already reads true while the technician sees the
    // message.
    api_.TransferFailed = true;
    api_.messageBoxes().ok(std::string(message));
}

void LptPlaceholderLink::readAll(int, int, PagerTable&, const std::function<void()>&,
                                 TransferView&) {
    fail(kMsgReadError);
}

void LptPlaceholderLink::writeAll(const PagerTable&, int, int, TransferView&) {
    fail(kMsgWriteError);
}

void LptPlaceholderLink::verify(const PagerTable&, int, int, TransferView&) {
    fail(kMsgReadError);
}

}  // namespace tevra
