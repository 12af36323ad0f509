/*
 * Reads the two kinds of text a job is made of: the job file's KEY = VALUE lines and the
 * manifest's CSV records. parseJobFile goes line by line, checks each key against a fixed list and
 * sets the field it names. It adds a JobProblem for each bad line instead of stopping, then checks
 * the whole file for a template and for either a manifest or a count. parseCsv walks the bytes
 * once, hands quoted cells to readQuotedCell and keeps the line each record starts on.
 */
#include "jobs/job_file.h"

#include <algorithm>
#include <array>
#include <set>

#include "table/text.h"

namespace tevra::jobs {

namespace {

// The only keys parseJobFile accepts; the match is exact, so case matters.
constexpr std::array<std::string_view, 7> kJobKeys = {
    "name", "customer", "template", "manifest", "first_capcode", "count", "claim_timeout"};

std::string knownKeys() {
    std::string s;
    for (const auto k : kJobKeys) s += (s.empty() ? "" : ", ") + std::string(k);
    return s;
}

}  // namespace

std::string JobProblem::line() const {
    std::string s;
    if (!where.empty()) s = where + ": ";
    // Each part is left out when it is empty or zero. A problem with only a column gives "column 3
    // (password): TEXT", and one with neither row nor column gives just "where: TEXT".
    if (row > 0) s += "row " + std::to_string(row);
    if (column > 0) {
        s += (row > 0 ? ", column " : "column ") + std::to_string(column);
        if (!columnText.empty()) s += " (" + columnText + ")";
    }
    if (row > 0 || column > 0) s += ": ";
    return s + text;
}

std::vector<KeptFile> jobFiles(const JobSettings& settings) {
    return {{settings.file, "the job file"},
            {settings.templatePath, "the job's template"},
            {settings.manifestPath, "the job's manifest"}};
}

JobSettings parseJobFile(std::string_view text, const std::filesystem::path& file,
                         std::vector<JobProblem>* problems,
                         const std::optional<std::filesystem::path>& partsFolder) {
    JobSettings settings;
    settings.file = file;
    const std::filesystem::path folder = partsFolder.value_or(file.parent_path());
    const std::string fileName = file.filename().string();
    std::set<std::string, std::less<>> seen;
    std::optional<int> manifestLine;
    std::optional<int> countLine;
    std::optional<int> firstLine;
    int templateLine = 0;
    // Problems tied to one line; problems about the whole file, after the loop, are pushed with
    // the bare file name.
    auto problem = [&](int line, std::string what) {
        problems->push_back({fileName + ":" + std::to_string(line), 0, 0, {}, std::move(what)});
    };
    auto pathFrom = [&](std::string_view v) {
        const std::filesystem::path p{std::string(v)};
        // An absolute path is kept as it is; "parts/ward.csv" becomes folder/parts/ward.csv.
        return p.is_absolute() ? p : folder / p;
    };
    // Drops the same leading byte order mark that parseCsv drops, so the first key is not read
    // with it in front.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int lineNo = 0;
    for (std::size_t start = 0; start < text.size();) {
        ++lineNo;
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimmedLine(text.substr(start, end - start));
        start = end + 1;
        // A line is a comment only if # or ; comes first after trimming; a # later in a line is
        // part of the value.
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line == "[job]") continue;
        const auto eq = line.find('=');
        // A line with no "=" is reported, and so is any other section heading, such as [other].
        if (eq == std::string_view::npos) {
            problem(lineNo, "'" + std::string(line) + "' is not KEY = VALUE");
            continue;
        }
        const std::string key(trimmedLine(line.substr(0, eq)));
        std::string_view value = trimmedLine(line.substr(eq + 1));
        // Quotes keep blanks at either end.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            // Only a matching pair is removed: "  A  " in quotes gives "  A  ", while "" leaves
            // nothing and is reported as having no value.
            value = value.substr(1, value.size() - 2);
        }
        if (std::find(kJobKeys.begin(), kJobKeys.end(), key) == kJobKeys.end()) {
            problem(lineNo, "'" + key + "' is no job setting; they are " + knownKeys());
            continue;
        }
        // A key counts as seen before its value is checked, so if its first value was empty or
        // refused, a second line with the same key is still reported as given twice.
        if (!seen.insert(key).second) {
            problem(lineNo, key + " is given twice");
            continue;
        }
        if (value.empty()) {
            problem(lineNo, key + " has no value");
            continue;
        }
        // The system would cut a path at the NUL and read another file than the one written.
        if (value.find('\0') != std::string_view::npos) {
            problem(lineNo, key + " holds a NUL byte");
            continue;
        }
        if (key == "name") {
            settings.name = value;
        } else if (key == "customer") {
            settings.customer = value;
        } else if (key == "template") {
            settings.templatePath = pathFrom(value);
            templateLine = lineNo;
        } else if (key == "manifest") {
            settings.manifestPath = pathFrom(value);
            manifestLine = lineNo;
        } else if (key == "first_capcode") {
            settings.firstCapcode = std::string(value);
            firstLine = lineNo;
        } else if (key == "count") {
            // An unreadable or out-of-range count is reported, but its line is still recorded
            // below, so the manifest and count checks treat it as given; count then stays 0.
            const auto n = wholeNumber<long long>(value);
            if (!n || *n < 1 || *n > kMaxJobRows) {
                problem(lineNo, "count must be a whole number from 1 to " +
                                    std::to_string(kMaxJobRows) + ", not '" + std::string(value) +
                                    "'");
            } else {
                settings.count = static_cast<int>(*n);
            }
            countLine = lineNo;
        } else if (key == "claim_timeout") {
            const auto n = wholeNumber<long long>(value);
            // From ten seconds to one day; the default of 600 holds when the key is absent or
            // refused.
            if (!n || *n < 10 || *n > 86400) {
                problem(lineNo,
                        "claim_timeout must be a number of seconds from 10 to 86400, not '" +
                            std::string(value) + "'");
            } else {
                settings.claimTimeoutSeconds = static_cast<int>(*n);
            }
        }
    }
    settings.countLine = countLine.value_or(0);
    if (settings.name.empty()) settings.name = file.stem().string();
    const std::string wholeFile = fileName;
    if (templateLine == 0) {
        problems->push_back({wholeFile, 0, 0, {}, "names no template (template = FILE.tbl)"});
    }
    // Only the first matching conflict is reported: a manifest given with both count and
    // first_capcode yields just the count message.
    if (manifestLine && countLine) {
        problem(*countLine,
                "a job has a manifest or an increment rule (count, first_capcode), not both");
    } else if (manifestLine && firstLine) {
        problem(*firstLine, "first_capcode belongs to an increment rule, which needs no manifest");
    } else if (!manifestLine && !countLine) {
        problems->push_back(
            {wholeFile, 0, 0, {}, "names neither a manifest (manifest = FILE.csv) nor a count"});
    }
    return settings;
}

