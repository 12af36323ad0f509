#include "transfer/form2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "board/latin1.h"
#include "transfer/fixed_dialog.h"
#include "transfer/progress_bar.h"
#include "transfer/transfer_texts.h"
#include "transfer/twips.h"

namespace tevra {

namespace {

// While the last boxes of a transfer are shown. Input the technician gives while the program
// is busy waits in a queue, and the key or click that closes the last box may have more behind
// it: a click into the main window, keys typed there. They are handed out before the window
// that showed the box goes on, so the moment the last box closes, the transfer window closes
// too (it would block the main window: the click would be dropped), and keys the box was sent
// but can no longer take go to the main window, where the focus is now.
class HandOverWithLastBox : public QObject {
  public:
    HandOverWithLastBox(QDialog& window, std::size_t boxes) : window_(window), left_(boxes) {
        if (left_ > 0) qApp->installEventFilter(this);
    }
    ~HandOverWithLastBox() override { qApp->removeEventFilter(this); }
    HandOverWithLastBox(const HandOverWithLastBox&) = delete;
    HandOverWithLastBox& operator=(const HandOverWithLastBox&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        const QEvent::Type t = event->type();
        // A box's own hide; a window manager minimizing one is no answer to it.
        if (t == QEvent::Hide && !event->spontaneous() && left_ > 0 && w != &window_ &&
            w->isWindow() && w->isModal() && qobject_cast<QDialog*>(w) && --left_ == 0) {
            lastBox_ = w;
            window_.hide();
        }
        if ((t == QEvent::KeyPress || t == QEvent::KeyRelease) && lastBox_ &&
            w->window() == lastBox_ && !lastBox_->isVisible()) {
            QWidget* main = window_.parentWidget() ? window_.parentWidget()->window() : nullptr;
            if (!main) return false;
            QWidget* to = main->focusWidget() ? main->focusWidget() : main;
            QCoreApplication::sendEvent(to, event);
            return true;
        }
        return false;
    }

  private:
    QDialog& window_;
    std::size_t left_;
    QPointer<QWidget> lastBox_;
};

}  // namespace

Form2::Form2(BoardLink& link, MessageBoxes& boxes, TransferHost& host, TransferOpCode transferOp,
             bool autoIncrement, QWidget* parent)
    : QDialog(parent),
      link_(link),
      boxes_(boxes),
      host_(host),
      transferOp_(transferOp),
      autoIncrement_(autoIncrement) {
    setObjectName("Form2");
    setWindowTitle(fromLatin1(kTransferCaption));
    makeFixedDialog(*this);
    setModal(true);
    setFixedSize(twipsToPixelRect(0, 0, 5280, 3360, *this).size());

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    QFont big("Arial");
    big.setPointSizeF(14);
    big.setBold(true);
    Label1->setFont(big);
    Label1->setGeometry(twipsToPixelRect(588, 600, 4080, 600, *this));

    PB1 = new PB(this);
    PB1->setObjectName("PB1");
    PB1->setGeometry(twipsToPixelRect(588, 1692, 4080, 312, *this));
    PB1->setMax(76);
    PB1->setPosition(0);
    PB1->setProgressColor(QColor(128, 0, 128));

    lblAuto1 = new QLabel(fromLatin1(kAutoCapcodePrefix), this);
    lblAuto1->setObjectName("lblAuto1");
    lblAuto1->setGeometry(twipsToPixelRect(588, 2200, 4080, 300, *this));
    lblAuto1->hide();

    cmdWrite = new QPushButton("Write", this);
    cmdWrite->setObjectName("cmdWrite");
    cmdWrite->setGeometry(twipsToPixelRect(1200, 2640, 1200, 400, *this));
    cmdWrite->hide();
    connect(cmdWrite, &QPushButton::clicked, this, [this] { batchWrite(); });

    lblLog = new QLabel(this);
    lblLog->setObjectName("lblLog");
    QFont small = lblLog->font();
    small.setPointSizeF(8);
    lblLog->setFont(small);
    lblLog->setGeometry(twipsToPixelRect(120, 30, 5040, 560, *this));
    lblLog->hide();

    lblHistory = new QLabel(this);
    lblHistory->setObjectName("lblHistory");
    lblHistory->setFont(small);
    lblHistory->setStyleSheet("color: #c00000");
    lblHistory->setGeometry(twipsToPixelRect(120, 3060, 5040, 280, *this));
    lblHistory->hide();

    cmdExit = new QPushButton("Exit", this);
    cmdExit->setObjectName("cmdExit");
    cmdExit->setGeometry(twipsToPixelRect(2880, 2640, 1200, 400, *this));
    cmdExit->hide();
    connect(cmdExit, &QPushButton::clicked, this, [this] { accept(); });
}

Form2::~Form2() = default;

void Form2::setProgressMax(int max) {
    PB1->setMax(max);
}
void Form2::setProgressPosition(int position) {
    PB1->setPosition(position);
}
void Form2::setProgressColour(BarColour colour) {
    PB1->setProgressColor(colour.systemHighlight
                              ? QApplication::palette().color(QPalette::Highlight)
                              : QColor(colour.rgb.r, colour.rgb.g, colour.rgb.b));
}
void Form2::setOperationText(const std::string& text) {
    Label1->setText(fromLatin1(text));
}

void Form2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (parentWidget()) {
        const QRect p = parentWidget()->frameGeometry();
        move(p.center() - rect().center());
    }
    if (!started_) {
        started_ = true;
        // Runs once the window is up and painted, as when it becomes active.
        QTimer::singleShot(0, this, [this] { activated(); });
    }
}

