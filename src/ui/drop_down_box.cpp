#include "ui/drop_down_box.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tevra {

DropDownBox::DropDownBox(QWidget* parent) : QComboBox(parent) {
    // Not Qt::WheelFocus: a wheel notch passing over the list does not take the focus to it.
    setFocusPolicy(Qt::StrongFocus);
}

void DropDownBox::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    applyPendingFont();  // QComboBox makes the popup here if it has none yet
    QComboBox::wheelEvent(event);
}

void DropDownBox::applyPendingFont() {
    if (!fontPending_) return;
    // The font change QComboBox missed: it makes the popup with the box's font now.
    fontPending_ = false;
    QEvent change(QEvent::FontChange);
    QComboBox::changeEvent(&change);
}

bool DropDownBox::popupMade() const {
    // QComboBox makes its popup as a child window of the box.
    const auto kids = children();
    return std::any_of(kids.begin(), kids.end(), [](const QObject* c) {
        return c->isWidgetType() && static_cast<const QWidget*>(c)->isWindow();
    });
}

void DropDownBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange && !popupMade()) {
        fontPending_ = true;
        // NOLINTNEXTLINE(bugprone-parent-virtual-call): QComboBox's would make the popup
        QWidget::changeEvent(event);
        return;
    }
    if (event->type() == QEvent::FontChange) fontPending_ = false;
    QComboBox::changeEvent(event);
}

void DropDownBox::showPopup() {
    applyPendingFont();
    QComboBox::showPopup();
}

QSize DropDownBox::sizeHint() const {
    if (!fontPending_) return QComboBox::sizeHint();
    // QComboBox keeps the hint of the font it last saw; this is its reckoning for the font the
    // box has now (a list that is not editable; wide enough for its longest item).
    const QFontMetrics fm = fontMetrics();
    const QSize icon = iconSize();
    bool hasIcon = false;
    int width = count() == 0 ? 7 * fm.horizontalAdvance(QLatin1Char('x')) : -1;
    for (int i = 0; i < count(); ++i) {
        int w = fm.boundingRect(itemText(i)).width();
        if (!itemIcon(i).isNull()) {
            hasIcon = true;
            w += icon.width() + 4;
        }
        width = std::max(width, w);
    }
    if (!placeholderText().isEmpty()) {
        width = std::max(width, fm.boundingRect(placeholderText()).width());
    }
    return styledSize(width, contentHeight(hasIcon));
}

int DropDownBox::hintHeight() const {
    // QComboBox keeps its hint once reckoned; the pending reckoning would measure every item.
    if (!fontPending_) return QComboBox::sizeHint().height();
    bool hasIcon = false;
    for (int i = 0; i < count() && !hasIcon; ++i) hasIcon = !itemIcon(i).isNull();
    return styledSize(0, contentHeight(hasIcon)).height();
}

int DropDownBox::contentHeight(bool hasIcon) const {
    int height = std::max(static_cast<int>(std::ceil(QFontMetricsF(font()).height())), 14) + 2;
    if (hasIcon) height = std::max(height, iconSize().height() + 2);
    return height;
}

QSize DropDownBox::styledSize(int width, int height) const {
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(width, height), this);
}

}  // namespace tevra
