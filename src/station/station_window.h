#pragma once

// tevra-station's window: a job opened and checked, one lane per board found, the rows not
// passed yet, the history, and the report when the job is done.

#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QString>
#include <QTabWidget>

#include <memory>
#include <optional>
#include <vector>

#include "history/history_recorder.h"
#include "history/history_store.h"
#include "jobs/job_plan.h"
#include "jobs/job_progress.h"
#include "jobs/job_report.h"
#include "station/board_scanner.h"
#include "station/lane.h"
#include "station/lane_panel.h"

class QGridLayout;
class QTimer;

namespace tevra::station {

class HistoryTab;

class StationWindow : public QMainWindow {
    Q_OBJECT

  public:
    struct Options {
        QString program;  // tevra-cli, which runs the lanes and the board search
        HistoryLocation history;
        QString station;
        bool allowReused = false;
        bool parallel = false;  // also look for parallel-port boards
        int scanIntervalMs = 3000;
        int hangMs = 60000;
    };

    explicit StationWindow(Options options, QWidget* parent = nullptr);
    ~StationWindow() override;
    StationWindow(const StationWindow&) = delete;
    StationWindow& operator=(const StationWindow&) = delete;

    // Opens and checks `path`; a job with problems lists them and starts no lane. False then.
    bool openJob(const QString& path);
    // The report (PDF), its CSV beside it, and the labels of the passed pagers.
    bool saveReport(const QString& pdf, QString* why);
    bool saveLabels(const QString& pdf, QString* why);

    const std::vector<std::unique_ptr<LanePanel>>& lanes() const { return panels_; }
    LanePanel* laneOn(const QString& port) const;
    QListWidget* problemList() const { return problems_; }
    QListWidget* pendingList() const { return pending_; }
    QPushButton* keepFailedButton() const { return keepButton_; }
    QPushButton* takeAgainButton() const { return againButton_; }
    // The operator's word on a failed row: kept failed (no lane takes it) or open again.
    bool keepFailed(int row, bool keep, QString* why);
    QLabel* jobLabel() const { return jobLabel_; }
    QLabel* doneLabel() const { return doneLabel_; }
    QLabel* countsLabel() const { return countsLabel_; }
    QTabWidget* tabs() const { return tabs_; }
    HistoryTab* historyTab() const { return history_; }
    const jobs::JobPlan& plan() const { return plan_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // The open job's report as the history has it now; nullopt, and `why`, otherwise.
    std::optional<jobs::JobReport> currentReport(QString* why) const;
    // Whether `files` may be saved: none is a file of the job or of the history, nor two of
    // them one file. False with `why` otherwise.
    bool mayWrite(const QStringList& files, QString* why) const;
    void buildMenus();
    // False when a lane holds a pager and the operator would rather it went on.
    bool mayStopLanes();
    void closeJob();
    void boardFound(const QString& link, const QString& port);
    void refreshRows();
    void giveBack(const QString& jobId, int row, const QString& runner);
    void pressKey(int index);
    void chooseJob();
    void chooseReport();
    void chooseLabels();
    QStringList ownedPorts() const;

    Options options_;
    std::unique_ptr<HistoryStore> store_;
    std::unique_ptr<jobs::JobProgress> progress_;
    jobs::JobPlan plan_;
    QString jobPath_;
    bool jobOpen_ = false;
    std::unique_ptr<BoardScanner> scanner_;
    std::vector<std::unique_ptr<Lane>> laneObjects_;
    std::vector<std::unique_ptr<LanePanel>> panels_;

    QTabWidget* tabs_;
    QLabel* jobLabel_;
    QLabel* countsLabel_;
    QListWidget* problems_;
    QWidget* laneArea_;
    QGridLayout* laneGrid_;
    QLabel* noBoards_;
    QListWidget* pending_;
    QLabel* doneLabel_;
    QPushButton* reportButton_;
    QPushButton* labelsButton_;
    QPushButton* keepButton_;
    QPushButton* againButton_;
    HistoryTab* history_;
    QTimer* rowsTimer_;
    bool historyLost_ = false;  // the last read found the server gone
    int lostTicks_ = 0;
    static constexpr int kLostServerEvery = 10;  // ticks of rowsTimer_
};

}  // namespace tevra::station
