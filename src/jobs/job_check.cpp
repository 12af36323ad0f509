/*
 * Checks a job's planned capcodes against the history before anything is written. The own capcodes
 * of every row are gathered into one set and asked of the history in one call. The answers are
 * grouped by capcode. Each row and capcode then walks its group, skipping the events that belong
 * to that row, counting the rest and keeping the one with the highest event id. That event becomes
 * one JobProblem.
 */
#include "jobs/job_check.h"

#include <map>
#include <set>

#include "jobs/job_report.h"

namespace tevra::jobs {

std::optional<std::vector<JobProblem>> historyDuplicates(const JobPlan& plan, JobProgress& progress,
                                                         QString* why) {
    // A set, so a capcode that several rows share is asked once.
    std::set<std::int64_t> wanted;
    for (const JobRow& row : plan.rows) {
        for (const SlotCapcode& c : row.own) wanted.insert(c.capcode);
    }
    const auto uses = progress.capcodeUses({wanted.begin(), wanted.end()}, why);
    // A failed query returns nullopt and leaves `why` as capcodeUses left it.
    if (!uses) return std::nullopt;
    // Points into *uses, which lives to the end of the function.
    std::multimap<std::int64_t, const CapcodeUse*> byCapcode;
    for (const CapcodeUse& u : *uses) byCapcode.emplace(u.capcode, &u);

    std::vector<JobProblem> problems;
    for (const JobRow& row : plan.rows) {
        const QString hash = tableHash(row.table);
        for (const SlotCapcode& c : row.own) {
            const CapcodeUse* latest = nullptr;
            int count = 0;
            const auto [from, to] = byCapcode.equal_range(c.capcode);
            for (auto it = from; it != to; ++it) {
                const CapcodeUse& u = *it->second;
                if (u.jobId == plan.id && u.row == row.number) continue;
                // Reading or verifying the row's own pager leaves it on the bench; a passed
                // write of the same table, by anyone, is a pager that left it.
                const bool looked = u.operation == HistoryOperation::Read ||
                                    u.operation == HistoryOperation::Verify;
                if (looked && u.jobId.isEmpty() && u.afterHash == hash) continue;
                ++count;
                // The highest event id counts as the latest. With events 12 and 40, for example,
                // event 40 is named and "; 2 events" is added.
                if (!latest || u.eventId > latest->eventId) latest = &u;
            }
            if (!latest) continue;
            const int column = plan.capcodeColumn.at(static_cast<std::size_t>(c.slot));
            std::string text = "capcode " + std::to_string(c.capcode) +
                               " is in the history on another pager (event " +
                               std::to_string(latest->eventId) + ", " +
                               utcTime(latest->atMs).toStdString() + ", station " +
                               latest->station.toStdString();
            if (count > 1) text += "; " + std::to_string(count) + " events";
            text += ")";
            problems.push_back({row.line > 0 ? plan.settings.manifestPath.filename().string() +
                                                   ":" + std::to_string(row.line)
                                             : std::string(),
                                row.number, column,
                                column > 0
                                    ? plan.columnNames.at(static_cast<std::size_t>(column - 1))
                                    : std::string(),
                                text});
        }
    }
    return problems;
}

}  // namespace tevra::jobs
