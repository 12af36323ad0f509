#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jobs/job_plan.h"
#include "jobs/job_progress.h"

namespace tevra::jobs {

// One pager of a job as a report shows it. Never the password.
struct JobReportLine {
    int row = 0;
    QString capcodes;  // "1234567 2000000"
    RowState result = RowState::Pending;
    std::optional<std::int64_t> atMs;  // of the event that passed it, else of its last attempt
    QString station;
    QString board;    // "usb /dev/ttyUSB0"
    QString message;  // the board's message of that event
    int attempts = 0;
};

// A small label for a passed pager.
struct JobLabel {
    int row = 0;
    QString capcodes;   // "1234567 2000000"
    QString frequency;  // "152.0125 MHz", empty when the table holds none
    std::int64_t atMs = 0;
    QString qrText;  // what the label's QR code holds: the capcodes, comma-separated
};

struct JobReport {
    QString name;
    QString customer;
    QString jobId;
    QString jobFile;
    std::vector<JobReportLine> lines;
    std::vector<JobLabel> labels;  // one per passed row, in row order
    int passed = 0;
    int failed = 0;
    int pending = 0;                      // never tried, or taken by a run that has not finished it
    std::optional<std::int64_t> startMs;  // the first attempt
    std::optional<std::int64_t> endMs;    // the end of the last attempt
    // Passed pagers per hour between start and end; 0 when there is no such time.
    double pagersPerHour = 0;
};

// The report of `plan` with its progress `rows` (empty when it never ran) and the time from
// its first attempt to the end of its last.
JobReport makeJobReport(const JobPlan& plan, const std::vector<JobReportRow>& rows,
                        std::optional<std::pair<std::int64_t, std::int64_t>> span);

// "152.0125 MHz" for the frequency the table holds; empty for none.
QString frequencyLabel(const PagerTable& table);

// ISO 8601 in UTC with seconds, "2026-12-14T02:36:32Z".
QString utcTime(std::int64_t ms);

// How a CSV file for people holds a cell: Text is a value from outside (a station, a job's
// name, a message), Number one the program wrote itself (a count, a capcode, a time).
enum class CsvCell : std::uint8_t { Text, Number };

// `value` as a CSV cell: quoted as CSV quotes (a comma, a quote, a line break); a Text that
// begins with =, +, - or @ gets a single quote in front, so that a spreadsheet shows it rather
// than running it as a formula.
QString csvCell(const QString& value, CsvCell kind);

// The report as CSV: a header line, one line per row, then an empty line and the summary
// (a header line and one line of figures).
std::string reportCsv(const JobReport& report);

}  // namespace tevra::jobs
