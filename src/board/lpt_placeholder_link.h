#pragma once

#include "board/board_link.h"
#include "board/iotm_api.h"

namespace tevra {

// The parallel-port board until its bus driver is in: no search, and every transfer fails
// with its own message, so the technician is never told a pager was programmed.
class LptPlaceholderLink : public BoardLink {
  public:
    explicit LptPlaceholderLink(IOTmAPI& api) : api_(api) {}

    bool DetectBoard() override { return false; }
    bool detectAtStartup() override { return false; }
    void timer1Tick() override {}
    bool readyForTransfer() const override { return true; }

    void readAll(int first, int last, PagerTable& table, const std::function<void()>& reload,
                 TransferView& view) override;
    void writeAll(const PagerTable& table, int first, int last, TransferView& view) override;
    void verify(const PagerTable& table, int first, int last, TransferView& view) override;
    void afterWrite() override {}
    void transferFinished() override {}

    bool transferFailed() const override { return api_.TransferFailed; }

  private:
    void fail(std::string_view message);

    IOTmAPI& api_;
};

}  // namespace tevra
