#pragma once

#include <QColor>
#include <QWidget>

namespace tevra {

// The transfer window's progress bar: a maximum, a position and a bar colour. The filled
// part is position / max of the width; a position above the maximum shows a full bar
// (QProgressBar would ignore such a value).
class PB : public QWidget {
    Q_OBJECT

  public:
    explicit PB(QWidget* parent = nullptr);

    double max() const { return max_; }
    void setMax(double max);
    double position() const { return position_; }
    void setPosition(double position);
    QColor progressColor() const { return color_; }
    void setProgressColor(const QColor& color);

    // Filled width in pixels for the current values, 0..inner width.
    int filledWidth() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double max_ = 76;
    double position_ = 0;
    QColor color_{128, 0, 128};
};

}  // namespace tevra
