#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "history/history_event.h"
#include "jobs/job_file.h"
#include "table/pager_table.h"

namespace tevra::jobs {

// One pager of a job: the template with the row's values applied.
struct JobRow {
    int number = 0;  // from 1, as "pager N of M" counts
    int line = 0;    // the manifest line it came from; 0 for an increment rule
    PagerTable table;
    bool applied = false;  // every value was taken
    // The slots whose values were refused: they hold the template's capcode, no row's own.
    std::set<int> refusedSlots;
    // The enabled capcodes of the row's table, slot by slot.
    std::vector<SlotCapcode> capcodes;
    // The capcodes the row sets itself: those of the slots the job sets, less the capcodes the
    // template shares with every pager (a group capcode in a slot the job leaves alone).
    std::vector<SlotCapcode> own;
};

// A job file read whole: its template, every row applied, and every problem found without the
// history (which JobProgress adds).
struct JobPlan {
    JobSettings settings;
    PagerTable templateTable;
    std::vector<JobRow> rows;
    // SHA-256 of the job file, template and manifest: the progress of a job lives under it,
    // and a changed file is a new job.
    QString id;
    std::vector<JobProblem> problems;
    // The manifest column of each slot's capcode key (from 1), for messages; 0 for none.
    std::array<int, 16> capcodeColumn{};
    std::vector<std::string> columnNames;  // manifest header cells as written

    // The row's capcodes as the prompt and report show them: "1234567, 2000000".
    static std::string capcodeText(const JobRow& row, const char* separator = ", ");
    // The capcodes the row sets itself (`own`), which no other pager may hold.
    static std::vector<std::int64_t> uniqueCapcodes(const JobRow& row);
    // The first 12 characters of the id, to name the job briefly.
    QString shortId() const { return id.left(12); }
};

// Reads the job file at `jobFile`, its template and its manifest (or increment rule), and
// applies every row with the rules of tevra-cli edit. Problems with the files, the header and
// each value, a capcode two rows set, and rows the increment rule cannot reach, are all in
// `problems`; `rows` holds every row that could be made.
JobPlan loadJob(const std::filesystem::path& jobFile);

}  // namespace tevra::jobs
