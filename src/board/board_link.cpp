/*
 * Makes the BoardLink for a port kind: a UsbLink or an LptLink over the given api, or null for any
 * other value.
 */
#include "board/board_link.h"

#include "board/lpt_link.h"
#include "board/usb_link.h"

namespace tevra {

std::unique_ptr<BoardLink> makeBoardLink(PortKind kind, IOTmAPI& api) {
    switch (kind) {
        case PortKind::Usb:
            return std::make_unique<UsbLink>(api);
        case PortKind::Lpt:
            return std::make_unique<LptLink>(api);
    }
    return nullptr;
}

}  // namespace tevra
