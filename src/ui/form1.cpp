#include "ui/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <utility>

#include "board/latin1.h"
#include "settings/capcode_editor.h"
#include "table/builtin_tables.h"
#include "table/factory.h"
#include "transfer/twips.h"
#include "ui/about_dialog.h"
#include "ui/checked_entry.h"
#include "ui/drop_down_box.h"
#include "ui/eb_slider.h"
#include "ui/entry_box.h"
#include "ui/file_dialogs.h"
#include "ui/mode_button.h"
#include "ui/product_texts.h"
#include "ui/program_icon.h"
#include "ui/tiled_background.h"

namespace tevra {

namespace {

constexpr double kWindowFontSize = 9;
const char* const kWindowFont = "Courier New";

void setColours(QWidget* w, const ControlSpec& s) {
    QPalette pal = w->palette();
    if (s.background.isValid() && !s.transparent) {
        pal.setColor(QPalette::Window, s.background);
        pal.setColor(QPalette::Button, s.background);
        w->setAutoFillBackground(true);
    }
    if (s.foreground.isValid()) {
        pal.setColor(QPalette::WindowText, s.foreground);
        pal.setColor(QPalette::ButtonText, s.foreground);
    }
    w->setPalette(pal);
}

}  // namespace

Form1::Form1(PortKind portKind, MessageBoxes& messageBoxes, QWidget* parent)
    : QMainWindow(parent),
      portKind_(portKind),
      messageBoxes_(messageBoxes),
      capcodes_(std::make_unique<CapcodeEditor>(table_)) {
    setObjectName("Form1");
    QFont font(kWindowFont);
    font.setPointSizeF(kWindowFontSize);
    setFont(font);

    client_ = new QWidget(this);
    client_->setObjectName("client");
    setCentralWidget(client_);

    buildMenus();
    buildControls();
    entryChecks_ = new EntryChecks(picTabBack(), messageBoxes_, ValidationFailed, this);
    wireHandlers();

    timer1_.setSingleShot(false);
    connect(&timer1_, &QTimer::timeout, this, &Form1::timer1Tick);

    DesignWidth = twipsToPixelsX(kForm1DesignWidth, *this);
    DesignHeight = twipsToPixelsY(kForm1DesignHeight, *this);
    client_->resize(DesignWidth, DesignHeight);
    resize(DesignWidth, DesignHeight + menuBar()->sizeHint().height());
    // The designed size is the smallest at which every control and text has its room.
    client_->setMinimumSize(DesignWidth, DesignHeight);
    client_->installEventFilter(this);
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { showCapcodeControl(now); });
}

Form1::~Form1() {
    // The controls are deleted after this, and the focus moves among them as they go.
    disconnect(qApp, nullptr, this, nullptr);
}

const std::vector<ControlSpec>& Form1::controlSpecs() const {
    return form1Controls();
}

QWidget* Form1::control(const QString& name) const {
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : entries_[static_cast<std::size_t>(*it)].widget;
}

QCheckBox* Form1::chkCtl(int index) const {
    return ctl<QCheckBox>(QStringLiteral("chkCtl(%1)").arg(index));
}
QComboBox* Form1::cboCtl(int index) const {
    return ctl<QComboBox>(QStringLiteral("cboCtl(%1)").arg(index));
}
QLineEdit* Form1::txtAddr(int slot) const {
    return ctl<QLineEdit>(QStringLiteral("txtAddr(%1)").arg(slot));
}
QWidget* Form1::picTabBack() const {
    return control("picTabBack");
}
QAction* Form1::action(const QString& name) const {
    return actions_.value(name);
}

