#pragma once

#include "board/board_link.h"
#include "board/message_boxes.h"
#include "history/history_recorder.h"
#include "transfer/held_message_boxes.h"
#include "transfer/transfer_recorder.h"

namespace tevra {

// The window's transfers in the pager history: the board module shows its boxes through
// boxes(), which the transfer window holds back until the transfer is recorded.
class WindowHistory : public TransferRecorder {
  public:
    explicit WindowHistory(MessageBoxes& shown);

    // The link whose kind and device each event names, at the time of its transfer.
    void setLink(const BoardLink* link) { link_ = link; }

    MessageBoxes& boxes() { return held_; }
    HistoryRecorder& recorder() { return recorder_; }

    void holdMessages() override { held_.hold(); }
    std::vector<std::string> heldMessages() const override { return held_.heldTexts(); }
    void showHeldMessages() override { held_.release(); }
    std::optional<QString> record(const TransferRecord& record) override;
    QString place() const override { return recorder_.location().path; }

  private:
    HeldMessageBoxes held_;
    const BoardLink* link_ = nullptr;
    HistoryRecorder recorder_;
};

}  // namespace tevra
