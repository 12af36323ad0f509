#pragma once

#include <QComboBox>

namespace tevra {

// A drop-down list that makes its popup list only when the list first opens. QComboBox makes
// the popup at every font change, just to hand it the font; the main window sets the fonts of
// its sixty lists when it is built and at every resize, and those popups were about half of
// each relayout and a fifth of start-up. Looks, size hint and popup are QComboBox's own.
//
// The wheel changes the list only while it has the keyboard focus; over a list it merely
// passes, the wheel goes on to what lies under it (a list scrolled past changes nothing).
class DropDownBox : public QComboBox {
    Q_OBJECT

  public:
    explicit DropDownBox(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The height of sizeHint(), without measuring every item's width for it: the styles size
    // a list's height apart from its width.
    int hintHeight() const;
    void showPopup() override;
    // Whether the popup list exists yet.
    bool popupMade() const;

  protected:
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void applyPendingFont();
    // The hint's content height for the box's font, and the style's size around contents.
    int contentHeight(bool hasIcon) const;
    QSize styledSize(int width, int height) const;

    // A font change reached the box while it had no popup; QComboBox has not seen it.
    bool fontPending_ = false;
};

}  // namespace tevra
