/*
 * Builds the station's main window: a Lanes tab with the open job, its row counts, the unpassed
 * rows and one LanePanel per board, and a History tab. Opening a job loads its plan, row store and
 * progress; a BoardScanner then reports boards, and each new port gets a Lane and panel, with F1
 * to F8 bound to the first eight. Lanes report finished rows, a returned server and abandoned rows
 * back here, and refreshRows rereads the job's row states from the history on each of these and on
 * a timer. closeJob has to run before another job opens or the window goes, because it stops the
 * scanner and every worker. Reports and labels are built from the progress and refused when their
 * path is one of the job's or the history's files.
 */
#include "station/station_window.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <span>
#include <vector>

#include "files/safe_file.h"
#include "jobs/job_report.h"
#include "jobs/job_runner.h"
#include "report/report_files.h"
#include "station/history_tab.h"

namespace tevra::station {

namespace {

// Lanes past the eighth get a panel but no function key.
constexpr int kKeyedLanes = 8;
// Panels fill the grid row by row: lane index 5 lands in row 1, column 1.
constexpr int kLanesAcross = 4;

QString plain(const std::string& s) {
    return QString::fromStdString(s);
}

bool save(const jobs::JobReport& report, report::ReportFile kind, const QString& path,
          QString* why) {
    const auto error = report::writeReportFile(report, kind, path.toStdString());
    if (!error) return true;
    *why = error->made ? QString("cannot write %1: %2").arg(path, error->reason) : error->reason;
    return false;
}

}  // namespace

StationWindow::StationWindow(Options options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
    setWindowTitle("Tevra Station");
    tabs_ = new QTabWidget(this);
    setCentralWidget(tabs_);

    auto* lanesPage = new QWidget(tabs_);
    auto* page = new QVBoxLayout(lanesPage);
    jobLabel_ = new QLabel("No job open: File > Open Job", lanesPage);
    jobLabel_->setTextFormat(Qt::PlainText);
    QFont title = jobLabel_->font();
    title.setPointSize(title.pointSize() + 3);
    title.setBold(true);
    jobLabel_->setFont(title);
    countsLabel_ = new QLabel(lanesPage);
    countsLabel_->setTextFormat(Qt::PlainText);
    problems_ = new QListWidget(lanesPage);
    // Hidden until a refusal lists problems in it.
    problems_->setVisible(false);
    problems_->setStyleSheet("QListWidget { color: #c62828; }");
    page->addWidget(jobLabel_);
    page->addWidget(countsLabel_);
    page->addWidget(problems_);

    laneArea_ = new QWidget(lanesPage);
    laneGrid_ = new QGridLayout(laneArea_);
    noBoards_ = new QLabel("No board found yet: plug in a programming board.", laneArea_);
    noBoards_->setVisible(false);
    laneGrid_->addWidget(noBoards_, 0, 0);
    auto* scroll = new QScrollArea(lanesPage);
    scroll->setWidget(laneArea_);
    scroll->setWidgetResizable(true);
    // The lane area gets a stretch of 3 against 1 for the list of pending rows.
    page->addWidget(scroll, 3);

    auto* doneRow = new QHBoxLayout;
    doneLabel_ = new QLabel(lanesPage);
    doneLabel_->setTextFormat(Qt::PlainText);
    reportButton_ = new QPushButton("Save Report...", lanesPage);
    labelsButton_ = new QPushButton("Save Labels...", lanesPage);
    reportButton_->setEnabled(false);
    labelsButton_->setEnabled(false);
    doneRow->addWidget(doneLabel_, 1);
    doneRow->addWidget(reportButton_);
    doneRow->addWidget(labelsButton_);
    page->addLayout(doneRow);
    connect(reportButton_, &QPushButton::clicked, this, &StationWindow::chooseReport);
    connect(labelsButton_, &QPushButton::clicked, this, &StationWindow::chooseLabels);

    auto* pendingRow = new QHBoxLayout;
    pendingRow->addWidget(new QLabel("Rows not passed yet", lanesPage), 1);
    keepButton_ = new QPushButton("Keep Failed", lanesPage);
    keepButton_->setToolTip("No lane takes the selected failed row until it is taken again");
    againButton_ = new QPushButton("Take Again", lanesPage);
    againButton_->setToolTip("The selected kept row goes back to the open rows");
    keepButton_->setEnabled(false);
    againButton_->setEnabled(false);
    for (QPushButton* b : {keepButton_, againButton_}) {
        b->setFocusPolicy(Qt::NoFocus);
        pendingRow->addWidget(b);
    }
    page->addLayout(pendingRow);
    pending_ = new QListWidget(lanesPage);
    page->addWidget(pending_, 1);
    // Reads the row number and the failed and kept flags that refreshRows stores in the item's
    // user roles; false when nothing is selected.
    auto selectedRow = [this](int* row, bool* failed, bool* kept) {
        const QListWidgetItem* item = pending_->currentItem();
        if (item == nullptr) return false;
        *row = item->data(Qt::UserRole).toInt();
        *failed = item->data(Qt::UserRole + 1).toBool();
        *kept = item->data(Qt::UserRole + 2).toBool();
        return true;
    };
    connect(pending_, &QListWidget::currentItemChanged, this, [this, selectedRow] {
        int row = 0;
        bool failed = false;
        bool kept = false;
        const bool any = selectedRow(&row, &failed, &kept);
        // Keep Failed applies only to a failed row not yet kept; Take Again only to a kept one.
        keepButton_->setEnabled(any && failed && !kept);
        againButton_->setEnabled(any && kept);
    });
    for (QPushButton* b : {keepButton_, againButton_}) {
        connect(b, &QPushButton::clicked, this, [this, b, selectedRow] {
            int row = 0;
            bool failed = false;
            bool kept = false;
            QString why;
            // One handler serves both buttons: b == keepButton_ keeps the row, the other button
            // takes it again; a refusal shows in doneLabel_.
            if (selectedRow(&row, &failed, &kept) && !keepFailed(row, b == keepButton_, &why))
                doneLabel_->setText(why);
        });
    }
    tabs_->addTab(lanesPage, "Lanes");

    history_ = new HistoryTab(options_.history, tabs_);
    tabs_->addTab(history_, "History");

    buildMenus();
    for (int i = 0; i < kKeyedLanes; ++i) {
        // Qt's function key codes are consecutive, so i from 0 to 7 gives F1 to F8.
        auto* key = new QShortcut(QKeySequence(Qt::Key_F1 + i), this);
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, [this, i] { pressKey(i); });
    }
    // Other stations write rows of the same job: the list is read again now and then.
    rowsTimer_ = new QTimer(this);
    connect(rowsTimer_, &QTimer::timeout, this, [this] {
        // A lost server is asked less often: a connection attempt to it can hold the window.
        if (historyLost_ && ++lostTicks_ % kLostServerEvery != 0) return;
        refreshRows();
    });
    resize(1100, 720);
}

