#pragma once

#include <QDialog>

#include <functional>

#include "board/board_link.h"
#include "board/message_boxes.h"
#include "board/transfer_view.h"
#include "transfer/batch_log.h"
#include "transfer/transfer_host.h"
#include "transfer/transfer_op.h"
#include "transfer/transfer_recorder.h"

class QLabel;
class QPushButton;

namespace tevra {

class PB;

// The transfer window: runs one Read, Write or Verify when it becomes active, or, for a
// write in batch mode, one write per click on "Write" until "Exit".
class Form2 : public QDialog, public TransferView {
    Q_OBJECT

  public:
    Form2(BoardLink& link, MessageBoxes& boxes, TransferHost& host, TransferOpCode transferOp,
          bool autoIncrement, QWidget* parent = nullptr);
    ~Form2() override;

    // Board operations of the build's link over table bytes first..last.
    void tbl_readall(int first, int last);
    void tbl_writeall(const PagerTable& table, int first, int last);
    void tbl_verify(const PagerTable& table, int first, int last);
    // Increases the capcode of `slot` by one (slot 0: the first capcode of a batch).
    void set_capcode(int slot);
    // Where a batch records each pager; none: no record. Set before the window is shown.
    void setBatchLog(const BatchLog* log) { batchLog_ = log; }
    // Where each transfer is recorded before its outcome is shown; none: no record.
    void setRecorder(TransferRecorder* recorder) { recorder_ = recorder; }

    // The batch log's place above the operation text; how a line that could not be written
    // is shown instead (and stays, as that record is missing).
    static constexpr char kLogPlaceText[] = "Batch log:";
    static constexpr char kLogFailedText[] = "Batch log not written: ";
    // A transfer the history could not record; stays until the window closes.
    static constexpr char kHistoryFailedText[] = "History not written: ";

    bool transferFailed() const { return link_.transferFailed(); }
    bool batchMode() const { return batch_; }
    bool busy() const { return busy_; }

    QLabel* Label1 = nullptr;
    PB* PB1 = nullptr;
    QLabel* lblAuto1 = nullptr;
    QPushButton* cmdWrite = nullptr;
    QPushButton* cmdExit = nullptr;
    QLabel* lblLog = nullptr;
    QLabel* lblHistory = nullptr;

    // TransferView
    void setProgressMax(int max) override;
    void setProgressPosition(int position) override;
    void setProgressColour(BarColour colour) override;
    void setOperationText(const std::string& text) override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void activated();
    void batchWrite();
    // How the pager came out, as the batch log records it.
    BatchLog::Result writeThenVerify();
    void showLog(const QString& firstLine);
    void logPager(const std::string& capcode, BatchLog::Result result);
    void busyWhile(const std::function<void()>& work);
    // Runs one transfer and records it before its message boxes are shown.
    void recorded(TransferRecord::Kind kind, const std::function<void()>& transfer);

    BoardLink& link_;
    MessageBoxes& boxes_;
    TransferHost& host_;
    TransferOpCode transferOp_;
    bool autoIncrement_;
    bool started_ = false;
    bool batch_ = false;
    bool busy_ = false;
    const BatchLog* batchLog_ = nullptr;
    TransferRecorder* recorder_ = nullptr;
};

}  // namespace tevra