void Form2::closeEvent(QCloseEvent* event) {
    // A transfer in progress finishes first; the close box ends a batch between pagers.
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void Form2::reject() {
    if (!busy_) QDialog::reject();
}

void Form2::busyWhile(const std::function<void()>& work) {
    busy_ = true;
    work();
    busy_ = false;
}

void Form2::tbl_readall(int first, int last) {
    link_.readAll(
        first, last, host_.pagerTable(), [this] { host_.reloadWindow(); }, *this);
}

void Form2::tbl_writeall(const PagerTable& table, int first, int last) {
    link_.writeAll(table, first, last, *this);
}

void Form2::tbl_verify(const PagerTable& table, int first, int last) {
    link_.verify(table, first, last, *this);
}

BatchLog::Result Form2::writeThenVerify() {
    tbl_writeall(host_.pagerTable(), 0, TableBound);
    link_.afterWrite();
    if (link_.transferFailed()) return BatchLog::Result::WriteError;
    tbl_verify(host_.pagerTable(), 0, TableBound);
    return link_.transferFailed() ? BatchLog::Result::VerifyError
                                  : BatchLog::Result::WrittenAndVerified;
}

void Form2::showLog(const QString& firstLine) {
    const QString& path = batchLog_->path();
    lblLog->setText(firstLine + '\n' +
                    QFontMetrics(lblLog->font())
                        .elidedText(path, Qt::ElideMiddle, lblLog->contentsRect().width()));
    lblLog->setToolTip(path);
    lblLog->show();
}

void Form2::logPager(const std::string& capcode, BatchLog::Result result) {
    if (!batchLog_) return;
    // The batch goes on without its record; the window says so until it closes.
    if (const auto failure = batchLog_->append(QDateTime::currentDateTime(), capcode, result)) {
        lblLog->setStyleSheet("color: #c00000");
        showLog(QLatin1String(kLogFailedText) + *failure);
    }
}

void Form2::recorded(TransferRecord::Kind kind, const std::function<void()>& transfer) {
    if (!recorder_) {
        transfer();
        return;
    }
    TransferRecord r;
    r.kind = kind;
    r.startMs = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer took;
    took.start();
    recorder_->holdMessages();
    transfer();
    r.durationMs = took.elapsed();
    r.success = !link_.transferFailed();
    r.messages = recorder_->heldMessages();
    // What was read is also what the pager held before; a write or verify that succeeded
    // leaves the table the window holds.
    if (r.success) r.after = host_.pagerTable();
    if (r.success && kind == TransferRecord::Kind::Read) r.before = r.after;
    if (const auto failure = recorder_->record(r)) {
        const QString reason = QLatin1String(kHistoryFailedText) + *failure;
        lblHistory->setText(
            QFontMetrics(lblHistory->font())
                .elidedText(reason, Qt::ElideRight, lblHistory->contentsRect().width()));
        lblHistory->setToolTip(recorder_->place() + ": " + *failure);
        lblHistory->show();
    }
    // A batch window stays for the next pager.
    const HandOverWithLastBox handOver(
        *this, kind == TransferRecord::Kind::BatchPager ? 0 : recorder_->heldMessages().size());
    recorder_->showHeldMessages();
}

void Form2::activated() {
    if (!link_.readyForTransfer()) {
        accept();
        return;
    }
    switch (transferOp_) {
        case TransferOpCode::Read:
            busyWhile([this] {
                recorded(TransferRecord::Kind::Read, [this] { tbl_readall(0, TableBound); });
            });
            break;
        case TransferOpCode::Write:
            if (host_.modifyModeSelected()) {
                {
                    const HandOverWithLastBox handOver(*this, 1);
                    boxes_.ok(std::string(kMsgModifyModeCannotWrite), MessageIcon::Exclamation);
                }
                accept();  // nothing reached the board
                return;
            }
            lblAuto1->setVisible(autoIncrement_);
            if (autoIncrement_) {
                batch_ = true;
                if (batchLog_) showLog(QLatin1String(kLogPlaceText));
                cmdWrite->show();
                cmdExit->show();
                return;  // the window stays open for the batch
            }
            busyWhile(
                [this] { recorded(TransferRecord::Kind::Write, [this] { writeThenVerify(); }); });
            break;
        case TransferOpCode::Verify:
            busyWhile([this] {
                recorded(TransferRecord::Kind::Verify,
                         [this] { tbl_verify(host_.pagerTable(), 0, TableBound); });
            });
            break;
    }
    link_.transferFinished();
    accept();
}

void Form2::batchWrite() {
    // A click that comes while a board search is trying ports, or once the board was lost,
    // sends nothing.
    if (busy_ || !link_.readyForTransfer() || !host_.commitEntryBeingEdited()) return;
    cmdWrite->setEnabled(false);
    cmdExit->setEnabled(false);
    const std::string capcode = host_.firstCapcodeText();
    lblAuto1->setText(fromLatin1(kAutoCapcodePrefix) + fromLatin1(capcode));
    busyWhile([this, &capcode] {
        recorded(TransferRecord::Kind::BatchPager, [this, &capcode] {
            const BatchLog::Result result = writeThenVerify();
            link_.transferFinished();
            logPager(capcode, result);
        });
        if (!link_.transferFailed() && autoIncrement_) set_capcode(0);
    });
    cmdWrite->setEnabled(true);
    cmdExit->setEnabled(true);
    PB1->setPosition(0);
    Label1->clear();
}

void Form2::set_capcode(int slot) {
    if (slot != 0) return;  // only the first capcode is increased
    if (const auto warning = host_.increaseFirstCapcode()) {
        boxes_.ok(*warning, MessageIcon::Exclamation);
    }
}

}  // namespace tevra
