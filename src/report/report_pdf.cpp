/*
 * Draws the job report and label sheets as A4 PDFs held in memory. Layout is worked out in
 * millimetres and turned into 600-dpi device units by mm(). PdfDocument ties a QPdfWriter to a
 * QBuffer over a QByteArray. A caller begins a QPainter on its writer, draws, and calls finish,
 * which ends the painter and returns the bytes. reportPdf paginates the rows under a heading and
 * summary, and labelsPdf places one label per pager on a sheet grid with a QR code drawn from
 * qrModules.
 */
#include "report/report_pdf.h"

#include <qrencode.h>

#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace tevra::report {

namespace {

constexpr int kResolution = 600;  // dots per inch of the PDF's coordinates

double mm(double v) {
    // For example, mm(25.4) is 600 device units, and the page width mm(210) is about 4961.
    return v * kResolution / 25.4;
}

QFont font(double points, bool bold = false) {
    // The style hint lets Qt fall back to another sans-serif font when DejaVu Sans is not
    // installed.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    // No ligatures: a reader that takes the text out ("pdftotext") finds "file" as typed.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// Text from outside (a job's name, a station) without control characters, which a PDF would
// show as boxes.
QString printable(QString s) {
    for (QChar& c : s) {
        // Each offending character becomes a space, so the string keeps its length.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) c = ' ';
    }
    return s;
}

QString localTime(std::int64_t ms, const char* format) {
    // fromMSecsSinceEpoch gives local time, so report times are in the zone of the machine that
    // makes the PDF.
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QString::fromLatin1(format));
}

// Draws `text` in the box, on one line, cut with "…" when it does not fit.
void cell(QPainter& p, const QRectF& box, const QString& text,
          Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    // The metrics are taken for the painter's device, so text widths are in the same 600-dpi units
    // as `box`; elision cuts the text to the box width.
    const QFontMetricsF fm(p.font(), p.device());
    p.drawText(box, static_cast<int>(align),
               fm.elidedText(printable(text), Qt::ElideRight, box.width()));
}

// Member order matters. buffer_ is built over bytes_, and writer_ writes into buffer_, so they are
// constructed in that order and destroyed in reverse.
class PdfDocument {
  public:
    PdfDocument(const QString& title) : buffer_(&bytes_) {
        buffer_.open(QIODevice::WriteOnly);
        writer_ = std::make_unique<QPdfWriter>(&buffer_);
        writer_->setResolution(kResolution);
        // Zero page margins make page coordinates start at the paper's corner; every margin is
        // drawn by the layout code itself.
        writer_->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                           QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        writer_->setTitle(printable(title));
        writer_->setCreator(QStringLiteral("tevra-cli"));
    }
    QPdfWriter& writer() { return *writer_; }
    // Must be called once, after all drawing, with the painter begun on writer(). Ending the
    // painter completes the PDF; the writer is then released before its buffer is closed, and the
    // bytes are returned.
    std::optional<QByteArray> finish(QPainter& painter, QString* why) {
        if (!painter.end()) {
            *why = "the PDF could not be drawn";
            return std::nullopt;
        }
        writer_.reset();
        buffer_.close();
        return bytes_;
    }

