#include "ui/eb_slider.h"

#include <qdrawutil.h>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "transfer/twips.h"

namespace tevra {

namespace {

// Groove ends sit one pixel (at 96 dpi) inside the control.
constexpr int kGrooveInsetTwips = 15;

// num / den rounded to the nearest whole number, halves to the even one; den > 0.
std::int64_t divideRoundHalfEven(std::int64_t num, std::int64_t den) {
    std::int64_t q = num / den;
    std::int64_t r = num % den;
    if (r < 0) {  // make it a floor division
        --q;
        r += den;
    }
    if (2 * r > den || (2 * r == den && (q % 2) != 0)) ++q;
    return q;
}

// One-pixel edge: the first colour on the top and left, the second on the bottom and right.
void drawEdge(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace

ctlEBSlider::ctlEBSlider(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    placeThumb();
}

bool ctlEBSlider::setMin(int newMin) {
    if (newMin > max_) return false;
    min_ = newMin;
    if (value_ < min_) {
        setValue(min_);
    } else {
        placeThumb();
    }
    return true;
}

bool ctlEBSlider::setMax(int newMax) {
    if (newMax <= min_) return false;
    max_ = newMax;
    if (value_ > max_) {
        setValue(max_);
    } else {
        placeThumb();
    }
    return true;
}

void ctlEBSlider::setValue(int newValue) {
    value_ = std::clamp(newValue, min_, max_);
    placeThumb();
    emit Changed();
}

bool ctlEBSlider::setSliderWidth(int twips) {
    if (twips <= 0) return false;
    sliderWidthTwips_ = twips;
    placeThumb();
    return true;
}

QColor ctlEBSlider::sliderColor() const {
    return sliderColor_.isValid() ? sliderColor_ : palette().color(QPalette::Button);
}

void ctlEBSlider::setSliderColor(const QColor& color) {
    sliderColor_ = color;
    update();
}

void ctlEBSlider::setBorderStyle(int edgeFlags) {
    borderStyle_ = edgeFlags & (kBorderRaisedOuter | kBorderSunkenOuter | kBorderRaisedInner |
                                kBorderSunkenInner);
    update();
}

bool ctlEBSlider::setOrientation(int orientation) {
    return orientation == kHorizontal;
}

int ctlEBSlider::thumbWidthPixels() const {
    return std::max(1, twipsToPixelsX(sliderWidthTwips_, *this));
}

int ctlEBSlider::travel() const {
    return std::max(0, width() - thumbWidthPixels());
}

int ctlEBSlider::thumbLeftForValue() const {
    // Min may equal Max (a Min equal to Max is accepted); the thumb then rests at the left.
    const std::int64_t span = std::int64_t{max_} - min_;
    if (span <= 0) return 0;
    const std::int64_t offset = std::int64_t{value_} - min_;
    return static_cast<int>(divideRoundHalfEven(offset * travel(), span));
}

int ctlEBSlider::thumbLeft() const {
    return placedForWidth_ == width() ? thumbLeft_ : thumbLeftForValue();
}

void ctlEBSlider::placeThumb() {
    thumbLeft_ = thumbLeftForValue();
    placedForWidth_ = width();
    update();
}

void ctlEBSlider::centreThumbOn(double x) {
    const int room = travel();
    const double left = std::floor(x - thumbWidthPixels() / 2.0);
    thumbLeft_ = static_cast<int>(std::clamp(left, 0.0, static_cast<double>(room)));
    placedForWidth_ = width();
    const std::int64_t span = std::int64_t{max_} - min_;
    // Without room to travel, or with a one-value range, the position says nothing about
    // the value: keep it rather than divide by zero.
    if (room > 0 && span > 0) {
        // thumbLeft / (room / span) + Min, in whole numbers so halves are exact.
        const std::int64_t num = std::int64_t{thumbLeft_} * span + std::int64_t{min_} * room;
        value_ =
            static_cast<int>(std::clamp<std::int64_t>(divideRoundHalfEven(num, room), min_, max_));
    }
    update();
    emit Changed();
}

void ctlEBSlider::mousePressEvent(QMouseEvent* event) {
    centreThumbOn(event->position().x());
    event->accept();
}

void ctlEBSlider::mouseMoveEvent(QMouseEvent* event) {
    // Moves arrive only while a button is held (no mouse tracking); only the left one drags.
    if (event->buttons() & Qt::LeftButton) centreThumbOn(event->position().x());
    event->accept();
}

void ctlEBSlider::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Down:
            setValue(value_ - 1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Up:
            setValue(value_ + 1);
            break;
        case Qt::Key_Home:
            setValue(min_);
            break;
        case Qt::Key_End:
            setValue(max_);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void ctlEBSlider::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    constexpr int kNotch = 120;  // QWheelEvent's eighths of a degree per notch
    wheelRest_ += event->angleDelta().y();
    const int notches = wheelRest_ / kNotch;
    wheelRest_ -= notches * kNotch;
    if (notches != 0) setValue(value_ + notches);
    event->accept();
}

void ctlEBSlider::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ctlEBSlider::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    wheelRest_ = 0;
    update();
}

void ctlEBSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeThumb();
}

void ctlEBSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const int w = width() - 1;
    const int h = height() - 1;
    const int inset = twipsToPixelsX(kGrooveInsetTwips, *this);
    const int y = h / 2;

    // Etched groove: shadow line with a highlight just beneath it.
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(inset, y, w - inset, y);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(inset, y + 1, w - inset, y + 1);

    const QBrush face(sliderColor());
    const QRect thumb(thumbLeft(), 0, thumbWidthPixels(), h);
    qDrawShadePanel(&p, thumb, pal, false, 1, &face);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = thumb.adjusted(1, 1, 0, 0);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }

    const QRect outer = rect();
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    const QColor light = pal.color(QPalette::Light);
    const QColor dark = pal.color(QPalette::Dark);
    const QColor shadow = pal.color(QPalette::Shadow);
    const QColor mid = pal.color(QPalette::Midlight);
    if (borderStyle_ & kBorderRaisedOuter) drawEdge(p, outer, mid, shadow);
    if (borderStyle_ & kBorderSunkenOuter) drawEdge(p, outer, dark, light);
    if (borderStyle_ & kBorderRaisedInner) drawEdge(p, inner, light, dark);
    if (borderStyle_ & kBorderSunkenInner) drawEdge(p, inner, shadow, mid);
}

}  // namespace tevra
