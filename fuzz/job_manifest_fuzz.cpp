// A job's manifest of any content, applied to a template row by row, and the same bytes read
// as a job file: every problem names a row that exists, and every row is numbered in order.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_harness.h"
#include "jobs/job_plan.h"
#include "table/factory.h"

namespace tevra::fuzz {

namespace {

void writeFile(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    require(static_cast<bool>(out), "the scratch file takes the input");
}

}  // namespace

int jobManifest(const std::uint8_t* data, std::size_t size) {
    // One scratch folder per process: the template and job file once, the manifest per input.
    static const ScratchPath scratch = [] {
        std::string name =
            (std::filesystem::temp_directory_path() / "tevra-fuzz-job-XXXXXX").string();
        require(::mkdtemp(name.data()) != nullptr, "a scratch folder");
        const std::filesystem::path f(name);
        const PagerTable t = factoryImage();
        writeFile(f / "t.tbl", t.data(), kTableSize);
        const std::string job = "template = t.tbl\nmanifest = m.csv\n";
        writeFile(f / "j.job", job.data(), job.size());
        return ScratchPath(f);
    }();
    const std::filesystem::path& folder = scratch.path;
    writeFile(folder / "m.csv", data, size);
    const jobs::JobPlan plan = jobs::loadJob(folder / "j.job");
    for (std::size_t i = 0; i < plan.rows.size(); ++i) {
        require(plan.rows[i].number == static_cast<int>(i) + 1, "rows are numbered in order");
    }
    for (const jobs::JobProblem& p : plan.problems) {
        require(!p.text.empty(), "a problem says what");
        require(p.row >= 0 && p.row <= static_cast<int>(plan.rows.size()),
                "a problem's row exists");
        require(p.column >= 0, "a problem's column");
        require(!p.line().empty(), "a problem's line");
    }

    std::vector<jobs::JobProblem> problems;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const jobs::JobSettings settings = jobs::parseJobFile(text, "/orders/j.job", &problems);
    require(!settings.name.empty(), "a job has a name");
    require(settings.count >= 0 && settings.count <= jobs::kMaxJobRows, "the count");
    for (const jobs::JobProblem& p : problems) require(!p.text.empty(), "a problem says what");
    return 0;
}

}  // namespace tevra::fuzz

TEVRA_FUZZ_TARGET(jobManifest)
