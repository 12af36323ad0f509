#include "ui/program_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Resources of a static library are registered by hand (outside any namespace).
static void registerResources() {
    Q_INIT_RESOURCE(program_icon);
}

namespace tevra {

namespace {

QIcon drawIcon() {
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

}  // namespace

QIcon programIcon() {
    // Drawn once: the application and the main window both ask for it at start-up, and eight
    // sizes of it cost as much as building a panel. Kept for the life of the process.
    static const QIcon* const icon = new QIcon(drawIcon());
    return *icon;
}

}  // namespace tevra
