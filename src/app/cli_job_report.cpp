// tevra-cli job status and job report: a job's progress as its history has it, and the report
// and labels to hand over.
#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/cli_commands.h"
#include "app/cli_job_shared.h"
#include "history/history_store.h"
#include "jobs/job_progress.h"
#include "jobs/job_report.h"
#include "jobs/job_runner.h"
#include "report/report_files.h"

namespace tevra::cli {

using jobs::JobPlan;
using jobs::JobProgress;

// Reads each row's state from the history into `states`, then rebuilds a full per-row table from
// the plan. Any plan row the history does not mention stays Pending with 0 attempts. It prints a
// header, a done/failed/pending line, and one line for each row that has not passed.
int runJobStatus(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(jobDescription(
        "How many rows of JOB passed (done), failed and are pending, and every row not passed "
        "yet."));
    p.addOption(historyOption(HistoryUse::Job));
    p.addPositionalArgument("JOB", "job file");
    QString job;
    int status = 0;
    if (!parseJobCommand(p, args, &job, &status)) return status;
    JobPlan plan;
    if (!loadPlan(job, &plan, &status)) return status;
    const HistoryLocation where = historyOf(p);
    std::vector<jobs::JobRowState> states;
    // The store is opened only when history is on, and either it is a server or the local file
    // already exists. A missing file is not treated as an error: the job then shows every row
    // pending.
    if (!where.off && (where.isServer() || QFileInfo::exists(where.path))) {
        auto store = openStore(where, HistoryStore::Open::ReadOnly, &status);
        if (!store) return status;
        JobProgress progress(*store);
        QString why;
        auto rows = progress.rows(plan.id, &why);
        if (!rows) return fail(QString("cannot read the history: %1").arg(why));
        states = std::move(*rows);
    }
    // Rows are numbered from 1 in the history and stored at index row-1, so row 3 lands in
    // state[2].
    const int total = static_cast<int>(plan.rows.size());
    std::vector<jobs::RowState> state(static_cast<std::size_t>(total), jobs::RowState::Pending);
    std::vector<int> attempts(static_cast<std::size_t>(total), 0);
    for (const auto& s : states) {
        // History entries whose row number falls outside 1..total cannot index the plan and are
        // dropped.
        if (s.row < 1 || s.row > total) continue;
        state[static_cast<std::size_t>(s.row - 1)] = s.state;
        attempts[static_cast<std::size_t>(s.row - 1)] = s.attempts;
    }
    // Pending is not counted directly; it is total minus done minus failed. For example, 10 rows
    // with 6 passed and 1 failed show pending 3.
    int done = 0;
    int failed = 0;
    for (const jobs::RowState s : state) {
        done += s == jobs::RowState::Passed ? 1 : 0;
        failed += s == jobs::RowState::Failed ? 1 : 0;
    }
    std::string text = "job " + shown(QString::fromStdString(plan.settings.name)) + " (" +
                       shown(job) + ", job " + plan.shortId().toStdString() +
                       "): " + std::to_string(total) + " pagers\n";
    text += "done " + std::to_string(done) + ", failed " + std::to_string(failed) + ", pending " +
            std::to_string(total - done - failed) + "\n";
    // Passed rows are skipped, so the listing holds only failed and pending rows, in row order.
    for (int i = 0; i < total; ++i) {
        const jobs::RowState s = state[static_cast<std::size_t>(i)];
        if (s == jobs::RowState::Passed) continue;
        const int n = attempts[static_cast<std::size_t>(i)];
        // The fixed fields take at least 31 characters (6+2+7+2+12+2). snprintf cuts anything past
        // 63 and keeps the terminating zero.
        char line[64];
        std::snprintf(
            line, sizeof line, "%6d  %-7s  %-12s  ", i + 1,
            jobs::rowStateName(s).toLatin1().constData(),
            n == 0 ? "" : (std::to_string(n) + (n == 1 ? " attempt" : " attempts")).c_str());
        // The capcodes are appended after the buffer, so a long capcode text is never truncated by
        // the 64-byte line.
        text += line + JobPlan::capcodeText(plan.rows[static_cast<std::size_t>(i)]) + "\n";
    }
    out(text);
    return kExitSuccess;
}

// Builds the report from the plan and the history, then writes each requested output (CSV, PDF,
// labels). It ends with a summary on stderr.
int runJobReport(const QStringList& args) {
    QCommandLineParser p;
    p.setApplicationDescription(jobDescription(
        "Write the report of JOB: one line per row (row, capcodes, result, time, station, "
        "board, attempts) and a summary (passed, failed, pending; start and end; pagers per "
        "hour), as CSV and as an A4 PDF; and labels for the passed pagers. No file shows a "
        "password. The PDF files are drawn without a display."));
    p.addOption(historyOption(HistoryUse::Job));
    p.addOption({"csv", "write the report as CSV to FILE", "FILE"});
    p.addOption({"pdf", "write the report as PDF to FILE (A4)", "FILE"});
    p.addOption({"labels",
                 "write one label per passed pager to FILE (PDF: A4 sheets of 21 labels, 63.5 x "
                 "38.1 mm, 3 across and 7 down)",
                 "FILE"});
    p.addPositionalArgument("JOB", "job file");
    QString job;
    int status = 0;
    if (!parseJobCommand(p, args, &job, &status)) return status;
    // At least one output is required; without one the command does nothing useful.
    if (!p.isSet("csv") && !p.isSet("pdf") && !p.isSet("labels")) {
        return usageError("job report: give --csv FILE, --pdf FILE or --labels FILE");
    }
    if (!givenOnce(p, "job report", {"csv", "pdf", "labels"}, &status)) return status;
    constexpr const char* kOutputs[] = {"csv", "pdf", "labels"};
    for (const char* option : kOutputs) {
        // An option given with an empty value is refused before any file is touched.
        if (p.isSet(option) && p.value(option).isEmpty()) {
            return usageError(QString("job report: --%1 needs a FILE").arg(option));
        }
    }
    const HistoryLocation where = historyOf(p);
    // Each output may replace none of the job's files, the history, or another output.
    const auto outputsFree = [&](const JobPlan* plan) {
        std::vector<KeptFile> kept = jobKeptFiles(job, plan, where);
        for (const char* option : kOutputs) {
            if (!p.isSet(option)) continue;
            const QString file = p.value(option);
            if (!notKept("job report", QString("--%1").arg(option), file, kept, &status)) {
                return false;
            }
            kept.push_back({pathArg(file), QString("the --%1 file").arg(option).toStdString()});
        }
        return true;
    };
    // The first check runs before the plan is read and covers the job file and the history. The
    // second repeats it once the plan adds its template and manifest.
    if (!outputsFree(nullptr)) return status;
    JobPlan plan;
    if (!loadPlan(job, &plan, &status)) return status;
    if (!outputsFree(&plan)) return status;
    // A job that never ran (or a history not made yet) is reported with every row pending.
    jobs::JobReport report = jobs::makeJobReport(plan, {}, std::nullopt);
    if (!where.off && (where.isServer() || QFileInfo::exists(where.path))) {
        auto store = openStore(where, HistoryStore::Open::ReadOnly, &status);
        if (!store) return status;
        JobProgress progress(*store);
        QString why;
        auto loaded = jobs::loadJobReport(plan, progress, &why);
        if (!loaded) return fail(QString("cannot read the history: %1").arg(why));
        report = std::move(*loaded);
    }
    bool ok = true;
    // The outputs are written in the fixed order CSV, PDF, labels. One failure is reported but
    // does not stop the others; it only clears `ok`.
    for (const report::ReportFile kind :
         {report::ReportFile::Csv, report::ReportFile::Pdf, report::ReportFile::Labels}) {
        const char* option = kind == report::ReportFile::Csv   ? "csv"
                             : kind == report::ReportFile::Pdf ? "pdf"
                                                               : "labels";
        if (!p.isSet(option)) continue;
        const QString file = p.value(option);
        const auto error = report::writeReportFile(report, kind, pathArg(file));
        if (!error) continue;
        ok = false;
        // The two branches word the message differently: one names the file, the other names which
        // content (labels or report) could not be produced.
        if (error->made) {
            fail(QString("cannot write %1: %2").arg(file, error->reason));
        } else {
            fail(QString(kind == report::ReportFile::Labels ? "the labels: " : "the report: ") +
                 error->reason);
        }
    }
    // The counts go to stderr even when a write failed, and the exit status then reports the
    // failure.
    std::fprintf(stderr, "%d pagers: %d passed, %d failed, %d pending\n",
                 static_cast<int>(report.lines.size()), report.passed, report.failed,
                 report.pending);
    return ok ? kExitSuccess : kExitFailed;
}

}  // namespace tevra::cli
