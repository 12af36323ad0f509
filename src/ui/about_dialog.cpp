/*
 * Builds the fixed-size About box from layouts given in twips, converting each rectangle to pixels
 * at the dialog's logical dpi. The constructor places a drawn pager image, the port's title, the
 * version text and an OK button that closes the box through accept. paintEvent draws the two
 * separator lines from blueLineRect and whiteLineRect, and showEvent centres the box on its
 * screen.
 */
#include "ui/about_dialog.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "board/latin1.h"
#include "transfer/fixed_dialog.h"
#include "transfer/twips.h"
#include "ui/product_texts.h"

namespace tevra {

namespace {

// Twips, in client coordinates.
constexpr QRect kIconTwips{1500, 120, 2730, 690};
// The title and version labels span 5490 of the 5730-twip client width, leaving 120 twips on each
// side.
constexpr QRect kTitleTwips{120, 930, 5490, 405};
constexpr QRect kVersionTwips{120, 1395, 5490, 360};
constexpr QRect kOkTwips{2160, 2640, 1410, 465};
// The separator shares the labels' edges at 120 and 5610 twips. It sits between the version text,
// which ends at 1755, and the OK button, which starts at 2640.
constexpr int kLineLeftTwips = 120;
constexpr int kLineRightTwips = 5610;
constexpr int kLineTopTwips = 2100;

// &H00800000& is stored blue-green-red.
const QColor kDarkBlue{0, 0, 128};

// Each value is rounded on its own, so at 96 dpi {2160, 2640, 1410, 465} becomes {144, 176, 94,
// 31}.
QRect toPixels(const QRect& twips, const QPaintDevice& device) {
    return twipsToPixelRect(twips.x(), twips.y(), twips.width(), twips.height(), device);
}

QFont makeFont(const char* family, double points, bool bold) {
    QFont font(QString::fromLatin1(family));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A pager seen from the front: dark case, green display showing the name, three keys.
QPixmap drawPagerImage(QSize size, qreal dpr) {
    // The pixmap is sized in device pixels and given the ratio, so painting below keeps using
    // logical sizes while the image stays sharp on dense screens.
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);

    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(0, 0, size.width(), size.height());
    // Most proportions follow the height h, so the picture scales with the label it is drawn for.
    const qreal h = all.height();

    const QRectF body = all.adjusted(1, 1, -1, -1);
    QLinearGradient caseShade(body.topLeft(), body.bottomLeft());
    caseShade.setColorAt(0, QColor(0x5a, 0x60, 0x6b));
    caseShade.setColorAt(1, QColor(0x25, 0x28, 0x2e));
    p.setPen(QPen(QColor(0x15, 0x17, 0x1a), 1));
    p.setBrush(caseShade);
    p.drawRoundedRect(body, h * 0.3, h * 0.3);

    const QRectF screen(body.left() + h * 0.3, body.top() + h * 0.2, body.width() * 0.62,
                        body.height() - h * 0.4);
    p.setPen(QPen(QColor(0x10, 0x20, 0x10), 1));
    p.setBrush(QColor(0xb4, 0xd6, 0x9a));
    p.drawRoundedRect(screen, 3, 3);

    QFont lcd(QStringLiteral("Courier New"));
    lcd.setBold(true);
    // The 6-pixel floor keeps some text on a very short screen.
    lcd.setPixelSize(std::max(6, static_cast<int>(screen.height() * 0.7)));
    lcd.setLetterSpacing(QFont::PercentageSpacing, 120);
    p.setFont(lcd);
    p.setPen(QColor(0x1c, 0x36, 0x1c));
    p.drawText(screen, Qt::AlignCenter, QStringLiteral("TEVRA"));

    const qreal keysLeft = screen.right() + h * 0.25;
    const qreal keysWidth = body.right() - h * 0.25 - keysLeft;
    // The cap of a seventh of the strip keeps the three keys apart. Each is centred in one third
    // of the strip, and its diameter of at most 2/7 is under 1/3.
    const qreal radius = std::min(h * 0.14, keysWidth / 7);
    p.setPen(QPen(QColor(0x10, 0x10, 0x10), 1));
    p.setBrush(QColor(0xc8, 0xcc, 0xd2));
    for (int i = 0; i < 3; ++i) {
        const QPointF centre(keysLeft + keysWidth * (2 * i + 1) / 6, body.center().y() + h * 0.1);
        p.drawEllipse(centre, radius, radius);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe0, 0x30, 0x30));
    p.drawEllipse(QPointF(keysLeft + keysWidth / 2, body.top() + h * 0.22), h * 0.06, h * 0.06);
    return pixmap;
}

}  // namespace