StationWindow::~StationWindow() {
    // Stops the scanner and all workers before the window's widgets go.
    closeJob();
}

void StationWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu("&File");
    QAction* open = file->addAction("&Open Job...");
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, &StationWindow::chooseJob);
    QAction* report = file->addAction("Save &Report...");
    connect(report, &QAction::triggered, this, &StationWindow::chooseReport);
    QAction* labels = file->addAction("Save &Labels...");
    connect(labels, &QAction::triggered, this, &StationWindow::chooseLabels);
    file->addSeparator();
    QAction* quit = file->addAction("&Quit");
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
}

bool StationWindow::mayStopLanes() {
    // The question is asked only when some lane holds a row that has no result yet.
    const bool writing = std::any_of(laneObjects_.begin(), laneObjects_.end(),
                                     [](const auto& lane) { return lane->holdsRow(); });
    return !writing ||
           QMessageBox::question(
               this, "Tevra Station",
               "A lane is writing a pager. Stop it anyway? Its row is written again later.") ==
               QMessageBox::Yes;
}

void StationWindow::closeEvent(QCloseEvent* event) {
    if (!mayStopLanes()) {
        event->ignore();
        return;
    }
    closeJob();
    event->accept();
}

void StationWindow::closeJob() {
    rowsTimer_->stop();
    if (scanner_) scanner_->stop();
    scanner_.reset();
    for (const auto& lane : laneObjects_) lane->stop();
    // Panels hold references to their lanes, so they are destroyed before the lanes. Each lane's
    // destructor kills a worker that has not ended yet.
    panels_.clear();
    laneObjects_.clear();
    jobOpen_ = false;
}

