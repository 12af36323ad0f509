/*
 * Produces the bytes of the requested file: the report's CSV text, or a PDF of the report or its
 * labels. It then saves them with replaceFile, and the error records whether making or saving
 * failed.
 */
#include "report/report_files.h"

#include <QByteArray>

#include <span>

#include "files/safe_file.h"
#include "report/report_pdf.h"

namespace tevra::report {

std::optional<ReportFileError> writeReportFile(const jobs::JobReport& report, ReportFile kind,
                                               const std::filesystem::path& path) {
    QByteArray bytes;
    if (kind == ReportFile::Csv) {
        bytes = QByteArray::fromStdString(jobs::reportCsv(report));
    } else {
        QString why;
        const auto pdf =
            kind == ReportFile::Pdf ? reportPdf(report, &why) : labelsPdf(report, &why);
        // `made` is false: the PDF could not be made, and the writer's reason is passed on.
        if (!pdf) return ReportFileError{false, why};
        bytes = *pdf;
    }
    // The QByteArray's contents are handed to replaceFile as a byte span, without a further copy.
    const FileStatus saved =
        replaceFile(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                    static_cast<std::size_t>(bytes.size())));
    if (saved.ok()) return std::nullopt;
    return ReportFileError{true, QString::fromStdString(saved.reason)};
}

}  // namespace tevra::report
