/*
 * Builds the history search tab: a row of filters above a results table and a read-only details
 * pane, split vertically. search turns the filters into a HistoryQuery, opens the store read-only
 * and fills one row per event. It keeps the event ids in shown_ in row order. Selecting a row
 * looks its id up there, and showDetails reopens the store to print that event and its table
 * changes against the same pager's previous event. Text that comes from the history passes through
 * shown() before it is displayed.
 */
#include "station/history_tab.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTimeZone>
#include <QVBoxLayout>

#include <sstream>

#include "history/history_store.h"
#include "keys/shown_input.h"
#include "keys/table_diff.h"

namespace tevra::station {

namespace {

// The most events one search lists; it is passed to the query as its limit.
constexpr int kShownMax = 500;

// Milliseconds since the epoch as a UTC timestamp; 0 gives 1970-01-01T00:00:00Z.
QString when(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
        .toString("yyyy-MM-dd'T'HH:mm:ss'Z'");
}

// Text from the history with its control characters as \xHH, as tevra-cli lists it: a line
// break or an escape sequence in a station's name must not pass for the tab's own text.
QString shown(const QString& text) {
    return QString::fromStdString(keys::shownInput(text.toStdString(), 0));
}

// The capcodes of the event's slots in slot order, separated by spaces; an event without slots
// gives an empty text.
QString capcodes(const HistoryEvent& e) {
    QStringList out;
    for (const SlotCapcode& c : e.capcodes) out << QString::number(c.capcode);
    return out.join(' ');
}

}  // namespace

HistoryTab::HistoryTab(HistoryLocation history, QWidget* parent)
    : QWidget(parent), history_(std::move(history)) {
    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    capcode_ = new QLineEdit(this);
    capcode_->setPlaceholderText("capcode");
    capcode_->setMaxLength(10);
    job_ = new QComboBox(this);
    // Index 0 is "Any job"; setJob keeps at most one job entry at index 1, which search selects by
    // index.
    job_->addItem("Any job");
    result_ = new QComboBox(this);
    // The order matters: search reads index 1 as passed only and index 2 as failed only.
    result_->addItems({"Any result", "Passed", "Failed"});
    useSince_ = new QCheckBox("From", this);
    since_ = new QDateEdit(QDate::currentDate(), this);
    since_->setCalendarPopup(true);
    useUntil_ = new QCheckBox("To", this);
    until_ = new QDateEdit(QDate::currentDate(), this);
    until_->setCalendarPopup(true);
    searchButton_ = new QPushButton("Search", this);
    filters->addWidget(new QLabel("Capcode", this));
    filters->addWidget(capcode_);
    filters->addWidget(job_);
    filters->addWidget(useSince_);
    filters->addWidget(since_);
    filters->addWidget(useUntil_);
    filters->addWidget(until_);
    filters->addWidget(result_);
    filters->addWidget(searchButton_);
    layout->addLayout(filters);

    auto* split = new QSplitter(Qt::Vertical, this);
    // Seven columns, one for each of the seven cells search builds per event.
    results_ = new QTableWidget(0, 7, split);
    results_->setHorizontalHeaderLabels(
        {"Event", "Time (UTC)", "Operation", "Station", "Board", "Result", "Capcodes"});
    results_->setSelectionBehavior(QAbstractItemView::SelectRows);
    results_->setSelectionMode(QAbstractItemView::SingleSelection);
    results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results_->horizontalHeader()->setStretchLastSection(true);
    results_->verticalHeader()->setVisible(false);
    details_ = new QPlainTextEdit(split);
    details_->setReadOnly(true);
    details_->setFont(QFont("monospace"));
    split->addWidget(results_);
    split->addWidget(details_);
    layout->addWidget(split, 1);

    connect(searchButton_, &QPushButton::clicked, this, [this] { search(); });
    connect(capcode_, &QLineEdit::returnPressed, this, [this] { search(); });
    // The row indexes shown_, which search fills in table-row order; a row outside it, such as -1
    // after clearing, shows nothing.
    connect(results_, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0 && row < static_cast<int>(shown_.size()))
            showDetails(shown_[static_cast<std::size_t>(row)]);
    });
}

// Earlier job entries are dropped, so the list holds "Any job" plus this one job.
void HistoryTab::setJob(const QString& id, const QString& name) {
    jobId_ = id;
    while (job_->count() > 1) job_->removeItem(1);
    job_->addItem("Job " + name);
}