bool StationWindow::openJob(const QString& path) {
    // Any job open before is closed first, even when the new one is then refused.
    closeJob();
    problems_->clear();
    problems_->setVisible(false);
    pending_->clear();
    doneLabel_->clear();
    reportButton_->setEnabled(false);
    labelsButton_->setEnabled(false);
    jobPath_ = QFileInfo(path).absoluteFilePath();
    auto refuse = [this](const QString& why) {
        jobLabel_->setText("Job refused: " + why);
        countsLabel_->clear();
        problems_->setVisible(problems_->count() > 0);
        return false;
    };
    jobs::OpenedJob opened;
    jobs::JobRefusal refusal;
    const bool ok = jobs::openJob(path.toStdString(), jobPath_, options_.history,
                                  options_.allowReused, &opened, &refusal);
    // The plan, store and progress are taken even on a refusal, so plan_.settings.name is at hand
    // to word it.
    plan_ = std::move(opened.plan);
    store_ = std::move(opened.store);
    progress_ = std::move(opened.progress);
    for (const auto& p : refusal.problems) problems_->addItem(plain(p.line()));
    const QString name = plain(plan_.settings.name);
    using Step = jobs::JobRefusal::Step;
    // A successful open is treated as Step::None and falls through to showing the job.
    switch (ok ? Step::None : refusal.step) {
        case Step::None:
            break;
        case Step::CannotMake:
            return refuse(QFileInfo(path).fileName() + " cannot be made");
        case Step::Stopped:
        case Step::HistoryOff:
        case Step::NoDataFolder:
            return refuse("a job keeps its progress in the history, which is off");
        case Step::CannotOpenHistory:
            return refuse(QString("cannot open the history %1: %2")
                              .arg(options_.history.shown(), refusal.why));
        case Step::CannotReadHistory:
            return refuse("cannot read the history: " + refusal.why);
        case Step::Problems:
            // One problem reads "1 problem"; three read "3 problems".
            return refuse(QString("%1: %2 %3; no pager is written")
                              .arg(name)
                              .arg(refusal.problems.size())
                              .arg(refusal.problems.size() == 1 ? "problem" : "problems"));
        case Step::CannotRegister:
            return refuse("cannot enter the job in the history: " + refusal.why);
    }
    jobLabel_->setText(QString("%1   (template %2, %3 pagers, job %4): no problem")
                           .arg(name, plain(plan_.settings.templatePath.filename().string()))
                           .arg(plan_.rows.size())
                           .arg(plan_.shortId()));
    jobOpen_ = true;
    history_->setJob(plan_.id, name);
    refreshRows();
    rowsTimer_->start(options_.scanIntervalMs);
    noBoards_->setVisible(true);
    // The scanner asks ownedPorts each time, so it does not touch ports whose worker is alive.
    scanner_ = std::make_unique<BoardScanner>(options_.program, [this] { return ownedPorts(); });
    scanner_->setParallel(options_.parallel);
    connect(scanner_.get(), &BoardScanner::found, this, &StationWindow::boardFound);
    scanner_->start(options_.scanIntervalMs);
    return true;
}

QStringList StationWindow::ownedPorts() const {
    // Ports of lanes whose worker has ended are left out, so the scanner may find their boards
    // again.
    QStringList owned;
    for (const auto& lane : laneObjects_) {
        if (lane->ownsPort()) owned << lane->config().port;
    }
    return owned;
}

LanePanel* StationWindow::laneOn(const QString& port) const {
    // Lanes are matched by port alone, with a linear search over the panels.
    for (const auto& panel : panels_) {
        if (panel->lane().config().port == port) return panel.get();
    }
    return nullptr;
}

void StationWindow::boardFound(const QString& link, const QString& port) {
    if (!jobOpen_) return;
    // A known port never gets a second lane: its old one is restarted only when its worker has
    // ended.
    if (LanePanel* known = laneOn(port)) {
        // The board came back: its lane starts again.
        if (!known->lane().ownsPort()) known->lane().start();
        return;
    }
    Lane::Config c;
    c.program = options_.program;
    c.job = jobPath_;
    c.jobId = plan_.id;
    c.history = options_.history.shown();
    c.station = options_.station;
    c.link = link;
    c.port = port;
    c.allowReused = options_.allowReused;
    c.hangMs = options_.hangMs;
    // The lane has no Qt parent; laneObjects_ owns it and closeJob frees it.
    auto lane = std::make_unique<Lane>(c);
    connect(lane.get(), &Lane::rowDone, this, [this] { refreshRows(); });
    // The lane's spooled pagers reached the server: the rows the window shows are stale.
    connect(lane.get(), &Lane::serverBack, this, [this] { refreshRows(); });
    connect(lane.get(), &Lane::abandoned, this, &StationWindow::giveBack);
    // The panel's position among the panels chooses its key: the ninth board found gets none.
    const int index = static_cast<int>(panels_.size());
    const QString key = index < kKeyedLanes ? QString("F%1").arg(index + 1) : QString();
    auto panel = std::make_unique<LanePanel>(*lane, key, laneArea_);
    noBoards_->setVisible(false);
    laneGrid_->addWidget(panel.get(), index / kLanesAcross, index % kLanesAcross);
    panel->show();
    lane->start();
    laneObjects_.push_back(std::move(lane));
    panels_.push_back(std::move(panel));
}

