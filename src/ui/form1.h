#pragma once

#include <QHash>
#include <QMainWindow>
#include <QRect>
#include <QSet>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "board/board_status_view.h"
#include "board/message_boxes.h"
#include "board/port_kind.h"
#include "files/safe_file.h"
#include "table/pager_table.h"
#include "transfer/transfer_host.h"
#include "transfer/transfer_op.h"
#include "ui/control_spec.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QScrollBar;

namespace tevra {

class CapcodeEditor;
struct CapcodeEntryOutcome;
struct FrameResult;
enum class PairType;
enum class PromptAlignment;

// When the start-up board search runs: inside load(), or once the shown window has first
// been painted (the program), so the technician sees the window while the ports are tried.
enum class StartupSearch { InLoad, AfterFirstPaint };

class ctlEBSlider;
class EntryBox;
class EntryChecks;
class FileDialogs;
class TiledBackground;

// The main window: owns the pager table and every editing control.
class Form1 : public QMainWindow, public BoardStatusView, public TransferHost {
    Q_OBJECT

  public:
    struct Hooks {
        // Sets up the parallel-port bit delay, first thing at start-up.
        std::function<void()> calibrateBitDelay;
        // Runs the board search at start-up.
        std::function<void()> detectBoard;
        // Body of Timer1's handler.
        std::function<void()> timer1Tick;
        // False while a Pager command may not reach the board (no board known, a search
        // running); the command then does nothing.
        std::function<bool()> transferAllowed;
        // Opens the transfer window for TransferOp.
        std::function<void(TransferOpCode)> openTransferWindow;
        // The files File > Save may not replace: those of the history in use (the files of
        // TEVRA_HISTORY's history unless set).
        std::function<std::vector<KeptFile>()> keptFiles;
    };

    Form1(PortKind portKind, MessageBoxes& messageBoxes, QWidget* parent = nullptr);
    ~Form1() override;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    // The dialogs of File > Open and Save; Qt's file dialog unless set.
    void setFileDialogs(FileDialogs& dialogs);

    // Window load: the start-up sequence. Call once, before showing the window.
    void load(StartupSearch search = StartupSearch::InLoad);

    PortKind portKind() const { return portKind_; }
    PagerTable& table() { return table_; }
    const PagerTable& table() const { return table_; }

    // Controls by name, e.g. "txtAddr(3)", "lblMsg".
    QWidget* control(const QString& name) const;
    template <typename T>
    T* ctl(const QString& name) const {
        return qobject_cast<T*>(control(name));
    }
    QCheckBox* chkCtl(int index) const;
    QComboBox* cboCtl(int index) const;
    QLineEdit* txtAddr(int slot) const;
    QWidget* picTabBack() const;
    QTimer& timer1() { return timer1_; }
    // Timer1's handler: the presence check.
    void timer1Tick();
    QMenu* mnuPager() const { return mnuPager_; }
    QAction* action(const QString& name) const;
    const std::vector<ControlSpec>& controlSpecs() const;

    // Shared flags of the editing rules.
    bool ValidationFailed = false;
    bool SuppressBandCopy = false;
    // The prompt box that last gained the focus; the alignment and "Default" buttons of the
    // "Prompts Edit" panel act on it.
    int CurrentPrompt = 0;
    bool AutoIncrement = false;
    TransferOpCode TransferOp = TransferOpCode::Read;

    // Layout values of the capcode list, in pixels.
    double RowPitch = 0;
    double CapFrameHeight = 0;
    int DesignWidth = 0;   // pixels
    int DesignHeight = 0;  // pixels

    // Window routines of the editing rules.
    void init_ctl();
    void read_CapLen();
    void ChkCapLen();
    void txt_to_tbl(int slot);
    void read_dftaddr();
    void set_frame();
    void read_BaseFreq();
    void read_freq();
    void read_pll();
    void read_prompt();
    void read_MailAlert();
    void read_pass();
    void sync_band();
    // The window reload after the whole table was replaced.
    void reloadWindow() override;

    // The type pair selector k holds; all of them: pairTypes (ui/form1_capcodes.h).
    PairType pairType(int k) const;
    bool writeModeSelected() const;
    void selectModifyMode();
    void selectWriteMode();

    // A Pager menu command: the pending entry check first, then the transfer window.
    void pagerCommand(TransferOpCode op);

    // File > Open and File > Save.
    void mnuLBFFClicked();
    void mnuSBTFClicked();
    // Where the file dialogs start: the folder of this run's last Open or Save, else the
    // user's documents folder.
    QString tableFileFolder() const;

