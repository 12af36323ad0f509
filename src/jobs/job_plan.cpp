/*
 * Turns a job file into a JobPlan: its settings, a job id, the template as a table, and one row
 * per pager holding the table that pager will get. loadJob reads the job file, its template and
 * any manifest within size limits, parses the settings and hashes the three contents into the id.
 * It then builds the rows, either by stepping the template's first capcode (incrementRows) or by
 * applying each manifest row's cells as key edits (manifestRows). ownCapcodes then decides which
 * capcodes belong to each row alone and reports any that two rows set. Problems gather in
 * plan.problems; the load ends early only where a missing part leaves nothing more to build.
 */
#include "jobs/job_plan.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstdio>
#include <map>

#include "files/safe_file.h"
#include "files/table_file.h"
#include "keys/key_edits.h"
#include "settings/capcode_editor.h"
#include "table/table_map.h"

namespace tevra::jobs {

namespace {

using keys::EditSession;
using keys::KeyEdit;
using keys::KeyMessages;

constexpr std::string_view kPasswordKey = "password";

// The slot a key name belongs to ("slot.03.capcode": 3), -1 for a key of no slot.
int slotOfKey(const std::string& name) {
    int slot = -1;
    char rest[32] = {};
    // sscanf must fill both the number and the rest. "slot.03.capcode" gives 3, while "slot.03" or
    // "name" give -1, as does a number outside 0 to kSlotCount-1.
    if (std::sscanf(name.c_str(), "slot.%2d.%31s", &slot, rest) == 2 && slot >= 0 &&
        slot < kSlotCount) {
        return slot;
    }
    return -1;
}

void addBytes(QCryptographicHash& h, const std::vector<std::uint8_t>& bytes) {
    // Each part is preceded by its length and a newline, so the boundaries between parts cannot
    // shift. A job file "ab" with template "c" hashes differently from "a" with "bc", and an
    // absent manifest still adds "0\n".
    const QByteArray size = QByteArray::number(static_cast<qulonglong>(bytes.size())) + '\n';
    h.addData(size);
    h.addData(QByteArrayView(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size())));
}

std::string baseName(const std::filesystem::path& p) {
    return p.filename().string();
}

// Reads a whole regular file of at most `limit` bytes; a problem when it cannot.
bool readWhole(const std::filesystem::path& path, std::size_t limit, const std::string& what,
               std::vector<std::uint8_t>* bytes, std::vector<JobProblem>* problems) {
    // Reads up to limit + 1 bytes, and a size above limit is refused below.
    const FileRead r = readRegularFile(path, limit + 1);
    if (!r.status.ok()) {
        problems->push_back(
            {{},
             0,
             0,
             {},
             "cannot read the " + what + " " + path.string() + ": " + r.status.reason});
        return false;
    }
    if (r.size > limit) {
        problems->push_back({{},
                             0,
                             0,
                             {},
                             "the " + what + " " + path.string() + " is larger than " +
                                 std::to_string(limit) + " bytes"});
        return false;
    }
    *bytes = r.head;
    return true;
}

// Fills each row's own capcodes and reports a capcode that two rows set.
void ownCapcodes(JobPlan& plan, const std::set<int>& jobSlots) {
    // Capcodes the template holds in slots the job never sets are the same in every row. None of
    // them is any row's own, even when a job slot is given the same value.
    std::set<std::int64_t> shared;
    for (const SlotCapcode& c : enabledCapcodes(plan.templateTable)) {
        if (!jobSlots.count(c.slot)) shared.insert(c.capcode);
    }
    std::map<std::int64_t, std::vector<int>> rowsOf;
    for (JobRow& row : plan.rows) {
        row.capcodes = enabledCapcodes(row.table);
        // Where a value was refused the row holds the template's capcode: no row's own. A row
        // whose cells do not fit the header took none.
        if (!row.applied && row.refusedSlots.empty()) continue;
        for (const SlotCapcode& c : row.capcodes) {
            if (!jobSlots.count(c.slot) || shared.count(c.capcode)) continue;
            if (row.refusedSlots.count(c.slot)) continue;
            row.own.push_back(c);
            auto& rows = rowsOf[c.capcode];
            // Rows come in order, so checking the last entry keeps a row from being listed twice
            // when two of its slots hold the same capcode.
            if (rows.empty() || rows.back() != row.number) rows.push_back(row.number);
        }
    }
    for (const JobRow& row : plan.rows) {
        for (const SlotCapcode& c : row.own) {
            const auto& rows = rowsOf[c.capcode];
            // Every row in the group reports, each one naming the others: for capcode 100 in rows
            // 2, 5 and 9, row 5 says "also set by rows 2, 9".
            if (rows.size() < 2) continue;
            std::string others;
            int count = 0;
            for (const int r : rows) {
                if (r == row.number) continue;
                // At most five other rows are named. rows.size() counts this row too, so with
                // seven rows the sixth other row is given as "and 1 more".
                if (count == 5) {
                    others += " and " + std::to_string(rows.size() - 6) + " more";
                    break;
                }
                others += (count == 0 ? "" : ", ") + std::to_string(r);
                ++count;
            }
            const int column = plan.capcodeColumn.at(static_cast<std::size_t>(c.slot));
            plan.problems.push_back(
                {row.line > 0
                     ? baseName(plan.settings.manifestPath) + ":" + std::to_string(row.line)
                     : std::string(),
                 row.number, column,
                 column > 0 ? plan.columnNames.at(static_cast<std::size_t>(column - 1))
                            : std::string(),
                 "capcode " + std::to_string(c.capcode) + " is also set by row" +
                     (rows.size() > 2 ? "s " : " ") + others});
        }
    }
}

void incrementRows(JobPlan& plan) {
    const std::string jobName = baseName(plan.settings.file);
    // All rows start from one working copy that the session edits in place, and each row copies it
    // as it stands at that moment.
    PagerTable table = plan.templateTable;
    EditSession session(table);
    if (plan.settings.firstCapcode) {
        std::string why;
        const keys::SettingKey* key = keys::settableKey("slot.00.capcode", &why);
        std::vector<KeyEdit> edits{
            {key,
             *plan.settings.firstCapcode,
             keys::keyEditOrigin("first_capcode", *plan.settings.firstCapcode),
             false,
             {}}};
        bool taken =
            keys::applyKeyEdits(session, edits, [&](const KeyEdit& e, const KeyMessages& messages) {
                for (const std::string& m : messages) {
                    plan.problems.push_back({jobName, 0, 0, {}, e.origin + ": " + m});
                }
                return false;
            });
        // When applyKeyEdits returns false no rows are made; the problems the callback pushed say
        // why.
        if (!taken) return;
    }
    for (int n = 1; n <= plan.settings.count; ++n) {
        if (n > 1) {
            // Steps the first capcode once for each row after the first, so row n holds the value
            // after n-1 steps. A warning stops the loop here, keeping rows 1 to n-1 and naming the
            // count line.
            if (const auto warning = session.capcodes.increaseFirstCapcode()) {
                plan.problems.push_back({jobName + ":" + std::to_string(plan.settings.countLine),
                                         0,
                                         0,
                                         {},
                                         "count " + std::to_string(plan.settings.count) +
                                             ": rows " + std::to_string(n) + " to " +
                                             std::to_string(plan.settings.count) +
                                             " cannot be reached by the increment: " + *warning});
                return;
            }
        }
        JobRow row;
        row.number = n;
        row.table = table;
        row.applied = true;
        plan.rows.push_back(std::move(row));
    }
}

void manifestRows(JobPlan& plan, const std::vector<std::uint8_t>& bytes, std::set<int>* jobSlots) {
    const std::string file = baseName(plan.settings.manifestPath);
    std::vector<CsvRecord> records;
    std::string why;
    int whyLine = 0;
    // A CSV error ends the manifest with one problem at the line parseCsv gave, and no rows are
    // made.
    if (!parseCsv(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                  &records, &why, &whyLine)) {
        plan.problems.push_back({file + ":" + std::to_string(whyLine), 0, 0, {}, why});
        return;
    }
    if (records.empty()) {
        plan.problems.push_back({file, 0, 0, {}, "is empty; its first line names the keys"});
        return;
    }
    const CsvRecord& header = records.front();
    std::vector<const keys::SettingKey*> keys;
    std::set<std::string> seen;
    for (std::size_t c = 0; c < header.cells.size(); ++c) {
        std::string name = header.cells[c];
        // Only spaces are trimmed from the ends of a header name, one at a time: " slot.00.capcode
        // " becomes "slot.00.capcode".
        while (!name.empty() && (name.front() == ' ' || name.back() == ' ')) {
            name.erase(name.front() == ' ' ? 0 : name.size() - 1, 1);
        }
        // Pushed for every column, accepted or not, so columnNames[c] stays aligned with the
        // cells. The same holds for keys, where a refused column is null.
        plan.columnNames.push_back(keys::shownInput(name));
        const int column = static_cast<int>(c) + 1;
        const keys::SettingKey* key = keys::settableKey(name, &why);
        if (!key) {
            plan.problems.push_back(
                {file + ":" + std::to_string(header.line), 0, column, keys::shownInput(name), why});
        } else if (!seen.insert(key->name).second) {
            plan.problems.push_back({file + ":" + std::to_string(header.line), 0, column,
                                     keys::shownInput(name), key->name + " is a column already"});
        } else {
            const int slot = slotOfKey(key->name);
            if (slot >= 0) {
                jobSlots->insert(slot);
                // A pair's type moves the capcodes of both its slots.
                if (key->name.ends_with(".pair")) jobSlots->insert(slot ^ 1);
                if (key->name.ends_with(".capcode")) {
                    plan.capcodeColumn.at(static_cast<std::size_t>(slot)) = column;
                }
            }
        }
        keys.push_back(key);
    }
    if (records.size() == 1) {
        plan.problems.push_back({file, 0, 0, {}, "has no rows below its header"});
        return;
    }
    // The header does not count: a manifest of 100001 records, header included, holds exactly
    // kMaxJobRows rows and passes.
    if (records.size() - 1 > static_cast<std::size_t>(kMaxJobRows)) {
        plan.problems.push_back({file,
                                 0,
                                 0,
                                 {},
                                 "has " + std::to_string(records.size() - 1) +
                                     " rows; a job takes at most " + std::to_string(kMaxJobRows)});
        return;
    }
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        JobRow row;
        // Numbered from 1 by position among the records, so an empty line in the manifest changes
        // row.line but not the row number.
        row.number = static_cast<int>(r);
        row.line = record.line;
        row.table = plan.templateTable;
        const std::string where = file + ":" + std::to_string(record.line);
        if (record.cells.size() != header.cells.size()) {
            plan.problems.push_back({where,
                                     row.number,
                                     0,
                                     {},
                                     "has " + std::to_string(record.cells.size()) +
                                         " cells; the header has " +
                                         std::to_string(header.cells.size())});
            // The row is kept with the template's table so that row numbers stay in step;
            // ownCapcodes then gives it no capcodes of its own.
            plan.rows.push_back(std::move(row));
            continue;
        }
        std::vector<KeyEdit> edits;
        // columns[i] is the manifest column of edits[i], used for the problems the callback
        // reports.
        std::vector<int> columns;
        for (std::size_t c = 0; c < record.cells.size(); ++c) {
            // An empty cell keeps the template's value.
            if (!keys[c] || record.cells[c].empty()) continue;
            // A password cell is named by its column alone: the value never shows.
            edits.push_back({keys[c],
                             record.cells[c],
                             keys[c]->name == kPasswordKey
                                 ? plan.columnNames[c]
                                 : keys::keyEditOrigin(plan.columnNames[c], record.cells[c]),
                             false,
                             {}});
            columns.push_back(static_cast<int>(c) + 1);
        }
        EditSession session(row.table);
        row.applied =
            keys::applyKeyEdits(session, edits, [&](const KeyEdit& e, const KeyMessages& messages) {
                // The pointer difference is e's index in `edits`, so the callback relies on being
                // handed the elements of `edits` itself.
                const auto at = static_cast<std::size_t>(&e - edits.data());
                for (const std::string& m : messages) {
                    plan.problems.push_back({where, row.number, columns[at], e.origin, m});
                }
                const int slot = slotOfKey(e.key->name);
                // A refused key of no slot inserts -1. That matches no capcode slot but still
                // marks the row as refused, so ownCapcodes keeps the row's other capcodes.
                row.refusedSlots.insert(slot);
                if (slot >= 0 && e.key->name.ends_with(".pair")) row.refusedSlots.insert(slot ^ 1);
                return true;
            });
        plan.rows.push_back(std::move(row));
    }
}

}  // namespace

