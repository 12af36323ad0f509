/*
 * Paints a widget's background by tiling a generated 64 by 64 grain texture, made once in the
 * constructor, across the parent's area. A mouse move over it takes the keyboard focus.
 */
#include "ui/tiled_background.h"

#include <QPainter>
#include <QRandomGenerator>

namespace tevra {

TiledBackground::TiledBackground(QWidget* parent) : QWidget(parent), texture_(texture()) {
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

QPixmap TiledBackground::texture() {
    // A quiet brushed-steel grain; seeded so every run paints the same.
    QImage img(64, 64, QImage::Format_RGB32);
    // A fixed seed gives the same pixels on every run.
    QRandomGenerator gen(0x7E5A);
    for (int y = 0; y < img.height(); ++y) {
        // Each row gets a base of 196 to 205 and each pixel adds 0 to 7, so v runs from 196 to
        // 212. The blue channel, v + 6, peaks at 218 and never passes 255.
        const int row = 196 + static_cast<int>(gen.bounded(10));
        for (int x = 0; x < img.width(); ++x) {
            const int v = row + static_cast<int>(gen.bounded(8));
            img.setPixel(x, y, qRgb(v - 6, v - 2, v + 6));
        }
    }
    return QPixmap::fromImage(img);
}

void TiledBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = texture_.width();
    const int h = texture_.height();
    const QWidget* client = parentWidget() ? parentWidget() : this;
    // The <= draws a partial tile at the far edge: a width of 130 gives tiles at 0, 64 and 128.
    for (int i = 0; i <= client->width() / w; ++i) {
        for (int j = 0; j <= client->height() / h; ++j) p.drawPixmap(i * w, j * h, texture_);
    }
}

void TiledBackground::mouseMoveEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    QWidget::mouseMoveEvent(event);
}

}  // namespace tevra
