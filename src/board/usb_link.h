#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/iotm_api.h"
#include "board/transfer_view.h"
#include "table/pager_table.h"

namespace tevra {

// The USB programming board: the serial port search, the presence check, and the transfer
// window's USB operations over a range of the pager table, in blocks of 128 bytes.
class UsbLink : public BoardLink {
  public:
    static constexpr int kBlockSize = 128;

    explicit UsbLink(IOTmAPI& api) : api_(api) {}

    bool DetectBoard() override { return api_.UsbDetect(); }
    bool detectAtStartup() override { return api_.detectAtStartup(); }
    bool detectOn(const std::string& device) override {
        return api_.detectAtStartup(api_.serialPorts().numberOf(device));
    }
    std::vector<std::string> findAll(const std::vector<std::string>& skip) override;
    const std::vector<PortReport>& lastSearch() const override { return api_.usbLastSearch(); }
    std::string device() const override { return api_.serialPorts().deviceName(api_.BoardPort); }
    std::string kindName() const override { return "usb"; }
    void timer1Tick() override { api_.timer1Tick(); }
    // Pager data goes only to a port on which a board answered, never to one a search is
    // trying.
    bool readyForTransfer() const override { return api_.BoardPort >= 0 && !api_.searching(); }

    void readAll(int first, int last, PagerTable& table, const std::function<void()>& reload,
                 TransferView& view) override {
        usb_readall(first, last, table, reload, view);
    }
    void writeAll(const PagerTable& table, int first, int last, TransferView& view) override {
        usb_writeall(table, first, last, view);
    }
    void verify(const PagerTable& table, int first, int last, TransferView& view) override {
        usb_verify(table, first, last, view);
    }
    // The port is closed after every exchange; nothing is left to end.
    void afterWrite() override {}
    void transferFinished() override {}

    bool transferFailed() const override { return api_.TransferFailed; }

    // TransferFailed is set exactly when the write failed.
    void usb_writeall(const PagerTable& table, int first, int last, TransferView& view);
    // On success replaces table[first..last] with the pager's bytes and then runs `reload`.
    // A failed read leaves the table untouched and sets TransferFailed.
    void usb_readall(int first, int last, PagerTable& table, const std::function<void()>& reload,
                     TransferView& view);
    // Sets TransferFailed when the read fails or a byte differs; leaves it as it was when all
    // bytes agree.
    void usb_verify(const PagerTable& table, int first, int last, TransferView& view);

  private:
    bool readBlocks(int first, int last, TransferView& view);
    void start(TransferView& view, int max, int first, BarColour colour, std::string_view text);

    IOTmAPI& api_;
};

}  // namespace tevra
