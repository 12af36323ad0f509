#pragma once

#include <functional>

#include "board/message_boxes.h"
#include "board/port_kind.h"
#include "history/history_recorder.h"
#include "transfer/held_message_boxes.h"
#include "transfer/transfer_recorder.h"

namespace tevra {

// The window's transfers in the pager history: the board module shows its boxes through
// boxes(), which the transfer window holds back until the transfer is recorded.
class WindowHistory : public TransferRecorder {
  public:
    // `port` names the board's device at the time of a transfer.
    WindowHistory(MessageBoxes& shown, PortKind kind, std::function<std::string()> port);

    MessageBoxes& boxes() { return held_; }
    HistoryRecorder& recorder() { return recorder_; }

    void holdMessages() override { held_.hold(); }
    std::vector<std::string> heldMessages() const override { return held_.heldTexts(); }
    void showHeldMessages() override { held_.release(); }
    std::optional<QString> record(const TransferRecord& record) override;
    QString place() const override { return recorder_.location().path; }

  private:
    HeldMessageBoxes held_;
    PortKind kind_;
    std::function<std::string()> port_;
    HistoryRecorder recorder_;
};

}  // namespace tevra
