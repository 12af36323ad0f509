#pragma once

#include <QPixmap>
#include <QWidget>

namespace tevra {

// The window background: a texture drawn unscaled in tiles over the whole client area.
// Moving the mouse over it takes the keyboard focus, so an entry being edited is checked.
class TiledBackground : public QWidget {
    Q_OBJECT

  public:
    explicit TiledBackground(QWidget* parent = nullptr);
    static QPixmap texture();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    QPixmap texture_;
};

}  // namespace tevra
