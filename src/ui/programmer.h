#pragma once

#include <QPointer>

#include <memory>

#include "board/bit_timer.h"
#include "board/board_link.h"
#include "board/board_timings.h"
#include "board/clock.h"
#include "board/iotm_api.h"
#include "board/message_boxes.h"
#include "board/parallel_port_io.h"
#include "board/port_kind.h"
#include "board/presence_timer.h"
#include "board/serial_ports.h"
#include "transfer/form2.h"
#include "ui/form1.h"
#include "ui/window_history.h"

namespace tevra {

// The programmer as one piece: the main window, the board module with the link of the build's
// PortKind, and the transfer window, wired together over the given serial ports (and parallel
// port), clock and message boxes.
class Programmer {
  public:
    // With the machine's parallel ports and bit delay. `timings` are the USB board's waits and
    // Timer1's interval.
    Programmer(PortKind portKind, SerialPorts& ports, Clock& clock, MessageBoxes& boxes,
               const BoardTimings& timings = {});
    Programmer(PortKind portKind, SerialPorts& ports, ParallelPortIo& parallel, BitTimer& bitTimer,
               Clock& clock, MessageBoxes& boxes, const BoardTimings& timings = {});
    ~Programmer();

    // Window load (start-up sequence with the board search, which the program itself runs
    // once the window has first been painted).
    void load(StartupSearch search = StartupSearch::InLoad);

    Form1& form() { return *form_; }
    IOTmAPI& api() { return *api_; }
    BoardLink& link() { return *link_; }
    // Where batch writing records each pager (batch-log.csv in the user's data folder).
    BatchLog& batchLog() { return batchLog_; }
    // Where every transfer is recorded (TEVRA_HISTORY, else the user's history file).
    HistoryRecorder& history() { return history_->recorder(); }
    // The transfer window while one is open.
    Form2* transferWindow() const { return transfer_; }

  private:
    class Timer1 : public PresenceTimer {
      public:
        explicit Timer1(QTimer& t) : timer_(t) {}
        void setEnabled(bool enabled) override;

      private:
        QTimer& timer_;
    };

    void wire();
    void openTransferWindow(TransferOpCode op);

    MessageBoxes& boxes_;
    std::unique_ptr<WindowHistory> history_;
    std::unique_ptr<Form1> form_;
    std::unique_ptr<Timer1> timer1_;
    std::unique_ptr<IOTmAPI> api_;
    std::unique_ptr<BoardLink> link_;
    QPointer<Form2> transfer_;
    BatchLog batchLog_{BatchLog::defaultPath()};
};

}  // namespace tevra