void Form1::buildMenus() {
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): each call names both, below
    auto add = [this](QMenu* menu, const QString& name, const QString& text,
                      const QKeySequence& key) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        if (!key.isEmpty()) a->setShortcut(key);
        actions_.insert(name, a);
        return a;
    };
    QMenu* file = menuBar()->addMenu("File");
    file->setObjectName("mnuFile");
    connect(add(file, "mnuLBFF", "Open", QKeySequence("Ctrl+O")), &QAction::triggered, this,
            &Form1::mnuLBFFClicked);
    connect(add(file, "mnuSBTF", "Save", QKeySequence("Ctrl+S")), &QAction::triggered, this,
            &Form1::mnuSBTFClicked);
    file->addSeparator();
    connect(add(file, "mnuExit", "Exit", QKeySequence("Ctrl+E")), &QAction::triggered, this,
            [] { QCoreApplication::exit(0); });

    mnuPager_ = menuBar()->addMenu("Pager");
    mnuPager_->setObjectName("mnuPager");
    const struct {
        const char* name;
        const char* text;
        Qt::Key key;
        TransferOpCode op;
    } pager[] = {{"mnuRead", "Read", Qt::Key_F3, TransferOpCode::Read},
                 {"mnuWrite", "Write", Qt::Key_F4, TransferOpCode::Write},
                 {"mnuVerify", "Verfy", Qt::Key_F9, TransferOpCode::Verify}};
    for (const auto& p : pager) {
        const TransferOpCode op = p.op;
        connect(add(mnuPager_, p.name, p.text, QKeySequence(p.key)), &QAction::triggered, this,
                [this, op] { pagerCommand(op); });
    }

    QMenu* help = menuBar()->addMenu("Help");
    help->setObjectName("mnuHelp");
    connect(add(help, "mnuAbout", "About", {}), &QAction::triggered, this, [this] {
        frmAbout about(portKind_, this);
        // The parallel-port build has no message line: the box is where the search's
        // outcome can be looked up.
        about.setToolTip(boardDetail_);
        about.exec();
    });
}

