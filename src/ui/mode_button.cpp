/*
 * Draws a radio button as a ring or a filled disc followed by its text, all sized from the
 * widget's font. indicatorSide sets the circle's size, sizeHint and indicatorRect place it, and
 * paintEvent paints the circle, the text and the focus frame.
 */
#include "ui/mode_button.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace tevra {

int ModeButton::indicatorSide() const {
    // At least 9 pixels, otherwise four fifths of the ascent: an ascent of 15 gives 12.
    return std::max(9, fontMetrics().ascent() * 4 / 5);
}

QSize ModeButton::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    const int side = indicatorSide();
    // Width is a margin, the circle, a gap of half a circle, the text and a margin. Height is the
    // taller of circle and line, plus 2.
    return {kMargin + side + side / 2 + fm.horizontalAdvance(text()) + kMargin,
            std::max(side, fm.height()) + 2};
}

QRect ModeButton::indicatorRect() const {
    const int side = indicatorSide();
    return {kMargin, (height() - side) / 2, side, side};
}

void ModeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink = palette().color(QPalette::WindowText);
    if (!isEnabled()) ink.setAlphaF(0.6f);

    // Inset by half the 1.5-pixel pen so the stroke stays inside the indicator rectangle.
    const QRectF ring = QRectF(indicatorRect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen(ink, 1.5));
    p.setBrush(isChecked() ? QBrush(ink) : QBrush(Qt::NoBrush));
    p.drawEllipse(ring);

    const QRect r = indicatorRect();
    // The text starts half a circle past the ring's right edge, the same gap sizeHint allows for.
    const QRect textRect(r.right() + r.width() / 2, 0, width() - r.right() - r.width() / 2,
                         height());
    p.setPen(ink);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = textRect.adjusted(-1, 1, 1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

}  // namespace tevra
