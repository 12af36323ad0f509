/*
 * Builds the programmer's parts in the order each needs the last. The history wraps the message
 * boxes, the main window supplies Timer1's QTimer, the board module takes both, and the link is
 * made over the module. wire then hands the main window callbacks into the module and link.
 * openTransferWindow runs a modal transfer window over the same link, batch log and history.
 */
#include "ui/programmer.h"

namespace tevra {

void Programmer::Timer1::setEnabled(bool enabled) {
    if (enabled) {
        timer_.start();
    } else {
        timer_.stop();
    }
}

Programmer::Programmer(PortKind portKind, SerialPorts& ports, Clock& clock, MessageBoxes& boxes,
                       const BoardTimings& timings)
    : boxes_(boxes),
      history_(std::make_unique<WindowHistory>(boxes)),
      form_(std::make_unique<Form1>(portKind, boxes)) {
    // Adapts the window's QTimer to PresenceTimer; it must exist before the module that takes it.
    timer1_ = std::make_unique<Timer1>(form_->timer1());
    // The module shows its boxes through the history's boxes, so a transfer can hold them back
    // until it is recorded.
    api_ = std::make_unique<IOTmAPI>(ports, clock, history_->boxes(), *form_, *timer1_, timings);
    // Made after api_, which it is built over.
    link_ = makeBoardLink(portKind, *api_);
    wire();
}

Programmer::Programmer(PortKind portKind, SerialPorts& ports, ParallelPortIo& parallel,
                       BitTimer& bitTimer, Clock& clock, MessageBoxes& boxes,
                       const BoardTimings& timings)
    : boxes_(boxes),
      history_(std::make_unique<WindowHistory>(boxes)),
      form_(std::make_unique<Form1>(portKind, boxes)) {
    timer1_ = std::make_unique<Timer1>(form_->timer1());
    api_ = std::make_unique<IOTmAPI>(ports, clock, history_->boxes(), *form_, *timer1_, parallel,
                                     bitTimer, timings);
    link_ = makeBoardLink(portKind, *api_);
    wire();
}

void Programmer::wire() {
    // Each recorded event names the kind and device of this link.
    history_->setLink(link_.get());
    form_->timer1().setInterval(api_->timings().presenceIntervalMs);
    Form1::Hooks hooks;
    hooks.calibrateBitDelay = [this] { api_->CalibrateBitDelay(); };
    hooks.detectBoard = [this] { link_->detectAtStartup(); };
    hooks.timer1Tick = [this] { link_->timer1Tick(); };
    // Not while a transfer window is still winding up: its last box has closed, and keys
    // queued behind that box already reach the main window.
    hooks.transferAllowed = [this] { return link_->readyForTransfer() && !transfer_; };
    hooks.openTransferWindow = [this](TransferOpCode op) { openTransferWindow(op); };
    // The save check compares a chosen file against the history files this recorder uses.
    hooks.keptFiles = [this] { return historyFiles(history_->recorder().location()); };
    form_->setHooks(std::move(hooks));
}

Programmer::~Programmer() = default;

void Programmer::load(StartupSearch search) {
    form_->load(search);
}

void Programmer::openTransferWindow(TransferOpCode op) {
    // Lives on the stack for one exec; its parent is the main window.
    Form2 window(*link_, boxes_, *form_, op, form_->AutoIncrement, form_.get());
    window.setBatchLog(&batchLog_);
    window.setRecorder(history_.get());
    // Set while exec runs, so transferAllowed refuses a second window and transferWindow reports
    // this one; cleared once exec returns.
    transfer_ = &window;
    window.exec();
    transfer_ = nullptr;
}

}  // namespace tevra