bool HistoryTab::search() {
    // Clearing first means that a refused or failed search leaves an empty table with only the
    // reason in the details.
    results_->setRowCount(0);
    shown_.clear();
    details_->clear();
    HistoryQuery q;
    const QString text = capcode_->text().trimmed();
    if (!text.isEmpty()) {
        bool ok = false;
        // Text that is not a number, or is negative, is refused before the store is touched; "12a"
        // and "-5" both stop here.
        const qlonglong n = text.toLongLong(&ok);
        if (!ok || n < 0) {
            details_->setPlainText("A capcode is a number: " + text);
            return false;
        }
        q.capcode = n;
    }
    if (job_->currentIndex() == 1 && !jobId_.isEmpty()) q.jobId = jobId_;
    if (useSince_->isChecked()) {
        // The From bound is midnight UTC at the start of the chosen day.
        q.sinceMs = QDateTime(since_->date(), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    }
    if (useUntil_->isChecked()) {
        // The To bound is midnight UTC at the start of the following day, so events during the
        // chosen day fall before it.
        q.untilMs =
            QDateTime(until_->date().addDays(1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    }
    q.passedOnly = result_->currentIndex() == 1;
    q.failedOnly = result_->currentIndex() == 2;
    q.limit = kShownMax;
    // A history that is off, or a file history whose file doesn't exist yet, is reported without
    // opening the store.
    if (history_.off || (!history_.isServer() && !QFileInfo::exists(history_.path))) {
        details_->setPlainText("There is no history yet.");
        return false;
    }
    QString why;
    auto store = HistoryStore::open(history_, &why, HistoryStore::Open::ReadOnly);
    // A failed open and a failed query both end in nullopt, with the reason in why.
    const auto events = store ? store->query(q, &why) : std::nullopt;
    if (!events) {
        details_->setPlainText("Cannot read the history: " + why);
        return false;
    }
    results_->setRowCount(static_cast<int>(events->size()));
    int r = 0;
    for (const HistoryEvent& e : *events) {
        // Cells are in header order; station and board come from the history, so they go through
        // shown().
        const QStringList cells{
            QString::number(e.id),
            when(e.atMs),
            QString::fromLatin1(operationName(e.operation).data(),
                                static_cast<qsizetype>(operationName(e.operation).size())),
            shown(e.station),
            shown(e.linkKind + " " + e.port),
            e.success ? "passed" : "failed",
            capcodes(e)};
        for (int c = 0; c < cells.size(); ++c) {
            results_->setItem(r, c, new QTableWidgetItem(cells[c]));
        }
        // Ids are pushed in the same order as the rows, which lets currentCellChanged map a row to
        // its event.
        shown_.push_back(e.id);
        ++r;
    }
    results_->resizeColumnsToContents();
    if (events->empty()) details_->setPlainText("No event matches.");
    return true;
}

// The store is opened again for each selection; nothing from the search is reused except the id.
void HistoryTab::showDetails(std::int64_t id) {
    QString why;
    auto store = HistoryStore::open(history_, &why, HistoryStore::Open::ReadOnly);
    const auto e = store ? store->event(id, &why) : std::nullopt;
    if (!e) {
        details_->setPlainText("Cannot read event " + QString::number(id) + ": " + why);
        return;
    }
    QString text;
    text += QString("Event %1, %2, %3 ms\n").arg(e->id).arg(when(e->atMs)).arg(e->durationMs);
    text +=
        QString("Operation: %1, %2\n")
            .arg(QString::fromLatin1(operationName(e->operation).data(),
                                     static_cast<qsizetype>(operationName(e->operation).size())),
                 e->success ? "passed" : "failed");
    text += QString("Station: %1, operator %2, program %3\n")
                .arg(shown(e->station), shown(e->operatorName), shown(e->program));
    text += QString("Board: %1\n").arg(shown(e->linkKind + ' ' + e->port));
    text += "Capcodes: " + capcodes(*e) + "\n";
    if (!e->message.isEmpty()) {
        // Line breaks in the message become "; " before escaping, so the message stays on one
        // readable line.
        text += "Message: " + shown(QString(e->message).replace('\n', "; ")) + "\n";
    }
    text += "\n";
    if (!e->after) {
        text += "No table after this event.\n";
    } else {
        const auto previous = store->previousOfSamePager(*e, &why);
        // No previous event with an empty why means the pager has no earlier event; a non-empty
        // why is a read error.
        if (!previous) {
            text += why.isEmpty() ? QString("The pager's first event in the history.\n")
                                  : "Cannot read the previous event: " + why + "\n";
        } else if (!previous->after) {
            text += QString("Event %1 before it left no table.\n").arg(previous->id);
        } else {
            std::ostringstream changes;
            const auto diff = keys::tableDifferences(*previous->after, *e->after);
            keys::writeDifferences(changes, diff, false);
            text += QString("Changes against event %1 (%2):\n")
                        .arg(previous->id)
                        .arg(when(previous->atMs));
            // An empty difference list prints "none" instead of the writer's output.
            text += diff.empty() ? QString("none\n") : QString::fromStdString(changes.str());
        }
    }
    details_->setPlainText(text);
}

}  // namespace tevra::station
