#pragma once

#include <QRadioButton>

namespace tevra {

// The option buttons of the teal mode strip. The style's own indicator is drawn for a light
// background: on teal its empty circle reads as the selected one. Here the selected mode shows
// a solid white disc and the other an empty white ring, both sized with the text.
class ModeButton : public QRadioButton {
    Q_OBJECT

  public:
    using QRadioButton::QRadioButton;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Where the disc or ring is drawn, in the button's coordinates.
    QRect indicatorRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

  private:
    int indicatorSide() const;
    static constexpr int kMargin = 3;  // pixels
};

}  // namespace tevra
