/*
 * Turns a job's plan and the progress rows read from its history into a JobReport, then that
 * report into CSV text. makeJobReport walks the plan's rows in plan order and matches each to its
 * progress row by row number. It counts passed, failed and pending rows, builds a label for each
 * passed row, and derives pagers per hour from the attempt span. reportCsv writes one line per
 * report line and then a summary, passing outside text through csvCell and times through utcTime.
 */
#include "jobs/job_report.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

#include "settings/frequency.h"

namespace tevra::jobs {

QString csvCell(const QString& value, CsvCell kind) {
    QString s = value;
    // Only Text cells get the leading quote: a Text "-5" becomes '-5, while a Number "-5" stays as
    // is. The isEmpty test keeps front() from being called on an empty string.
    if (kind == CsvCell::Text && !s.isEmpty() && QStringLiteral("=+-@").contains(s.front())) {
        s.prepend('\'');
    }
    // A function-local static, so the pattern is built once and then reused on every call.
    static const QRegularExpression quoted("[,\"\r\n]");
    if (!s.contains(quoted)) return s;
    // Each quote is doubled and the whole cell is wrapped in quotes: a"b,c becomes "a""b,c".
    return '"' + s.replace("\"", "\"\"") + '"';
}

QString utcTime(std::int64_t ms) {
    // The time is rendered in UTC, so 0 gives 1970-01-01T00:00:00Z whatever the machine's time
    // zone is.
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
        .toString("yyyy-MM-dd'T'HH:mm:ss'Z'");
}

QString frequencyLabel(const PagerTable& table) {
    const std::string text = pagerFrequencyText(table);
    bool ok = false;
    const qlonglong units = QString::fromStdString(text).toLongLong(&ok);
    // Text that is not an integer, and any value of zero or below, yields an empty label. Worked
    // example for the line below: 1520125 units give 1520125 / 10000 = 152 and a remainder of 125,
    // padded to 0125, so the label is "152.0125 MHz".
    if (!ok || units <= 0) return {};
    // The table holds it in units of 100 Hz.
    return QString("%1.%2 MHz").arg(units / 10000).arg(units % 10000, 4, 10, QChar('0'));
}

JobReport makeJobReport(const JobPlan& plan, const std::vector<JobReportRow>& rows,
                        std::optional<std::pair<std::int64_t, std::int64_t>> span) {
    JobReport r;
    r.name = QString::fromStdString(plan.settings.name);
    r.customer = QString::fromStdString(plan.settings.customer);
    r.jobId = plan.id;
    r.jobFile = QString::fromStdString(plan.settings.file.string());
    for (const JobRow& row : plan.rows) {
        JobReportLine line;
        line.row = row.number;
        line.capcodes = QString::fromStdString(JobPlan::capcodeText(row, " "));
        // A plan row with no matching progress row (the job never ran) keeps the defaults:
        // Pending, zero attempts and no time.
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [&](const JobReportRow& p) { return p.row == row.number; });
        if (it != rows.end()) {
            line.result = it->state;
            line.attempts = it->attempts;
            // Time, station, board and message come only from the row's event; without an event
            // they stay empty.
            if (it->event) {
                line.atMs = it->event->atMs;
                line.station = it->event->station;
                line.board = it->event->linkKind + ' ' + it->event->port;
                // Line breaks become "; " so that a board message with several lines reads as one.
                line.message = QString(it->event->message).replace('\n', "; ");
            }
        }
        // Any state other than Passed or Failed counts as pending, so pending + passed + failed
        // always equals the number of plan rows.
        if (line.result == RowState::Passed) {
            ++r.passed;
            JobLabel label;
            label.row = row.number;
            label.capcodes = line.capcodes;
            label.frequency = frequencyLabel(row.table);
            // A passed row with no event time gets 0 on its label.
            label.atMs = line.atMs.value_or(0);
            label.qrText = QString::fromStdString(JobPlan::capcodeText(row, ","));
            r.labels.push_back(std::move(label));
        } else if (line.result == RowState::Failed) {
            ++r.failed;
        } else {
            ++r.pending;
        }
        r.lines.push_back(std::move(line));
    }
    if (span) {
        r.startMs = span->first;
        r.endMs = span->second;
    }
    // Both times must be known and the span must be positive, else pagersPerHour stays 0. Example:
    // 30 passed over 1,800,000 ms gives 30 × 3,600,000 / 1,800,000 = 60.
    if (r.startMs && r.endMs && *r.endMs > *r.startMs) {
        r.pagersPerHour = r.passed * 3600000.0 / static_cast<double>(*r.endMs - *r.startMs);
    }
    return r;
}

std::string reportCsv(const JobReport& report) {
    QString out = "row,capcodes,result,time,station,board,attempts,message\n";
    for (const JobReportLine& l : report.lines) {
        // The row number, attempts and time are written by the program and are not passed through
        // csvCell. The capcodes are a Number cell, so they never get a leading quote.
        out += QStringList{QString::number(l.row),
                           csvCell(l.capcodes, CsvCell::Number),
                           rowStateName(l.result),
                           l.atMs ? utcTime(*l.atMs) : QString(),
                           csvCell(l.station, CsvCell::Text),
                           csvCell(l.board, CsvCell::Text),
                           QString::number(l.attempts),
                           csvCell(l.message, CsvCell::Text)}
                   .join(',') +
               '\n';
    }
    // The leading newline leaves an empty line between the rows and the summary.
    out += "\njob,passed,failed,pending,start,end,pagers_per_hour\n";
    // The rate is written with one decimal, so 60 prints as 60.0. A missing start or end becomes
    // an empty cell.
    out += QStringList{csvCell(report.name, CsvCell::Text),
                       QString::number(report.passed),
                       QString::number(report.failed),
                       QString::number(report.pending),
                       report.startMs ? utcTime(*report.startMs) : QString(),
                       report.endMs ? utcTime(*report.endMs) : QString(),
                       QString::number(report.pagersPerHour, 'f', 1)}
               .join(',') +
           '\n';
    return out.toStdString();
}

}  // namespace tevra::jobs
