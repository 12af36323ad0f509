#pragma once

#include <QDialog>
#include <QString>

#include "board/port_kind.h"

class QLabel;
class QPushButton;

namespace tevra {

// The About box. Modal; OK, Enter, Esc and the close button all just close it.
// Create it on the stack and exec() it: it does not delete itself.
class frmAbout : public QDialog {
    Q_OBJECT

  public:
    static constexpr char kCaption[] = "About ";
    static constexpr char kUsbTitleSuffix[] = "(USB) Pager Programmer";
    static constexpr char kLptTitleSuffix[] = " Pager Programmer";
    static constexpr char kVersionText[] = "Version 1.00(2013.3.14)";
    static constexpr char kOkText[] = "OK";

    // Layout in twips; the client area of the box.
    static constexpr int kClientWidthTwips = 5730;
    static constexpr int kClientHeightTwips = 3735;

    explicit frmAbout(PortKind port, QWidget* parent = nullptr);

    // The product name cut to its first five characters, then the link the build drives.
    static QString titleFor(PortKind port);

    QLabel* picIcon() const { return picIcon_; }
    QLabel* lblTitle() const { return lblTitle_; }
    QLabel* lblVersion() const { return lblVersion_; }
    QPushButton* cmdOK() const { return cmdOK_; }

    // Rows (pixels, client coordinates) of the two separator lines.
    QRect whiteLineRect() const;
    QRect blueLineRect() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* picIcon_;
    QLabel* lblTitle_;
    QLabel* lblVersion_;
    QPushButton* cmdOK_;
};

}  // namespace tevra