  private:
    QByteArray bytes_;
    QBuffer buffer_;
    std::unique_ptr<QPdfWriter> writer_;
};

struct Column {
    const char* title;
    double widthMm;
    Qt::Alignment align;
};

constexpr double kPageWidth = 210;
constexpr double kPageHeight = 297;
constexpr double kMargin = 18;
constexpr double kRowHeight = 6;

// The widths add to 174 mm, which is 210 minus two 18 mm margins, the width used by the rules and
// shaded rows.
const Column kColumns[] = {
    {"Row", 10, Qt::AlignRight | Qt::AlignVCenter},
    {"Capcodes", 50, Qt::AlignLeft | Qt::AlignVCenter},
    {"Result", 15, Qt::AlignLeft | Qt::AlignVCenter},
    {"Time", 31, Qt::AlignLeft | Qt::AlignVCenter},
    {"Station", 22, Qt::AlignLeft | Qt::AlignVCenter},
    {"Board", 28, Qt::AlignLeft | Qt::AlignVCenter},
    {"Attempts", 18, Qt::AlignRight | Qt::AlignVCenter},
};

// The header line of the rows' table at `y`; the y below it.
double tableHeader(QPainter& p, double y) {
    p.setFont(font(8, true));
    double x = kMargin;
    for (const Column& c : kColumns) {
        // Each cell is inset 1 mm on both sides of its column, so neighbouring text never touches.
        cell(p, QRectF(mm(x + 1), mm(y), mm(c.widthMm - 2), mm(kRowHeight)), c.title, c.align);
        x += c.widthMm;
    }
    p.setPen(QPen(Qt::black, mm(0.3)));
    p.drawLine(QPointF(mm(kMargin), mm(y + kRowHeight)),
               QPointF(mm(kPageWidth - kMargin), mm(y + kRowHeight)));
    // Leaves a 0.5 mm gap below the rule before the first row.
    return y + kRowHeight + 0.5;
}

void footer(QPainter& p, const jobs::JobReport& r, int page, int pages) {
    p.setFont(font(7.5));
    p.setPen(Qt::darkGray);
    cell(p, QRectF(mm(kMargin), mm(kPageHeight - 12), mm(120), mm(5)),
         r.name + QStringLiteral(" \u2013 job ") + r.jobId.left(12));
    cell(p, QRectF(mm(kPageWidth - kMargin - 40), mm(kPageHeight - 12), mm(40), mm(5)),
         QString("page %1 of %2").arg(page).arg(pages), Qt::AlignRight | Qt::AlignVCenter);
    // The pen goes back to black so the next page's rows are not drawn grey.
    p.setPen(Qt::black);
}

}  // namespace

std::vector<bool> qrModules(const QByteArray& text, int* width) {
    *width = 0;
    // Version 0 lets libqrencode choose the smallest version that fits the text at
    // error-correction level M.
    QRcode* code = QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M);
    if (code == nullptr) return {};
    std::vector<bool> out(static_cast<std::size_t>(code->width) *
                          static_cast<std::size_t>(code->width));
    // Modules are row-major, width × width, and bit 0 of each libqrencode byte marks a dark
    // module. On failure the result is empty and `width` stays 0.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = (code->data[i] & 1) != 0;
    *width = code->width;
    QRcode_free(code);
    return out;
}

