/*
 * Adapts the board-link interface to the parallel-port bus. Each operation builds a fresh
 * LptTransfer over the API's bus and the given view, writing into api_.TransferFailed, which
 * transferFailed() reads.
 */
#include "board/lpt_link.h"

#include "board/lpt_transfer.h"

namespace tevra {

void LptLink::readAll(int first, int last, PagerTable& table, const std::function<void()>& reload,
                      TransferView& view) {
    LptTransfer(api_.lpt(), view, api_.TransferFailed).lpt_readall(first, last, table, reload);
}

void LptLink::writeAll(const PagerTable& table, int first, int last, TransferView& view) {
    LptTransfer(api_.lpt(), view, api_.TransferFailed).lpt_writeall(table, first, last);
}

void LptLink::verify(const PagerTable& table, int first, int last, TransferView& view) {
    LptTransfer(api_.lpt(), view, api_.TransferFailed).lpt_verify(table, first, last);
}

}  // namespace tevra