void StationWindow::giveBack(const QString& jobId, int row, const QString& runner) {
    // Row 0 is the abandoned signal's "no row", so nothing is released.
    if (!progress_ || row <= 0) return;
    QString why;
    // The worker died holding the row: it goes back to the open rows.
    if (!progress_->release(jobId.isEmpty() ? plan_.id : jobId, row, runner, &why)) {
        doneLabel_->setText("Cannot give row " + QString::number(row) + " back: " + why);
    }
    refreshRows();
}

void StationWindow::pressKey(int index) {
    // Keys act only while the Lanes tab (index 0) is shown; a key beyond the lanes found is
    // ignored.
    if (tabs_->currentIndex() != 0) return;
    if (index < 0 || index >= static_cast<int>(panels_.size())) return;
    panels_[static_cast<std::size_t>(index)]->lane().take();
}

void StationWindow::refreshRows() {
    if (!progress_ || !jobOpen_) return;
    QString why;
    auto rows = progress_->rows(plan_.id, &why);
    // Only a server store that no longer answers is reconnected, and the rows are read once more
    // after it.
    if (!rows && store_->isServer() && !store_->reachable()) {
        // The server went away, and may be back by now: its old connection never is.
        QString again;
        if (store_->reconnect(&again)) rows = progress_->rows(plan_.id, &why);
    }
    if (!rows) {
        // A server's message runs over several lines; its first says what happened.
        QString reason = why.section('\n', 0, 0).trimmed();
        if (reason.isEmpty() && store_->isServer()) reason = "the history server does not answer";
        countsLabel_->setText("Cannot read the history: " + reason);
        // A local history that fails to read does not slow the timer; only a server store does.
        historyLost_ = store_->isServer();
        return;
    }
    historyLost_ = false;
    int passed = 0;
    int failed = 0;
    int taken = 0;
    struct Item {
        QString text;
        int row;
        bool failed;
        bool kept;
    };
    std::vector<Item> items;
    for (const jobs::JobRowState& r : *rows) {
        if (r.state == jobs::RowState::Passed) {
            ++passed;
            continue;
        }
        if (r.state == jobs::RowState::Taken) {
            ++taken;
            continue;
        }
        // Failed rows are counted before the range check, so a row number outside the plan still
        // counts as failed though it is not listed.
        failed += r.state == jobs::RowState::Failed ? 1 : 0;
        if (r.row < 1 || r.row > static_cast<int>(plan_.rows.size())) continue;
        const bool isFailed = r.state == jobs::RowState::Failed;
        // A row failed twice reads "Pager 3 of 10: <capcodes>   (failed, 2 attempts)", and kept
        // rows add the kept note.
        QString text = QString("Pager %1 of %2: %3")
                           .arg(r.row)
                           .arg(plan_.rows.size())
                           .arg(plain(jobs::JobPlan::capcodeText(
                               plan_.rows[static_cast<std::size_t>(r.row - 1)])));
        if (isFailed) {
            text += QString("   (failed, %1 %2%3)")
                        .arg(r.attempts)
                        .arg(r.attempts == 1 ? "attempt" : "attempts")
                        .arg(r.keptFailed ? "; kept failed: no lane takes it" : "");
        }
        items.push_back({text, r.row, isFailed, r.keptFailed});
    }
    // Rebuilt only when it changed, so that a read every few seconds keeps the operator's
    // place in a long list.
    bool same = pending_->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < pending_->count(); ++i) {
        same = pending_->item(i)->text() == items[static_cast<std::size_t>(i)].text;
    }
    if (!same) {
        // The selection is kept by row number, since the items themselves are replaced.
        const int selected = pending_->currentItem() != nullptr
                                 ? pending_->currentItem()->data(Qt::UserRole).toInt()
                                 : 0;
        pending_->clear();
        for (const Item& i : items) {
            auto* item = new QListWidgetItem(i.text, pending_);
            item->setData(Qt::UserRole, i.row);
            item->setData(Qt::UserRole + 1, i.failed);
            item->setData(Qt::UserRole + 2, i.kept);
        }
        for (int i = 0; i < pending_->count(); ++i) {
            if (pending_->item(i)->data(Qt::UserRole).toInt() == selected)
                pending_->setCurrentRow(i);
        }
    }
    const int total = static_cast<int>(plan_.rows.size());
    // Pending is what is left: 10 rows with 4 passed, 1 failed and 2 taken leave 3 pending.
    countsLabel_->setText(QString("%1 passed, %2 failed, %3 pending, %4 on a lane")
                              .arg(passed)
                              .arg(failed)
                              .arg(total - passed - failed - taken)
                              .arg(taken));
    const bool done = passed == total;
    // A report needs at least one result; labels need at least one passed pager.
    reportButton_->setEnabled(passed + failed > 0);
    labelsButton_->setEnabled(passed > 0);
    if (done)
        doneLabel_->setText("The job is done: every pager passed. Save its report and labels.");
}