frmAbout::frmAbout(PortKind port, QWidget* parent)
    : QDialog(parent),
      picIcon_(new QLabel(this)),
      lblTitle_(new QLabel(this)),
      lblVersion_(new QLabel(this)),
      cmdOK_(new QPushButton(this)) {
    setObjectName(QStringLiteral("frmAbout"));
    makeFixedDialog(*this);
    setWindowTitle(QString::fromLatin1(kCaption));
    setModal(true);
    setFixedSize(twipsToPixelsX(kClientWidthTwips, *this),
                 twipsToPixelsY(kClientHeightTwips, *this));

    QPalette pal = palette();
    // The box takes the application's highlight colour as its background, and the labels get white
    // text to stand out on it.
    pal.setColor(QPalette::Window, QGuiApplication::palette().color(QPalette::Highlight));
    setPalette(pal);
    setAutoFillBackground(true);

    QPalette white = pal;
    white.setColor(QPalette::WindowText, Qt::white);

    picIcon_->setObjectName(QStringLiteral("picIcon"));
    picIcon_->setGeometry(toPixels(kIconTwips, *this));
    // This runs after setGeometry, so the image matches the label's pixel size.
    picIcon_->setPixmap(drawPagerImage(picIcon_->size(), devicePixelRatioF()));

    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    lblTitle_->setGeometry(toPixels(kTitleTwips, *this));
    lblTitle_->setFont(makeFont("Arial", 12, false));
    lblTitle_->setPalette(white);
    lblTitle_->setAlignment(Qt::AlignCenter);
    lblTitle_->setText(titleFor(port));

    lblVersion_->setObjectName(QStringLiteral("lblVersion"));
    lblVersion_->setGeometry(toPixels(kVersionTwips, *this));
    lblVersion_->setFont(makeFont("Courier New", 10.5, true));
    lblVersion_->setPalette(white);
    lblVersion_->setAlignment(Qt::AlignCenter);
    lblVersion_->setText(QString::fromLatin1(kVersionText));

    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(toPixels(kOkTwips, *this));
    cmdOK_->setFont(makeFont("Arial", 10.5, true));
    // The button keeps the ordinary button look, not the box's highlight background.
    cmdOK_->setPalette(QGuiApplication::palette());
    cmdOK_->setText(QString::fromLatin1(kOkText));
    cmdOK_->setDefault(true);
    cmdOK_->setFocus();
    // Enter reaches the default button and Esc rejects through QDialog; both close the box.
    connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);
}

QString frmAbout::titleFor(PortKind port) {
    const QString suffix =
        QString::fromLatin1(port == PortKind::Usb ? kUsbTitleSuffix : kLptTitleSuffix);
    // A USB build gives the first five characters of the product name followed by "(USB) Pager
    // Programmer"; the other suffix starts with a space.
    return fromLatin1(kProductName).left(5) + suffix;
}

QRect frmAbout::blueLineRect() const {
    const int left = twipsToPixelsX(kLineLeftTwips, *this);
    const int right = twipsToPixelsX(kLineRightTwips, *this);
    return {left, twipsToPixelsY(kLineTopTwips, *this), right - left, 1};
}

QRect frmAbout::whiteLineRect() const {
    // Just beneath the blue one, so the pair reads as an etched rule.
    const QRect blue = blueLineRect();
    // The blue line is one pixel high, so its bottom is its top row, and this two-pixel line
    // starts on the next row.
    return {blue.left(), blue.bottom() + 1, blue.width(), 2};
}

void frmAbout::showEvent(QShowEvent* event) {
    // Centred on the screen, not over the main window.
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // Before the first show the frame is not known yet; the client area is centred then.
        const QSize frame = frameGeometry().size();
        move(area.x() + (area.width() - frame.width()) / 2,
             area.y() + (area.height() - frame.height()) / 2);
    }
    QDialog::showEvent(event);
}

void frmAbout::paintEvent(QPaintEvent* event) {
    // The lines are painted after QDialog's own painting, so they lie over the background.
    QDialog::paintEvent(event);
    QPainter p(this);
    p.fillRect(blueLineRect(), kDarkBlue);
    p.fillRect(whiteLineRect(), Qt::white);
}

}  // namespace tevra
