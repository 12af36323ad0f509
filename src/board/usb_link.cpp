/*
 * Runs the transfer window's USB operations through IOTmAPI. Each one sets up the progress view,
 * moves the range in 128-byte blocks with UsbReadBlocks or UsbWriteBlocks, and records the outcome
 * in TransferFailed. Read data arrives in ReadBuffer, which is then copied into the pager table or
 * compared with it.
 */
#include "board/usb_link.h"

#include <algorithm>
#include <string>

#include "board/board_messages.h"

namespace tevra {

std::vector<std::string> UsbLink::findAll(const std::vector<std::string>& skip) {
    std::vector<std::string> devices;
    // UsbFindAll gives port numbers; each is turned into its device name.
    for (const int n : api_.UsbFindAll(skip)) devices.push_back(api_.serialPorts().deviceName(n));
    return devices;
}

bool UsbLink::readBlocks(int first, int last, TransferView& view) {
    // Bounds the range by TableBound, which UsbReadBlocks does not check.
    if (first < 0 || first > last || last > TableBound) {
        api_.messageBoxes().ok(std::string(kMsgReadError));
        return false;
    }
    return api_.UsbReadBlocks(first, last, kBlockSize, &view);
}

void UsbLink::start(TransferView& view, int max, int first, BarColour colour,
                    std::string_view text) {
    view.setProgressMax(max);
    view.setProgressPosition(first);
    view.setProgressColour(colour);
    view.setOperationText(std::string(text));
    // Lets pending events run so the view shows its new state before the transfer blocks.
    api_.processEvents();
}

void UsbLink::usb_writeall(const PagerTable& table, int first, int last, TransferView& view) {
    start(view, last - 16, first, BarColour::highlight(), kLabelWriting);
    api_.TransferFailed = !api_.UsbWriteBlocks(table.bytes(), first, last, kBlockSize, &view);
}

void UsbLink::usb_readall(int first, int last, PagerTable& table,
                          const std::function<void()>& reload, TransferView& view) {
    start(view, last - 32, first, BarColour::fixed(kPurple), kLabelReading);
    // Cleared first so a failure from an earlier operation does not linger after a good read.
    api_.TransferFailed = false;
    // A failed read must not pass for a good one: callers test the flag.
    if (!readBlocks(first, last, view)) {
        api_.TransferFailed = true;
        return;
    }
    api_.messageBoxes().ok(std::string(kMsgReadSuccess));
    // Only the range that was read; the rest of the table is not the pager's.
    std::copy(api_.ReadBuffer.begin() + first, api_.ReadBuffer.begin() + last + 1,
              table.bytes().begin() + first);
    if (reload) reload();
}

void UsbLink::usb_verify(const PagerTable& table, int first, int last, TransferView& view) {
    start(view, last - 16, first, BarColour::fixed(kPurple), kLabelVerifying);
    // Unlike usb_readall, the flag is not cleared first.
    if (!readBlocks(first, last, view)) {
        api_.TransferFailed = true;
        return;
    }
    for (int a = first; a <= last; ++a) {
        // Stops at the first differing byte with a single error box.
        if (table[static_cast<std::size_t>(a)] != api_.ReadBuffer[static_cast<std::size_t>(a)]) {
            api_.messageBoxes().ok(std::string(kMsgVerifyError));
            api_.TransferFailed = true;
            return;
        }
    }
    api_.messageBoxes().ok(std::string(kMsgVerifySuccess));
}

}  // namespace tevra