std::optional<QByteArray> reportPdf(const jobs::JobReport& r, QString* why) {
    PdfDocument doc("Programming report: " + r.name);
    QPainter p;
    if (!p.begin(&doc.writer())) {
        *why = "the PDF writer could not start";
        return std::nullopt;
    }
    // The first page carries the heading and summary; the rest only rows.
    constexpr double kFirstTableTop = 90;
    // With a 90 mm table top, (297 − 20 − 90 − 7) / 6 gives 30 rows on page one; later pages give
    // (297 − 20 − 18 − 7) / 6 = 42. For 100 lines, pages = 1 + (70 + 41) / 42 = 3, holding 30 + 42
    // + 28 rows.
    const int firstRows = static_cast<int>((kPageHeight - 20 - kFirstTableTop - 7) / kRowHeight);
    const int otherRows = static_cast<int>((kPageHeight - 20 - kMargin - 7) / kRowHeight);
    const int lineCount = static_cast<int>(r.lines.size());
    // The page count is needed before drawing, because every footer prints "page N of M".
    const int pages =
        1 + (lineCount > firstRows ? (lineCount - firstRows + otherRows - 1) / otherRows : 0);

    double y = kMargin;
    p.setFont(font(18, true));
    cell(p, QRectF(mm(kMargin), mm(y), mm(174), mm(10)), "Programming report");
    y += 13;
    p.setFont(font(12, true));
    cell(p, QRectF(mm(kMargin), mm(y), mm(174), mm(7)), r.name);
    y += 8;
    p.setFont(font(9.5));
    const QString printed = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm");
    const QStringList facts = {
        r.customer.isEmpty() ? QString() : "Customer: " + r.customer,
        "Job file: " + QString::fromStdString(
                           std::filesystem::path(r.jobFile.toStdString()).filename().string()),
        "Job: " + r.jobId.left(12) + "    Printed: " + printed,
    };
    for (const QString& f : facts) {
        // A job with no customer leaves that line out, and the lines below move up.
        if (f.isEmpty()) continue;
        cell(p, QRectF(mm(kMargin), mm(y), mm(174), mm(5.5)), f);
        y += 5.5;
    }
    y += 4;
    // The summary, two columns of figures.
    const QString perHour =
        r.pagersPerHour > 0 ? QString::number(r.pagersPerHour, 'f', 1) : QString("-");
    const std::pair<QString, QString> summary[] = {
        {"Pagers", QString::number(r.lines.size())},
        {"Passed", QString::number(r.passed)},
        {"Failed", QString::number(r.failed)},
        {"Pending", QString::number(r.pending)},
        {"Started", r.startMs ? localTime(*r.startMs, "yyyy-MM-dd HH:mm") : QString("-")},
        {"Finished", r.endMs ? localTime(*r.endMs, "yyyy-MM-dd HH:mm") : QString("-")},
        {"Pagers per hour", perHour},
    };
    p.setPen(QPen(QColor(0xB0, 0xB0, 0xB0), mm(0.2)));
    p.setBrush(QColor(0xF4, 0xF4, 0xF4));
    // The box is 28 mm tall: four 6 mm lines plus 2 mm above and below.
    p.drawRect(QRectF(mm(kMargin), mm(y), mm(174), mm(4 * 6 + 4)));
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // Items 0 to 3 fill the left column and 4 to 6 the right, 87 mm across. Item 5, for example,
    // is the second line of the right column.
    for (int i = 0; i < 7; ++i) {
        const double x = kMargin + 4 + (i < 4 ? 0 : 87);
        const double top = y + 2 + (i < 4 ? i : i - 4) * 6;
        p.setFont(font(9.5));
        cell(p, QRectF(mm(x), mm(top), mm(35), mm(6)), summary[i].first);
        p.setFont(font(9.5, true));
        cell(p, QRectF(mm(x + 35), mm(top), mm(45), mm(6)), summary[i].second);
    }
    // The table always starts at 90 mm, whatever height the heading took, which is why firstRows
    // is counted from kFirstTableTop.
    y = kFirstTableTop;

    int page = 1;
    int onPage = 0;
    y = tableHeader(p, y);
    for (int i = 0; i < lineCount; ++i) {
        // A new page starts just before a row that would not fit. The full page gets its footer
        // first, and the header is repeated at the top margin.
        if (onPage == (page == 1 ? firstRows : otherRows)) {
            footer(p, r, page, pages);
            doc.writer().newPage();
            ++page;
            onPage = 0;
            y = tableHeader(p, kMargin);
        }
        const jobs::JobReportLine& l = r.lines[static_cast<std::size_t>(i)];
        // Shading goes by the row's overall index, so the stripes carry on unbroken across pages.
        if (i % 2 == 1) {
            p.fillRect(QRectF(mm(kMargin), mm(y), mm(174), mm(kRowHeight)),
                       QColor(0xF2, 0xF2, 0xF2));
        }
        // A row a runner holds is not done yet: the customer sees it as pending.
        const bool failed = l.result == jobs::RowState::Failed;
        // Any state other than Passed or Failed prints as "pending".
        const QString result = l.result == jobs::RowState::Passed ? QString("passed")
                               : failed                           ? QString("FAILED")
                                                                  : QString("pending");
        const QString values[] = {
            QString::number(l.row),
            l.capcodes,
            result,
            l.atMs ? localTime(*l.atMs, "yyyy-MM-dd HH:mm") : QString("-"),
            l.station.isEmpty() ? QString("-") : l.station,
            l.board.isEmpty() ? QString("-") : l.board,
            QString::number(l.attempts),
        };
        double x = kMargin;
        for (std::size_t c = 0; c < std::size(kColumns); ++c) {
            // Only the Result column of a failed row is bold.
            p.setFont(font(8, c == 2 && failed));
            cell(p, QRectF(mm(x + 1), mm(y), mm(kColumns[c].widthMm - 2), mm(kRowHeight)),
                 values[c], kColumns[c].align);
            x += kColumns[c].widthMm;
        }
        y += kRowHeight;
        ++onPage;
    }
    footer(p, r, page, pages);
    return doc.finish(p, why);
}