void Form1::buildControls() {
    const auto& specs = form1Controls();
    entries_.reserve(specs.size());
    for (const ControlSpec& s : specs) {
        QWidget* parent = s.container.isEmpty() ? client_ : control(s.container);
        Q_ASSERT(parent);
        QWidget* w = nullptr;
        switch (s.kind) {
            case ControlKind::Panel:
                if (s.array == "picTabBack") {
                    w = new TiledBackground(parent);
                } else {
                    w = new QWidget(parent);
                    w->setFocusPolicy(Qt::ClickFocus);
                }
                break;
            case ControlKind::Frame:
                w = new QGroupBox(s.caption, parent);
                break;
            case ControlKind::Label: {
                auto* l = new QLabel(s.caption, parent);
                if (s.border) l->setFrameShape(QFrame::Box);
                l->setAlignment(s.centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
                w = l;
                break;
            }
            case ControlKind::TextBox: {
                auto* e = new EntryBox(parent);
                e->setText(s.caption);
                e->setTypingLimit(s.maxLength);
                e->setReadOnly(s.readOnly);
                if (s.readOnly) {
                    // The capcode entry frames: a border only, their "E" never shows.
                    e->setFocusPolicy(Qt::NoFocus);
                    QPalette pal = e->palette();
                    pal.setColor(QPalette::Text, pal.color(QPalette::Base));
                    e->setPalette(pal);
                }
                w = e;
                break;
            }
            case ControlKind::ComboBox: {
                auto* c = new DropDownBox(parent);
                c->addItems(s.items);
                // A drop-down list starts with nothing selected, so the first load of
                // every list runs its change handler.
                c->setCurrentIndex(-1);
                w = c;
                break;
            }
            case ControlKind::CheckBox:
                w = new QCheckBox(s.caption, parent);
                break;
            case ControlKind::OptionButton:
                w = new ModeButton(s.caption, parent);
                break;
            case ControlKind::Button: {
                auto* b = new QPushButton(s.caption, parent);
                if (s.array.startsWith("EMopt")) {
                    b->setCursor(Qt::PointingHandCursor);
                    // Tab reaches a tab button; a click leaves the focus for the panel switch
                    // to move, once the entry being edited has been checked.
                    b->setFocusPolicy(Qt::TabFocus);
                }
                w = b;
                break;
            }
            case ControlKind::ScrollBar:
                w = new QScrollBar(Qt::Vertical, parent);
                break;
            case ControlKind::Slider: {
                auto* sl = new ctlEBSlider(parent);
                sl->setSliderWidth(150);
                sl->setMax(8);
                sl->setMin(1);
                sl->setValue(4);
                w = sl;
                break;
            }
        }
        w->setObjectName(s.name());
        w->setProperty("tag", s.tag);
        if (!s.toolTip.isEmpty()) w->setToolTip(s.toolTip);
        QFont f(s.font.family.isEmpty() ? QString(kWindowFont) : s.font.family);
        const double size = s.font.size > 0 ? s.font.size : kWindowFontSize;
        f.setPointSizeF(size);
        f.setBold(s.font.bold);
        w->setFont(f);
        setColours(w, s);
        // A child shows with its window unless hidden; showing it here would size it to its
        // hint (fonts loaded, text measured) before it is placed.
        if (!s.visible) w->hide();

        Entry e;
        e.design = s;
        e.widget = w;
        e.designFontSize = size;
        byName_.insert(s.name(), static_cast<int>(entries_.size()));
        entries_.push_back(std::move(e));
    }
    for (const Entry& e : entries_) {
        if (isModeRuleControl(e.design)) modeRuleControls_.insert(e.widget);
    }
    // Design geometry, before the first resize.
    for (Entry& e : entries_) placeControl(e, 1.0, 1.0);
    // Each lowered control goes under the ones lowered before it, so in a Long pair the first
    // slot's frame stays over the second's.
    for (Entry& e : entries_) {
        if (e.design.stacking == Stacking::Beneath) e.widget->lower();
    }
    for (Entry& e : entries_) {
        if (e.design.stacking == Stacking::OnTop) e.widget->raise();
    }
    for (int k = 0; k < 8; ++k) {
        auto* sht = ctl<QComboBox>(QStringLiteral("cboCapSht(%1)").arg(k));
        sht->setCurrentIndex(0);
        sht->setEnabled(false);
    }
    // The panels behind the one in front are hidden: what the technician cannot see takes
    // neither the focus nor a key.
    control("picSet")->raise();
    control("picSet2")->hide();
    control("picSet5")->hide();
    // Tab buttons above their labels.
    for (const char* b : {"EMoptCode", "EMoptStatus", "EMoptPrompts"}) control(b)->raise();
    ctl<QRadioButton>("ModifyOpt")->setChecked(true);
}

void Form1::placeControl(Entry& e, double ex, double fy) {
    const ControlSpec& s = e.design;
    QWidget* w = e.widget;
    const double fontSize = e.designFontSize * std::min(ex, fy);
    if (fontSize > 0) {
        QFont f = w->font();
        f.setPointSizeF(fontSize);
        w->setFont(f);
    }
    QRect r = twipsToPixelRect(s.left * ex, s.top * fy, s.width * ex, s.height * fy, *this);
    if (s.kind == ControlKind::ComboBox) r.setHeight(static_cast<DropDownBox*>(w)->hintHeight());
    w->setGeometry(r);
}

void Form1::recordDesignGeometry() {
    // Appended to every tag, behind the field tag, which stops at its fourth item.
    for (Entry& e : entries_) {
        const ControlSpec& s = e.design;
        QString tag = s.tag + ",#";
        tag += QStringLiteral("%1#%2#%3#%4#").arg(s.left).arg(s.top).arg(s.width).arg(s.height);
        tag += QStringLiteral("%1#").arg(e.designFontSize);
        e.widget->setProperty("tag", tag);
    }
}

void Form1::applyProportionalLayout() {
    if (DesignWidth <= 0 || DesignHeight <= 0 || client_->size() == laidOutFor_) return;
    laidOutFor_ = client_->size();
    const double ex = static_cast<double>(client_->width()) / DesignWidth;
    const double fy = static_cast<double>(client_->height()) / DesignHeight;
    if (ex <= 0 || fy <= 0) return;  // minimized
    // One repaint of the client area afterwards rather than a dirty region per moved control.
    const bool updates = client_->updatesEnabled();
    client_->setUpdatesEnabled(false);
    for (Entry& e : entries_) placeControl(e, ex, fy);
    RowPitch = control("Label1(1)")->y() - control("Label1(0)")->y();
    CapFrameHeight = control("Frame1(0)")->height();
    ChkCapLen();
    client_->setUpdatesEnabled(updates);
}

void Form1::LoadFactoryDefaults() {
    table_ = defaultBlocksImage();
    const auto prefix = portKind_ == PortKind::Usb ? kCaptionUsbPrefix : kCaptionLptPrefix;
    setWindowTitle(fromLatin1(prefix) + fromLatin1(kProductName));
    control("lblMsg")->setHidden(portKind_ != PortKind::Usb);
    // The band choice copies record pair 5 and loads every control.
    ctl<QComboBox>("cboDft")->setCurrentIndex(2);
}

void Form1::load(StartupSearch search) {
    if (hooks_.calibrateBitDelay) hooks_.calibrateBitDelay();
    RowPitch = control("Label1(1)")->y() - control("Label1(0)")->y();
    CapFrameHeight = control("Frame1(0)")->height();
    recordDesignGeometry();
    ValidationFailed = false;
    capcodes_->clearCapcodeRangeError();
    LoadFactoryDefaults();
    // The search leaves the table as it is, so the reload below shows the same either way.
    if (search == StartupSearch::AfterFirstPaint) {
        searchAfterFirstPaint_ = true;
    } else if (hooks_.detectBoard) {
        hooks_.detectBoard();
    }
    read_CapLen();
    init_ctl();
    loaded_ = true;
    applyProportionalLayout();
}

void Form1::switchPanel(const QString& button) {
    static const struct {
        const char* button;
        const char* panel;
    } tabs[] = {{"EMoptCode", "picSet"}, {"EMoptStatus", "picSet2"}, {"EMoptPrompts", "picSet5"}};
    // A refused entry keeps its panel in front, so the technician sees what to correct.
    if (!entryChecks_->commitEditing()) return;
    for (const auto& t : tabs) control(t.button)->setHidden(button == t.button);
    for (const auto& t : tabs) {
        if (button != t.button) continue;
        QWidget* panel = control(t.panel);
        panel->show();
        panel->raise();
        QWidget* first = firstControlOf(panel);
        (first ? first : panel)->setFocus(Qt::OtherFocusReason);
    }
    for (const auto& t : tabs) {
        if (button != t.button) control(t.panel)->hide();
    }
}

QWidget* Form1::firstControlOf(QWidget* panel) const {
    // The window's focus chain holds the controls in the order of the control table, which
    // is the reading order.
    for (QWidget* w = panel->nextInFocusChain(); w && w != panel; w = w->nextInFocusChain()) {
        if (!panel->isAncestorOf(w)) continue;
        if (w->isEnabled() && w->isVisibleTo(this) && (w->focusPolicy() & Qt::TabFocus)) return w;
    }
    return nullptr;
}

bool Form1::writeModeSelected() const {
    return ctl<QRadioButton>("WriteOpt")->isChecked();
}

void Form1::selectModifyMode() {
    ctl<QRadioButton>("ModifyOpt")->click();
}
void Form1::selectWriteMode() {
    ctl<QRadioButton>("WriteOpt")->click();
}

bool Form1::isModeRuleControl(const ControlSpec& s) {
    const QString prefix = s.array.left(3);
    return prefix == "opt" || prefix == "txt" || prefix == "cbo" || prefix == "chk" ||
           prefix == "Tex";
}

void Form1::applyModeRule(bool enable) {
    // The entry being edited is checked first, as when the technician clicks elsewhere.
    if (!enable) picTabBack()->setFocus(Qt::OtherFocusReason);
    entryChecks_->setPaused(true);
    writeModeLock_ = !enable;
    for (Entry& e : entries_) {
        if (isModeRuleControl(e.design)) e.widget->setEnabled(enable);
    }
    control("Slider1")->setHidden(!enable);
    if (!enable) picTabBack()->setFocus(Qt::OtherFocusReason);
    entryChecks_->setPaused(false);
    if (enable) {
        set_frame();
    } else {
        read_dftaddr();  // a refused entry shows the stored capcode again
    }
}

void Form1::setBoardLine(const std::string& text, Rgb colour) {
    auto* msg = ctl<QLabel>("lblMsg");
    QPalette pal = msg->palette();
    pal.setColor(QPalette::WindowText, QColor(colour.r, colour.g, colour.b));
    msg->setPalette(pal);
    msg->setText(fromLatin1(text));
}

void Form1::setBoardDetail(const std::string& text) {
    boardDetail_ = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    ctl<QLabel>("lblMsg")->setToolTip(boardDetail_);
}

void Form1::setPagerMenuEnabled(bool enabled) {
    // The whole menu, shortcuts included.
    mnuPager_->menuAction()->setEnabled(enabled);
    for (QAction* a : mnuPager_->actions()) a->setEnabled(enabled);
}

void Form1::timer1Tick() {
    if (hooks_.timer1Tick) hooks_.timer1Tick();
}

bool Form1::transferAllowed() const {
    return !hooks_.transferAllowed || hooks_.transferAllowed();
}

bool Form1::commitEntryBeingEdited() {
    // Checked here, once, rather than left to the focus events of the move below: focus
    // events may have been swallowed (a menu, a list, a message box), and what the entries
    // show is what gets written.
    entryChecks_->commitEditing();
    if (!ValidationFailed) picTabBack()->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    if (ValidationFailed) {
        ValidationFailed = false;
        return false;
    }
    return true;
}

void Form1::pagerCommand(TransferOpCode op) {
    // Like F4 on the disabled Pager menu, the space bar does nothing while no board is known.
    if (!transferAllowed()) return;
    TransferOp = op;
    if (!commitEntryBeingEdited()) return;
    // The events just run may have included a presence check that lost the board.
    if (!transferAllowed()) return;
    if (hooks_.openTransferWindow) hooks_.openTransferWindow(TransferOp);
}

std::string Form1::firstCapcodeText() const {
    return toLatin1(txtAddr(0)->text());
}

std::optional<std::string> Form1::increaseFirstCapcode() {
    syncCapcodeEntries();
    if (auto warning = capcodes_->increaseFirstCapcode()) return warning;
    showCapcodeRows();
    return std::nullopt;
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize && loaded_) {
        applyProportionalLayout();
    }
    if (watched == this && event->type() == QEvent::Paint &&
        (searchAfterFirstPaint_ || !iconGiven_)) {
        // Queued, so the whole window is painted and on the screen first. The icon, drawn at
        // eight sizes and each handed to the window system, waits too; the application's as
        // well, which a window without an icon of its own would be given when it is made.
        const bool search = std::exchange(searchAfterFirstPaint_, false);
        const bool icon = !std::exchange(iconGiven_, true);
        QTimer::singleShot(0, this, [this, search, icon] {
            if (icon) {
                QApplication::setWindowIcon(programIcon());
                setWindowIcon(programIcon());
            }
            if (search && hooks_.detectBoard) hooks_.detectBoard();
        });
    }
    // In Write Mode every editing control stays locked, whatever rule (the frame mask after a
    // read or a batch increase, the manual write rule of the list layout...) enables it.
    if (event->type() == QEvent::EnabledChange && writeModeLock_ &&
        modeRuleControls_.contains(watched)) {
        auto* w = static_cast<QWidget*>(watched);
        if (!w->testAttribute(Qt::WA_Disabled)) w->setEnabled(false);
    }
    // A wheel turned over the capcode rows scrolls the list; a control there that had the
    // focus and takes the wheel has had it already.
    if (event->type() == QEvent::Wheel &&
        (watched == control("Picture2") || watched == control("Picture1"))) {
        QCoreApplication::sendEvent(control("VScroll1"), event);
        event->accept();  // at the end of the list too: nothing further up takes it
        return true;
    }
    // The window sees every key before its controls: in Write Mode the space bar writes.
    if (event->type() == QEvent::KeyPress && writeModeSelected() && isActiveWindow()) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat() && w && w->window() == this) {
            pagerCommand(TransferOpCode::Write);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace tevra
