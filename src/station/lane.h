#pragma once

// One lane of the station: a board and the worker process (tevra-cli job lane) that writes
// the job's rows on it. Everything the worker says arrives as lines on its stdout and is read
// as untrusted; a worker that crashes, hangs or talks nonsense ends only its own lane.

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>

#include "jobs/lane_message.h"

namespace tevra::station {

class Lane : public QObject {
    Q_OBJECT

  public:
    enum class State : std::uint8_t {
        Starting,   // the worker checks the job and asks its board
        Waiting,    // ready for a pager: the key takes the next row
        Writing,    // percent
        Verifying,  // percent
        Passed,     // the last row passed (and was recorded); the key takes the next
        Failed,     // the last row failed: message
        NoRows,     // the key found no open row
        Gone,       // the board or the worker is lost: message; takes no rows
        // The history's server is lost: pagers kept in this PC's spool; takes no rows until
        // the server is back, then returns to where it was.
        ServerLost,
    };

    struct Config {
        QString program;  // tevra-cli
        QString job;
        QString history;
        QString station;
        QString link;  // "usb" or "lpt"
        QString port;
        QString jobId;  // the job the station checked; a worker on another is stopped
        bool allowReused = false;
        // A worker silent this long while it works is taken for hung and killed.
        int hangMs = 60000;
    };

    Lane(Config config, QObject* parent = nullptr);
    ~Lane() override;
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    // Starts the worker (again, after Gone).
    void start();
    // The operator's key: the next open row. False when the lane is not ready for a pager.
    bool take();
    // Asks the worker to end; it is killed if it does not within a few seconds.
    void stop();

    bool idle() const {
        return state_ == State::Waiting || state_ == State::Passed || state_ == State::Failed ||
               state_ == State::NoRows;
    }
    // Whether a row is on the lane's board now: taken, and no result yet.
    bool holdsRow() const { return rowOpen_; }
    // Whether the worker is alive: its port is the lane's, not to be probed.
    bool ownsPort() const { return process_.state() != QProcess::NotRunning; }

    const Config& config() const { return config_; }
    State state() const { return state_; }
    int percent() const { return percent_; }
    int row() const { return row_; }
    int rows() const { return rows_; }
    const QString& capcodes() const { return capcodes_; }
    const QString& message() const { return message_; }
    const QString& jobId() const { return jobId_; }
    // Pagers waiting in the spool for the server, as the worker last said.
    int kept() const { return kept_; }
    int passedCount() const { return passed_; }
    int failedCount() const { return failed_; }

  signals:
    void changed();
    // A row's result, recorded in the history already.
    void rowDone(int row, bool passed);
    // The worker ended while it held `row` (0: none) under `runner`: the row is to be given
    // back.
    void abandoned(const QString& jobId, int row, const QString& runner);
    // The history's server answers again and this lane's spooled pagers were sent.
    void serverBack();

  private:
    void readLines();
    void handle(const jobs::LaneMessage& m);
    void finished();
    void checkHung();
    void lose(const QString& why);
    void set(State s);

    Config config_;
    QProcess process_;
    QByteArray pending_;
    QTimer watchdog_;
    QElapsedTimer lastHeard_;
    bool busy_ = false;  // a take is out, or the worker is starting
    int run_ = 0;        // counts the worker's starts
    State state_ = State::Starting;
    int percent_ = 0;
    int row_ = 0;
    int rows_ = 0;
    bool rowOpen_ = false;     // claimed and no result yet
    bool lastFailed_ = false;  // the last row failed and message_ holds the board's message
    QString capcodes_;
    QString message_;
    QString jobId_;
    QString runner_;
    QByteArray errors_;
    int passed_ = 0;
    int failed_ = 0;
    int kept_ = 0;
    State beforeLost_ = State::Waiting;  // what ServerBack returns to
    bool busyBeforeLost_ = false;        // a take was out when the server went
    QString messageBeforeLost_;
};

// The big text of a state, as the lane shows it.
QString stateText(const Lane& lane);

}  // namespace tevra::station