std::vector<std::int64_t> JobPlan::uniqueCapcodes(const JobRow& row) {
    // The row's own capcodes, in the order ownCapcodes gathered them.
    std::vector<std::int64_t> out;
    for (const SlotCapcode& c : row.own) out.push_back(c.capcode);
    return out;
}

std::string JobPlan::capcodeText(const JobRow& row, const char* separator) {
    std::string s;
    // Lists every enabled capcode of the row, shared or not: {1000, 2000} with ", " gives "1000,
    // 2000", and a row with none gives "none".
    for (const SlotCapcode& c : row.capcodes) {
        if (!s.empty()) s += separator;
        s += std::to_string(c.capcode);
    }
    return s.empty() ? std::string("none") : s;
}

JobPlan loadJob(const std::filesystem::path& jobFile) {
    JobPlan plan;
    std::vector<std::uint8_t> jobBytes;
    // An unreadable job file ends the load at once; only the file name is kept, so that later
    // messages can name it.
    if (!readWhole(jobFile, kMaxJobFileBytes, "job file", &jobBytes, &plan.problems)) {
        plan.settings.file = jobFile;
        return plan;
    }
    // A job file reached through a link names its parts beside the file the link leads to,
    // where they were written; the messages keep the name the job was given by.
    std::filesystem::path folder = jobFile.parent_path();
    std::error_code linkError;
    if (std::filesystem::is_symlink(jobFile, linkError)) {
        const std::filesystem::path target = std::filesystem::canonical(jobFile, linkError);
        if (!linkError) folder = target.parent_path();
    }
    plan.settings = parseJobFile(
        std::string_view(reinterpret_cast<const char*>(jobBytes.data()), jobBytes.size()), jobFile,
        &plan.problems, folder);
    // An empty template path has already been reported by parseJobFile, and nothing more can be
    // built without it.
    if (plan.settings.templatePath.empty()) return plan;

    // Every file is read before any stops the job, so that all their problems show at once.
    std::vector<std::uint8_t> templateBytes;
    // The limit is kTableSize and a shorter file is refused just below, so only a table file of
    // exactly that size passes.
    bool templateOk = readWhole(plan.settings.templatePath, kTableSize, "template", &templateBytes,
                                &plan.problems);
    if (templateOk && templateBytes.size() != kTableSize) {
        plan.problems.push_back({{},
                                 0,
                                 0,
                                 {},
                                 "the template " + plan.settings.templatePath.string() + " is " +
                                     std::to_string(templateBytes.size()) +
                                     " bytes long, a table file is " + std::to_string(kTableSize)});
        templateOk = false;
    }
    std::vector<std::uint8_t> manifestBytes;
    // An increment rule has no manifest; its bytes stay empty and hash as length 0.
    const bool manifestOk = plan.settings.manifestPath.empty() ||
                            readWhole(plan.settings.manifestPath, kMaxManifestBytes, "manifest",
                                      &manifestBytes, &plan.problems);
    if (!templateOk || !manifestOk) return plan;
    std::copy(templateBytes.begin(), templateBytes.end(), plan.templateTable.bytes().begin());
    // As the window holds it once it has opened the file: the rows start from there.
    { EditSession opened(plan.templateTable); }

    // The job file names its parts by path; their contents make the job.
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArrayView("tevra job\n"));
    addBytes(h, jobBytes);
    addBytes(h, templateBytes);
    addBytes(h, manifestBytes);
    // Hex of SHA-256, 64 characters. Moving or renaming the parts leaves the id unchanged, while
    // any changed byte in any part changes it.
    plan.id = QString::fromLatin1(h.result().toHex());

    // The problems of the job file come first; the rows are made all the same, so that the
    // manifest's own problems show with them. Any problem keeps the job from being written.
    std::set<int> jobSlots;
    if (plan.settings.incrementRule()) {
        // Slot 1 joins slot 0 when slotLongFlag holds for the template's slot 0.
        jobSlots = {0};
        if (slotLongFlag(plan.templateTable, 0)) jobSlots.insert(1);
        incrementRows(plan);
    } else {
        manifestRows(plan, manifestBytes, &jobSlots);
    }
    // Runs for both kinds of job, after all rows exist, because duplicates are found across rows.
    ownCapcodes(plan, jobSlots);
    return plan;
}

}  // namespace tevra::jobs
