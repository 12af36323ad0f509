#pragma once

// A job: a template table and one row per pager, from a manifest or an increment rule, in a
// small text file the operator writes and keeps under version control.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/safe_file.h"

namespace tevra::jobs {

// One thing wrong with a job, where it was found: a line of the job file or of the manifest,
// a pager row, a manifest column.
struct JobProblem {
    std::string where;       // "ward.job:4", "ward.csv:5", "ward.csv"; empty when nowhere
    int row = 0;             // pager number from 1; 0 for none
    int column = 0;          // manifest column from 1; 0 for none
    std::string columnText;  // what the column says ("password", "prompt.01=  WARD 3")
    std::string text;

    // "ward.csv:5: row 4, column 2 (password): TEXT"
    std::string line() const;
};

// The job file's settings, checked one by one; paths taken relative to the job file's folder
// (of the file a link leads to, for a job file reached through one).
struct JobSettings {
    std::filesystem::path file;
    std::string name;      // the file's name without its extension when it names none
    std::string customer;  // empty when none is named
    std::filesystem::path templatePath;
    std::filesystem::path manifestPath;  // empty for an increment rule
    // The increment rule: the first capcode as written (the template's first capcode when
    // none is), and how many pagers.
    std::optional<std::string> firstCapcode;
    int count = 0;
    int countLine = 0;
    // How long a row taken by a station stays its own before another may take it over.
    int claimTimeoutSeconds = 600;

    bool incrementRule() const { return manifestPath.empty(); }
};

// The files a job reads (the job file, its template, its manifest), which nothing a job
// command writes may replace.
std::vector<KeptFile> jobFiles(const JobSettings& settings);

inline constexpr int kMaxJobRows = 100000;
inline constexpr std::size_t kMaxJobFileBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxManifestBytes = std::size_t{16} * 1024 * 1024;

// Parses the text of the job file `file`. Every line that is wrong is added to `problems`.
// Relative paths are taken from `partsFolder`, the file's own folder when none is given.
JobSettings parseJobFile(std::string_view text, const std::filesystem::path& file,
                         std::vector<JobProblem>* problems,
                         const std::optional<std::filesystem::path>& partsFolder = std::nullopt);

// A record of a CSV file and the line it starts on.
struct CsvRecord {
    int line = 0;
    std::vector<std::string> cells;
};

// RFC 4180: cells separated by commas, a cell in double quotes may hold commas, line breaks
// and "" for a quote; lines end in LF or CR LF. A byte order mark at the start is dropped;
// empty lines are no records. False with `why` (and its line) when the text is no CSV.
bool parseCsv(std::string_view text, std::vector<CsvRecord>* records, std::string* why,
              int* whyLine);

}  // namespace tevra::jobs