bool StationWindow::keepFailed(int row, bool keep, QString* why) {
    if (!progress_ || !jobOpen_) {
        *why = "no job is open";
        return false;
    }
    const bool ok = progress_->keepFailed(plan_.id, row, keep, why);
    // The list is reread even when the change was refused.
    refreshRows();
    return ok;
}

std::optional<jobs::JobReport> StationWindow::currentReport(QString* why) const {
    if (!progress_ || !jobOpen_) {
        *why = "no job is open";
        return std::nullopt;
    }
    return jobs::loadJobReport(plan_, *progress_, why);
}

// Refuses a path that keptFileAt matches among the job's and the history's files; each checked
// path is added too, so two entries of files naming the same file are refused as well.
bool StationWindow::mayWrite(const QStringList& files, QString* why) const {
    std::vector<KeptFile> kept = jobs::jobFiles(plan_.settings);
    for (KeptFile& k : historyFiles(options_.history)) kept.push_back(std::move(k));
    for (const QString& file : files) {
        const std::filesystem::path path = file.toStdString();
        if (const KeptFile* k = keptFileAt(path, kept)) {
            *why = QString("%1 is %2; nothing was saved").arg(file, plain(k->what));
            return false;
        }
        kept.push_back({path, "the report's other file"});
    }
    return true;
}

bool StationWindow::saveReport(const QString& pdf, QString* why) {
    const auto report = currentReport(why);
    if (!report) return false;
    QString csv = pdf;
    // The CSV sits beside the PDF: "run.PDF" gives "run.csv" and "run" gives "run.csv".
    csv = (csv.endsWith(".pdf", Qt::CaseInsensitive) ? csv.chopped(4) : csv) + ".csv";
    // Checks run before anything is written; the CSV is written only after the PDF, and a CSV
    // failure leaves the PDF in place.
    return mayWrite({pdf, csv}, why) && save(*report, report::ReportFile::Pdf, pdf, why) &&
           save(*report, report::ReportFile::Csv, csv, why);
}

bool StationWindow::saveLabels(const QString& pdf, QString* why) {
    const auto report = currentReport(why);
    // The report is loaded before the path is checked, so a report that cannot be loaded is the
    // reason shown.
    return report && mayWrite({pdf}, why) && save(*report, report::ReportFile::Labels, pdf, why);
}

void StationWindow::chooseJob() {
    // Another job stops every lane: a pager half written is asked about first.
    if (!mayStopLanes()) return;
    const QString path =
        QFileDialog::getOpenFileName(this, "Open Job", QString(), "Jobs (*.job);;All files (*)");
    // An empty path means the dialog was cancelled and the open job stays; the lanes were asked
    // about before the dialog.
    if (!path.isEmpty()) openJob(path);
}

void StationWindow::chooseReport() {
    const QString path =
        QFileDialog::getSaveFileName(this, "Save Report", QString(), "PDF files (*.pdf)");
    QString why;
    // Cancelling the dialog saves nothing and warns of nothing; the warning shows only a failed
    // save's reason.
    if (!path.isEmpty() && !saveReport(path, &why))
        QMessageBox::warning(this, "Tevra Station", why);
}

void StationWindow::chooseLabels() {
    const QString path =
        QFileDialog::getSaveFileName(this, "Save Labels", QString(), "PDF files (*.pdf)");
    QString why;
    if (!path.isEmpty() && !saveLabels(path, &why))
        QMessageBox::warning(this, "Tevra Station", why);
}

}  // namespace tevra::station