    // BoardStatusView: the message line and the Pager menu.
    void setBoardLine(const std::string& text, Rgb colour) override;
    void setPagerMenuEnabled(bool enabled) override;
    // The message line's tool tip, and the About box's.
    void setBoardDetail(const std::string& text) override;
    const QString& boardDetail() const { return boardDetail_; }
    // TransferHost
    PagerTable& pagerTable() override { return table_; }
    bool modifyModeSelected() const override { return !writeModeSelected(); }
    std::string firstCapcodeText() const override;
    std::optional<std::string> increaseFirstCapcode() override;
    bool commitEntryBeingEdited() override;

    long long BaseFreqHz = 0;
    float ChannelKHz = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Entry {
        ControlSpec design;
        QWidget* widget = nullptr;
        double designFontSize = 9;
    };

    void buildControls();
    void buildMenus();
    void LoadFactoryDefaults();
    void recordDesignGeometry();
    void applyProportionalLayout();
    void placeControl(Entry& e, double ex, double fy);
    void switchPanel(const QString& button);
    // The first control of `panel` that Tab would reach, null for none.
    QWidget* firstControlOf(QWidget* panel) const;
    void applyModeRule(bool enable);
    // The controls that Modify Mode enables and Write Mode disables.
    static bool isModeRuleControl(const ControlSpec& s);
    bool transferAllowed() const;

    // Wiring and handlers, one group per concern (form1_bindings.cpp and form1_<concern>.cpp).
    void wireHandlers();
    void chkCtlChanged(int index);
    void cboCtlChanged(int index);

    void wireCapcodes();
    void wireCapcodeEntry(int slot);
    CapcodeEntryOutcome capcodeEntryLeft(int slot, const std::string& text);
    void showCapcodeRows();
    void capcodeEnableChanged(int slot);
    void capcodePriorityChanged(int slot, bool checked);
    void capcodeTypeChanged(int slot, int typeIndex);
    void cboCapLenChanged(int k);
    void scrollCapcodeList(int value);
    // The focus landed on `w`: a capcode row scrolled out of the list is scrolled into it.
    void showCapcodeControl(QWidget* w);
    void showPairSecondSlot(int k);
    void syncCapcodeEntries();
    void showCapcodeEntries();
    void showFrame(const FrameResult& r);
    void chkMailAlertChanged();
    void cboMailAlertChanged(int slot);
    void showMailAlertControls(int slot);
    void loadMailAlertOption();

    void wireFrequency();
    void cboDftChanged();

    void wirePrompts();
    EntryBox* promptBox(int row) const;
    void alignPrompt(int buttonIndex, PromptAlignment alignment);
    void optDefaultClicked();
    void cboLngClicked(int index);
    void cbologoChanged();
    void loadLogoFont();
    void loadLanguage();

    void wireStatus();
    void cboPersonAlertChanged();
    void loadPersonalAlert();
    void cboSLCChanged();
    void loadLockout();
    void sliderChanged();
    // `e`: the value the load puts on the slider (contrastToLoad of the table as loaded).
    void loadContrast(int e);
    void pagingDisplayChanged(int index);

    void setComboIndexQuietly(QComboBox* box, int index);

    FileDialogs& fileDialogs();

    PortKind portKind_;
    MessageBoxes& messageBoxes_;
    PagerTable table_;
    // The capcode rows as the widgets show them; the capcode rules run on it.
    std::unique_ptr<CapcodeEditor> capcodes_;
    Hooks hooks_;

    std::vector<Entry> entries_;
    QHash<QString, int> byName_;
    QHash<QString, QAction*> actions_;
    QWidget* client_ = nullptr;
    QMenu* mnuPager_ = nullptr;
    QString boardDetail_;
    QTimer timer1_;
    bool loaded_ = false;
    // init_ctl is showing the table: the capcode rows' boxes and lists change because the
    // table says so, and their rules (applyLoadRules has run them) do not run again.
    bool showingTable_ = false;
    bool searchAfterFirstPaint_ = false;
    // The program's icon, given at the window's first paint.
    bool iconGiven_ = false;
    // The client size the controls were last laid out for: a resize to the same size (the
    // window shows, the menu bar settles) changes nothing.
    QSize laidOutFor_;
    // Write Mode is selected: the controls of the mode rule stay disabled.
    bool writeModeLock_ = false;
    QSet<const QObject*> modeRuleControls_;
    EntryChecks* entryChecks_ = nullptr;
    int logoLimit_ = 15;
    FileDialogs* fileDialogs_ = nullptr;
    std::unique_ptr<FileDialogs> ownFileDialogs_;
    QString lastTableFolder_;
};

}  // namespace tevra
