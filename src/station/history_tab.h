#pragma once

// The station's History tab: events found by capcode, job, date or result, and an event's
// fields with its changes against the same pager's previous event.

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "history/history_recorder.h"

namespace tevra::station {

class HistoryTab : public QWidget {
    Q_OBJECT

  public:
    explicit HistoryTab(HistoryLocation history, QWidget* parent = nullptr);

    // The job the "this job" choice means.
    void setJob(const QString& id, const QString& name);
    // Runs the search the fields describe; false with the reason shown when it cannot.
    bool search();
    // Shows event `id` and its changes.
    void showDetails(std::int64_t id);

    QLineEdit* capcodeField() const { return capcode_; }
    QComboBox* jobChoice() const { return job_; }
    QCheckBox* sinceCheck() const { return useSince_; }
    QDateEdit* sinceField() const { return since_; }
    QCheckBox* untilCheck() const { return useUntil_; }
    QDateEdit* untilField() const { return until_; }
    QComboBox* resultChoice() const { return result_; }
    QPushButton* searchButton() const { return searchButton_; }
    QTableWidget* results() const { return results_; }
    QPlainTextEdit* details() const { return details_; }

  private:
    HistoryLocation history_;
    QString jobId_;
    std::vector<std::int64_t> shown_;
    QLineEdit* capcode_;
    QComboBox* job_;
    QCheckBox* useSince_;
    QDateEdit* since_;
    QCheckBox* useUntil_;
    QDateEdit* until_;
    QComboBox* result_;
    QPushButton* searchButton_;
    QTableWidget* results_;
    QPlainTextEdit* details_;
};

}  // namespace tevra::station
