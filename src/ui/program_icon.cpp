#include "ui/program_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Resources of a static library are registered by hand (outside any namespace).
static void registerResources() {
    Q_INIT_RESOURCE(tevra_ui);
}

namespace tevra {

QIcon programIcon() {
    registerResources();
    QSvgRenderer svg(QStringLiteral(":/tevra/tevra.svg"));
    if (!svg.isValid()) return {};
    QIcon icon;
    // Rendered here rather than left to an image plugin, so the icon needs no plugin at run time.
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace tevra
