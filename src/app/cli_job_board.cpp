// The board of job run and job lane: a board session behind the row loop's JobBoard.
#include "app/cli_job_board.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/cli_board_args.h"
#include "app/cli_board_session.h"

namespace tevra::cli {

namespace {

using jobs::JobBoard;

// Member order matters here. trace_ is declared before session_, so it is built first and session_
// can be given trace_->get() in the initializer list.
class SessionJobBoard : public JobBoard {
  public:
    SessionJobBoard(const BoardChoice& choice, std::unique_ptr<TraceFile> trace)
        : choice_(choice),
          trace_(std::move(trace)),
          session_(choice.kind, choice.timings, trace_->get(), HistoryLocation::nowhere()) {}

    bool find() override { return session_.findBoard(choice_.port); }
    bool ready() const override { return session_.link->readyForTransfer(); }
    QString port() override { return argFromBytes(session_.link->device()); }
    QString linkKind() const override { return QString::fromStdString(session_.link->kindName()); }

    // While holding is set, the session collects its messages in boxes.held instead of showing
    // them. They come back joined by newlines in o.message, so two messages a and b become "a\nb".
    Outcome writeAndVerify(const PagerTable& table) override {
        BoardSession& s = session_;
        Outcome o;
        o.atMs = QDateTime::currentMSecsSinceEpoch();
        o.linkKind = linkKind();
        o.port = port();
        QElapsedTimer timer;
        timer.start();
        s.boxes.held.clear();
        s.boxes.holding = true;
        // interruptNote is saved here and restored after the transfer, so whatever writeThenVerify
        // leaves there is replaced by the note the caller set.
        const std::string note = s.interruptNote;
        // phase_ starts at Writing on every call and the callback moves it to Verifying, so
        // progress reports can tell the two halves apart.
        phase_ = Phase::Writing;
        o.passed = writeThenVerify(
            s, table,
            "the pager may now hold a partly written table; the next 'job run' writes this row "
            "again",
            "the table was written but not verified; the next 'job run' writes this row again",
            [this] { phase_ = Phase::Verifying; });
        o.durationMs = timer.elapsed();
        for (const std::string& m : s.boxes.held) o.message += (o.message.empty() ? "" : "\n") + m;
        s.boxes.held.clear();
        s.boxes.holding = false;
        s.interruptNote = note;
        return o;
    }

    void setProgress(std::function<void(Phase, int)> progress) override {
        if (!progress) {
            session_.view.onPercent = nullptr;
            return;
        }
        // Each percent from the session is passed on with the phase current at that moment; a null
        // progress detaches the session's callback instead.
        session_.view.onPercent = [this, progress = std::move(progress)](int percent) {
            progress(phase_, percent);
        };
    }
    void setInterruptNote(std::string note) override { session_.interruptNote = std::move(note); }
    int finish(int status) override { return trace_->finish(status); }

  private:
    BoardChoice choice_;
    std::unique_ptr<TraceFile> trace_;
    BoardSession session_;
    Phase phase_ = Phase::Writing;
};

}  // namespace

// A trace that cannot be opened gives null with *status set; otherwise the board takes ownership
// of the trace.
std::unique_ptr<jobs::JobBoard> openJobBoard(const BoardChoice& choice, int* status) {
    auto trace = std::make_unique<TraceFile>(choice.trace);
    if (!trace->open(status)) return nullptr;
    return std::make_unique<SessionJobBoard>(choice, std::move(trace));
}

}  // namespace tevra::cli
