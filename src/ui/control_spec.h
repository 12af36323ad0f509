#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <vector>

namespace tevra {

enum class ControlKind {
    Panel,  // picture box used as a container
    Frame,  // captioned group
    Label,
    TextBox,
    ComboBox,
    CheckBox,
    OptionButton,  // round option button (mode buttons)
    Button,        // push button (tab buttons, alignment and Default buttons)
    ScrollBar,
    Slider,
};

// Where a control goes among its overlapping siblings, beyond the order of the table.
enum class Stacking {
    InOrder,  // later controls of the table lie over earlier ones
    Beneath,  // under every sibling (the capcode entry frames)
    OnTop,    // over every sibling (controls a click must reach when the layout overlaps them)
};

struct FontSpec {
    QString family;   // empty: the window font
    double size = 0;  // points; 0: the window font's size
    bool bold = false;
};

// One control of the main window as designed: geometry in twips relative to its container.
struct ControlSpec {
    QString array;   // control or control-array name, e.g. "txtAddr"
    int index = -1;  // element of a control array, -1 for a single control
    ControlKind kind = ControlKind::Label;
    QString container;  // name() of the container; empty for the window's client area
    int left = 0, top = 0, width = 0, height = 0;
    QString caption;    // caption, or text of a text box
    QStringList items;  // list items of a combo box
    QString tag;        // field tag, empty when unbound
    QString toolTip;
    FontSpec font;
    QColor foreground;  // invalid: default
    QColor background;  // invalid: default
    bool visible = true;
    bool border = false;   // single border (labels)
    bool centred = false;  // centred text (labels)
    bool transparent = false;
    int maxLength = 0;  // text boxes; 0: no limit
    bool readOnly = false;
    Stacking stacking = Stacking::InOrder;
    // Controls that the layout places over this one on purpose (a tab button over its label,
    // the first slot's controls over the second slot's in a Long pair, the panel in front).
    QStringList coveredBy;

    QString name() const {
        return index < 0 ? array : QStringLiteral("%1(%2)").arg(array).arg(index);
    }
};

// Every control of the main window, containers before their contents, in layout order.
const std::vector<ControlSpec>& form1Controls();

// Design client area of the main window, in twips.
inline constexpr int kForm1DesignWidth = 9390;
inline constexpr int kForm1DesignHeight = 6615;

}  // namespace tevra
