#pragma once

#include <QColor>
#include <QWidget>

namespace tevra {

// Horizontal slider with a grooved track and a raised thumb. Unlike QSlider it raises
// Changed on every assignment of Value, also when the value stays the same: the contrast
// handler relies on that to rewrite its table byte on each load. With the keyboard focus, the
// arrow keys move it by one, Home and End to Min and Max, and so does the wheel; without the
// focus the wheel passes it by.
class ctlEBSlider : public QWidget {
    Q_OBJECT
    // Property names as the window layout stores them.
    Q_PROPERTY(int Min READ min WRITE setMin)
    Q_PROPERTY(int Max READ max WRITE setMax)
    Q_PROPERTY(int Value READ value WRITE setValue NOTIFY Changed)
    Q_PROPERTY(int SliderWidth READ sliderWidth WRITE setSliderWidth)
    Q_PROPERTY(QColor SliderColor READ sliderColor WRITE setSliderColor)
    Q_PROPERTY(int BorderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(int Orientation READ orientation WRITE setOrientation)

  public:
    static constexpr int kDefaultMin = 0;
    static constexpr int kDefaultMax = 100;
    static constexpr int kDefaultValue = 50;
    static constexpr int kDefaultSliderWidth = 315;  // twips
    static constexpr int kHorizontal = 0;

    // Edge flags of BorderStyle; 0 draws no border.
    static constexpr int kBorderRaisedOuter = 1;
    static constexpr int kBorderSunkenOuter = 2;
    static constexpr int kBorderRaisedInner = 4;
    static constexpr int kBorderSunkenInner = 8;

    explicit ctlEBSlider(QWidget* parent = nullptr);

    int min() const { return min_; }
    // Refused (false, nothing changes) when above Max. Pulls Value up into range.
    bool setMin(int newMin);
    int max() const { return max_; }
    // Refused (false, nothing changes) when not above Min. Pulls Value down into range.
    bool setMax(int newMax);

    int value() const { return value_; }
    // Clamps into Min..Max, places the thumb and raises Changed, whatever the old value.
    void setValue(int newValue);

    // Thumb width in twips; refused when not positive.
    int sliderWidth() const { return sliderWidthTwips_; }
    bool setSliderWidth(int twips);

    // The button-face colour of the palette until a colour is set; an invalid colour
    // goes back to that default.
    QColor sliderColor() const;
    void setSliderColor(const QColor& color);

    int borderStyle() const { return borderStyle_; }
    void setBorderStyle(int edgeFlags);

    int orientation() const { return kHorizontal; }
    // Only horizontal exists; any other value is refused.
    bool setOrientation(int orientation);

    // Thumb geometry in pixels, for the window and for tests.
    int thumbLeft() const;
    int thumbWidthPixels() const;

  signals:
    void Changed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    // Pixels the thumb can travel: track width less thumb width, never negative.
    int travel() const;
    int thumbLeftForValue() const;
    void placeThumb();
    void centreThumbOn(double x);

    int min_ = kDefaultMin;
    int max_ = kDefaultMax;
    int value_ = kDefaultValue;
    int sliderWidthTwips_ = kDefaultSliderWidth;
    QColor sliderColor_;  // invalid: palette button colour
    int borderStyle_ = 0;
    int thumbLeft_ = 0;
    // Track width thumbLeft_ was worked out for; a hidden widget gets its resize event
    // only when shown, so a stale position is recomputed on demand.
    int placedForWidth_ = -1;
    // Wheel turns short of a notch (fine-grained wheels), kept for the next event.
    int wheelRest_ = 0;
};

}  // namespace tevra