namespace {

// Whether a record ends at text[i]: LF, or CR LF.
bool atLineEnd(std::string_view text, std::size_t i) {
    // A lone CR is no line end. Outside quotes it stays in the cell, and after a quoted cell it is
    // reported as something that follows it.
    return text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
}

// The quoted cell that opens at text[*i], into `cell`; false with `why` when it is not closed
// or something other than a comma or the line's end follows it.
bool readQuotedCell(std::string_view text, std::size_t* i, int* line, std::string* cell,
                    std::string* why, int* whyLine) {
    // Kept so that an unclosed quote is reported at the line where it opened, not at the end of
    // the text.
    const int opened = *line;
    ++*i;
    for (;;) {
        if (*i >= text.size()) {
            *why = "a quoted cell is not closed";
            *whyLine = opened;
            return false;
        }
        const char c = text[(*i)++];
        if (c == '"') {
            // A doubled quote inside the cell stands for one: "a""b" reads as a"b.
            if (*i < text.size() && text[*i] == '"') {
                *cell += '"';
                ++*i;
                continue;
            }
            break;
        }
        // Line breaks inside quotes stay in the cell and are counted, so later records keep their
        // true line numbers.
        if (c == '\n') ++*line;
        *cell += c;
    }
    if (*i < text.size() && text[*i] != ',' && !atLineEnd(text, *i)) {
        *why = "something follows a quoted cell before the next comma";
        *whyLine = *line;
        return false;
    }
    return true;
}

}  // namespace

bool parseCsv(std::string_view text, std::vector<CsvRecord>* records, std::string* why,
              int* whyLine) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        // An empty line is no record.
        if (atLineEnd(text, i)) {
            // atLineEnd accepts a CR only when an LF follows it, so a CR here always spans two
            // bytes.
            i += text[i] == '\r' ? 2 : 1;
            ++line;
            continue;
        }
        CsvRecord record;
        record.line = line;
        for (;;) {
            std::string cell;
            if (i < text.size() && text[i] == '"') {
                if (!readQuotedCell(text, &i, &line, &cell, why, whyLine)) return false;
            } else {
                while (i < text.size() && text[i] != ',' && !atLineEnd(text, i)) cell += text[i++];
            }
            record.cells.push_back(std::move(cell));
            // A comma always starts another cell, so "a,b," gives three cells, the last one empty.
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (i < text.size()) {
            i += text[i] == '\r' ? 2 : 1;
            ++line;
        }
        records->push_back(std::move(record));
    }
    return true;
}

}  // namespace tevra::jobs
