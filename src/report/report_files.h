#pragma once

// The job report's files: the CSV, the PDF report and the labels, each made from the report and
// saved with the safe writer.

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "jobs/job_report.h"

namespace tevra::report {

enum class ReportFile : std::uint8_t { Csv, Pdf, Labels };

// Why a file was not written: it could not be made (`made` false: the PDF writer's reason), or
// it was made and could not be saved (the file system's reason).
struct ReportFileError {
    bool made = false;
    QString reason;
};

// Makes `kind` of `report` and saves it as `path`; nullopt once it is there.
std::optional<ReportFileError> writeReportFile(const jobs::JobReport& report, ReportFile kind,
                                               const std::filesystem::path& path);

}  // namespace tevra::report
