#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include "jobs/job_report.h"

namespace tevra::report {

// The label sheet the labels are laid out for: 21 labels of 63.5 x 38.1 mm on A4, 3 across and
// 7 down, the common "21 per sheet" address label.
struct LabelSheet {
    double labelWidthMm = 63.5;
    double labelHeightMm = 38.1;
    int columns = 3;
    int rows = 7;
    double leftMm = 7.2;
    double topMm = 15.15;
    double pitchXMm = 66.0;  // label width and the gap beside it
    double pitchYMm = 38.1;
};

// The job's report as PDF: an A4 page (or more) for the customer with every row (row,
// capcodes, result, time, station, board, attempts) and the summary. Never a password: it gets
// no table. Needs a QGuiApplication (any platform, offscreen will do). nullopt with `why` when
// it cannot be made.
std::optional<QByteArray> reportPdf(const jobs::JobReport& report, QString* why);

// One label per passed pager: its capcodes, frequency, date, the job's name and a QR code of
// the capcodes, laid out on `sheet`.
std::optional<QByteArray> labelsPdf(const jobs::JobReport& report, QString* why,
                                    const LabelSheet& sheet = {});

// The modules of the QR code of `text` (row by row, true for dark), and its width; an empty
// vector when it cannot be encoded.
std::vector<bool> qrModules(const QByteArray& text, int* width);

}  // namespace tevra::report