namespace {

// The QR code of `text` in the square of `side` mm at (`left`, `top`), with its quiet zone of
// four modules inside the square: with less, the name above and the text beside it keep some
// readers from finding the code.
void drawQr(QPainter& p, const QString& text, double left, double top, double side) {
    int width = 0;
    const std::vector<bool> modules = qrModules(text.toUtf8(), &width);
    if (width <= 0) return;
    const auto dark = [&](int row, int col) {
        return modules[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(col)];
    };
    // The square holds the code plus four quiet modules on each side. A 21-module code in 20 mm
    // gives modules of 20 / 29, about 0.69 mm.
    const double module = side / (width + 8);
    const double x0 = left + 4 * module;
    const double y0 = top + 4 * module;
    QPainterPath path;
    for (int row = 0; row < width; ++row) {
        // Runs of dark modules as one rectangle each: no hairlines between them.
        for (int col = 0; col < width;) {
            if (!dark(row, col)) {
                ++col;
                continue;
            }
            // Extends the run while modules stay dark, so a row with five dark modules in a row
            // adds one rectangle five modules wide.
            int end = col;
            while (end < width && dark(row, end)) ++end;
            path.addRect(QRectF(mm(x0 + col * module), mm(y0 + row * module),
                                mm((end - col) * module), mm(module)));
            col = end;
        }
    }
    // Winding fill keeps areas covered by more than one rectangle filled, where odd-even filling
    // would leave them empty.
    path.setFillRule(Qt::WindingFill);
    p.fillPath(path, Qt::black);
}

}  // namespace

std::optional<QByteArray> labelsPdf(const jobs::JobReport& r, QString* why,
                                    const LabelSheet& sheet) {
    PdfDocument doc("Labels: " + r.name);
    QPainter p;
    if (!p.begin(&doc.writer())) {
        *why = "the PDF writer could not start";
        return std::nullopt;
    }
    const int perSheet = sheet.columns * sheet.rows;
    constexpr double kPad = 2.5;
    constexpr double kNameHeight = 4.0;
    // The job's name across the top; the QR code below it on the left, the pager's facts on
    // its right.
    const double qrSide = sheet.labelHeightMm - 2 * kPad - kNameHeight;
    for (std::size_t i = 0; i < r.labels.size(); ++i) {
        // Labels fill a sheet row by row. With 3 columns and 24 per sheet, label 7 sits at column
        // 1, row 2 of the first sheet, and label 24 starts a new page.
        const int onSheet = static_cast<int>(i % static_cast<std::size_t>(perSheet));
        if (i > 0 && onSheet == 0) doc.writer().newPage();
        const jobs::JobLabel& label = r.labels[i];
        const int across = onSheet % sheet.columns;
        const int down = onSheet / sheet.columns;
        const double left = sheet.leftMm + across * sheet.pitchXMm;
        const double top = sheet.topMm + down * sheet.pitchYMm;

        p.setFont(font(6.5, true));
        cell(p,
             QRectF(mm(left + kPad), mm(top + kPad - 0.5), mm(sheet.labelWidthMm - 2 * kPad),
                    mm(kNameHeight)),
             r.name);
        const double qrTop = top + kPad + kNameHeight;

        drawQr(p, label.qrText, left + kPad, qrTop, qrSide);

        // The text column starts 1 mm right of the QR code and runs to the label's right pad.
        const double tx = left + kPad + qrSide + 1.0;
        const double tw = sheet.labelWidthMm - (tx - left) - kPad;
        double ty = qrTop + 1.5;
        const QStringList capcodes = label.capcodes.split(' ', Qt::SkipEmptyParts);
        p.setFont(font(10, true));
        // At most three capcodes are printed, one per line. The third notes how many were left
        // out, so five capcodes end with "C +2" on the third line.
        for (int c = 0; c < capcodes.size() && c < 3; ++c) {
            const bool more = c == 2 && capcodes.size() > 3;
            cell(p, QRectF(mm(tx), mm(ty), mm(tw), mm(4.8)),
                 more ? capcodes[c] + QString(" +%1").arg(capcodes.size() - 3) : capcodes[c]);
            ty += 4.8;
        }
        // The facts start below the capcodes, but never less than 16 mm below the QR top, so
        // labels with one capcode and labels with three line up.
        ty = std::max(ty + 1, qrTop + 16.0);
        p.setFont(font(7.5));
        if (!label.frequency.isEmpty()) {
            cell(p, QRectF(mm(tx), mm(ty), mm(tw), mm(3.8)), label.frequency);
            ty += 3.8;
        }
        // The date line is drawn even when blank (atMs not positive), so the "pager" line always
        // sits at the same height.
        cell(p, QRectF(mm(tx), mm(ty), mm(tw), mm(3.8)),
             label.atMs > 0 ? localTime(label.atMs, "yyyy-MM-dd") : QString());
        ty += 3.8;
        p.setFont(font(6.5));
        cell(p, QRectF(mm(tx), mm(ty), mm(tw), mm(3.5)), QString("pager %1").arg(label.row));
    }
    // With no labels, no label is drawn before the painter ends.
    return doc.finish(p, why);
}

}  // namespace tevra::report
