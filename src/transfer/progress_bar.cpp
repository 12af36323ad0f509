/*
 * Draws a bar with a one-pixel border whose inner width fills from the left by position over
 * maximum. Each setter stores its value and redraws, and paintEvent takes the fill from
 * filledWidth.
 */
#include "transfer/progress_bar.h"

#include <QPainter>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace tevra {

namespace {
constexpr int kBorder = 1;
}

PB::PB(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(6);
}

void PB::setMax(double max) {
    max_ = max;
    update();
}

void PB::setPosition(double position) {
    position_ = position;
    // The transfer waits let events run, but a repaint now keeps the bar in step even
    // where they do not.
    repaint();
}

void PB::setProgressColor(const QColor& color) {
    color_ = color;
    update();
}

int PB::filledWidth() const {
    const int inner = std::max(0, width() - 2 * kBorder);
    // A maximum of zero or below gives no ratio, so any positive position fills the whole bar.
    // Example: width 102 leaves inner 100, so 38 of 76 fills 50 pixels.
    if (max_ <= 0) return position_ > 0 ? inner : 0;
    const double fraction = std::clamp(position_ / max_, 0.0, 1.0);
    return static_cast<int>(std::lround(fraction * inner));
}

void PB::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect outer = rect();
    p.fillRect(outer, palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(outer.adjusted(0, 0, -1, -1));
    const int filled = filledWidth();
    if (filled > 0) {
        p.fillRect(QRect(kBorder, kBorder, filled, height() - 2 * kBorder), color_);
    }
}

}  // namespace tevra
