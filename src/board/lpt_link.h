#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/board_link.h"
#include "board/iotm_api.h"
#include "board/transfer_view.h"
#include "table/pager_table.h"

namespace tevra {

// The parallel-port programming board: the search of the parallel ports at start-up, and the
// transfer window's operations over the pager EEPROM's bus. Nothing polls: a failed search
// leaves the Pager menu on, and a transfer without a board fails with its own message.
class LptLink : public BoardLink {
  public:
    explicit LptLink(IOTmAPI& api) : api_(api) {}

    bool DetectBoard() override { return api_.LptDetect(); }
    bool detectAtStartup() override { return api_.LptDetect(); }
    bool detectOn(const std::string& device) override { return api_.LptDetectPort(device); }
    std::vector<std::string> findAll(const std::vector<std::string>& skip) override {
        return api_.lpt().LptFindAll(skip);
    }
    const std::vector<PortReport>& lastSearch() const override { return api_.lpt().lastSearch(); }
    std::string device() const override { return api_.lpt().LptDevice; }
    std::string kindName() const override { return "lpt"; }
    void timer1Tick() override {}
    bool readyForTransfer() const override { return true; }

    void readAll(int first, int last, PagerTable& table, const std::function<void()>& reload,
                 TransferView& view) override;
    void writeAll(const PagerTable& table, int first, int last, TransferView& view) override;
    void verify(const PagerTable& table, int first, int last, TransferView& view) override;
    // The bus is left stopped (both lines released) after each write and at the end.
    void afterWrite() override { api_.I2cStop(); }
    void transferFinished() override { api_.I2cStop(); }

    bool transferFailed() const override { return api_.TransferFailed; }

  private:
    IOTmAPI& api_;
};

}  // namespace tevra
