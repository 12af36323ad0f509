// The Pager menu commands through the transfer window, against every board link (LinkRig).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "board/board_frame.h"
#include "board/board_messages.h"
#include "board/qt_clock.h"
#include "board/testing/board_model.h"
#include "board/testing/eeprom_bus_model.h"
#include "board/testing/fake_clock.h"
#include "board/testing/model_parallel_port.h"
#include "board/testing/recording_message_boxes.h"
#include "board/testing/scripted_serial_ports.h"
#include "settings/capcode.h"
#include "support/languages.h"
#include "table/factory.h"
#include "transfer/form2.h"
#include "transfer/progress_bar.h"
#include "ui/link_rig.h"
#include "ui/programmer.h"

namespace tevra::test {
namespace {

using Messages = std::vector<std::string>;

// The main window and its transfer window over one link; `start` makes a fresh programmer.
class TransferWindow {
  protected:
    // Fake time for the programmer. Tests move it by hand, and callbacks scheduled with `clock.at`
    // run inside whatever wait the code under test makes.
    FakeClock clock;
    // Records every message box in the order shown. `open` clears it, so tests see only the boxes
    // their own commands raise.
    RecordingMessageBoxes boxes;
    std::unique_ptr<Programmer> programmer;
    Form1* form = nullptr;
    // Runs inside the transfer window once it is up, then the window is left to itself.
    std::function<void(Form2&)> whileOpen;
    // The transfer window's bar values, last seen by the poll in `command` or by `clickWrite`.
    // They start at -1 so a value that was never read stands out.
    double lastBarPosition = -1;
    double lastBarMax = -1;

    // Loads the programmer first, because `showLoaded` reads its form. Then it drops any boxes the
    // load raised.
    void open(std::unique_ptr<Programmer> p) {
        programmer = std::move(p);
        programmer->load();
        showLoaded();
        boxes.clear();
    }
    // Shows the form and makes it the active window. It must run after `load`. If the window never
    // becomes active, the ASSERT only returns from this helper, and the calling test fails.
    void showLoaded() {
        form = &programmer->form();
        form->show();
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }

    // Runs a Pager menu command; `whileOpen` acts in the window (batch clicks).
    void command(TransferOpCode op) {
        // `pagerCommand` keeps the event loop running until the transfer is over. A 5 ms timer is
        // the only way to look inside the transfer window while it is up.
        QTimer poll;
        bool acted = false;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            Form2* w = programmer->transferWindow();
            // Once `whileOpen` has run, the poll does nothing more. This means the bar values kept
            // are those from before the batch actions, unless `clickWrite` updates them.
            if (!w || acted) return;
            if (w->PB1) {
                lastBarPosition = w->PB1->position();
                lastBarMax = w->PB1->max();
            }
            // `whileOpen` runs only in a batch-mode window, and at most once. A plain write, read
            // or verify leaves the window to itself.
            if (whileOpen && w->batchMode()) {
                acted = true;
                whileOpen(*w);
            }
        });
        poll.start();
        form->pagerCommand(op);
        poll.stop();
    }

    // Reads the bar right after the click returns. Batch tests use this to see the bar reset after
    // each pager.
    void clickWrite(Form2& w) {
        w.cmdWrite->click();
        lastBarPosition = w.PB1->position();
    }
};

// Each test here runs once for each link in `INSTANTIATE_TEST_SUITE_P`. `rig` simulates the board
// and its memory, and it shares `clock` with the programmer.
class Transfer : public ::testing::TestWithParam<LinkCase>, protected TransferWindow {
  protected:
    std::unique_ptr<LinkRig> rig;

    void SetUp() override {
        rig = GetParam().make(clock);
        start();
    }

    // Builds a fresh programmer over the same rig and memory. Loops that run several cases call it
    // so no window state is carried over.
    void start() { open(rig->makeProgrammer(clock, boxes)); }

    // The first table-size bytes of the simulated pager memory, taken as a table. Tests compare
    // this with what the window wrote.
    PagerTable pagerTable() const {
        PagerTable t;
        std::copy_n(rig->memory().begin(), t.size(), t.data());
        return t;
    }
};

INSTANTIATE_TEST_SUITE_P(
    Links, Transfer,
    ::testing::Values(LinkCase{"Usb", [](FakeClock& c) { return std::make_unique<UsbLinkRig>(c); }},
                      LinkCase{"Lpt",
                               [](FakeClock& c) { return std::make_unique<LptLinkRig>(c); }}),
    linkCaseName);

// Without `selectWriteMode` the window is in Modify Mode. A write then gives one exclamation box,
// sends nothing and leaves no transfer window.
TEST_P(Transfer, WriteInModifyModeWarnsAndSendsNothing) {
    const int writesBefore = rig->writes();
    command(TransferOpCode::Write);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Modify Mode can not write! Please check!");
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(rig->writes(), writesBefore);
    EXPECT_EQ(programmer->transferWindow(), nullptr);
}

// A successful write runs a verify right after it. The reads show the verify happened, and only
// its message is shown.
TEST_P(Transfer, WriteThenVerify) {
    form->selectWriteMode();
    command(TransferOpCode::Write);
    EXPECT_EQ(boxes.texts(), (Messages{"Verify Success!"}));
    EXPECT_EQ(pagerTable(), factoryImage());
    EXPECT_GT(rig->reads(), 0);
}

// The same Space key on `picTabBack` does nothing in Modify Mode. After `selectWriteMode` it
// writes the whole table and verifies it. Focus is put back on `picTabBack` first so the key
// reaches it.
TEST_P(Transfer, SpaceBarWritesOnlyInWriteMode) {
    QTest::keyClick(form->picTabBack(), Qt::Key_Space);
    EXPECT_EQ(rig->writes(), 0);
    EXPECT_TRUE(boxes.shown.empty());
    form->selectWriteMode();
    form->picTabBack()->setFocus();
    QTest::keyClick(form->picTabBack(), Qt::Key_Space);
    EXPECT_EQ(pagerTable(), factoryImage());
    EXPECT_EQ(boxes.texts(), (Messages{"Verify Success!"}));
}

// Zero reads shows that the verify after a write is skipped once the write fails. The link keeps a
// record of the failure.
TEST_P(Transfer, FailedWriteRunsNoVerify) {
    rig->failNextWritePartWay();
    form->selectWriteMode();
    command(TransferOpCode::Write);
    EXPECT_EQ(boxes.texts(), (Messages{"Write error!"}));
    EXPECT_EQ(rig->reads(), 0);
    EXPECT_TRUE(programmer->link().transferFailed());
}

TEST_P(Transfer, VerifyReportsADifference) {
    form->selectWriteMode();
    command(TransferOpCode::Write);
    // Flips every bit of one written byte, so the verify that follows must find a difference.
    rig->memory()[500] ^= 0xFF;
    boxes.clear();
    // Runs while the error box is up, so the bar's maximum is read before the transfer window
    // closes.
    boxes.whileOpen = [&](const RecordingMessageBoxes::Shown&) {
        lastBarMax = programmer->transferWindow()->PB1->max();
    };
    command(TransferOpCode::Verify);
    EXPECT_EQ(boxes.texts(), (Messages{"Verify Error!"}));
    EXPECT_EQ(lastBarMax, 895);
}

TEST_P(Transfer, ReadReplacesTheTableAndReloadsTheWindow) {
    // A pager whose pair 0 holds two short capcodes while the window shows pair 0 Long.
    PagerTable longPair = factoryImage();
    const std::uint8_t words[] = {0x40, 0x00, 0x01, 0x81, 0x5F, 0xFF, 0xFE};
    std::copy(std::begin(words), std::end(words), longPair.data() + 177);
    form->table() = longPair;
    form->reloadWindow();
    ASSERT_EQ(form->pairType(0), PairType::Long);

    PagerTable pager = factoryImage();
    bool err = false;
    encodeCapcode(pager, 0, 1500000, PairType::Short, err);
    encodeCapcode(pager, 1, 42, PairType::Short, err);
    pager[873] = 7;
    // A consistent pager: its frame mask follows its capcodes, as the window keeps it.
    CapcodeEntries entries;
    decodeCapcodes(pager, PairTypes{}, entries);
    setFrame(pager, entries, PairTypes{});
    std::copy(pager.bytes().begin(), pager.bytes().end(), rig->memory().begin());

    command(TransferOpCode::Read);
    EXPECT_EQ(boxes.texts(), (Messages{"Read success!"}));
    EXPECT_EQ(form->table(), pager);
    EXPECT_EQ(form->pairType(0), PairType::Short);
    EXPECT_EQ(form->txtAddr(0)->text(), "1500000");
    // Entry 1 shows 42 padded with zeros to seven digits. It is visible because pair 0 is now
    // Short, and each of its slots has its own row.
    EXPECT_EQ(form->txtAddr(1)->text(), "0000042");
    EXPECT_FALSE(form->txtAddr(1)->isHidden());
    EXPECT_EQ(form->ctl<QLabel>("lblValue")->text(), "7");
}

// A pager with prompt rows, options and a password of its own: the reload shows them without
// changing a byte, so a verify right after the read succeeds.
TEST_P(Transfer, ReadOfAPagersOwnPromptsAndOptionsThenVerifySucceeds) {
    PagerTable pager = factoryImage();
    const LanguageSet& spanish = languageSetNamed("Spainish");
    std::copy(spanish.begin(), spanish.end(), pager.data() + 256);
    // Writes over the start of row 4's text from the Spanish set. The window then shows "PROPIO"
    // followed by the rest of the set's row text.
    std::copy_n("PROPIO", 6, pager.data() + 338);  // row 4, its text
    pager[58] = static_cast<std::uint8_t>((pager[58] & 0xF0) | 5);
    pager[62] = static_cast<std::uint8_t>((pager[62] & 0xF0) | 5);
    pager[63] = static_cast<std::uint8_t>((pager[63] & 0xF0) | 2);  // Small Font
    pager[60] = static_cast<std::uint8_t>(pager[60] | 0x08 | 2);    // lockout 120 seconds
    pager[873] = 8;
    pager[899] = 5;  // no item of the personal alert list
    // Written at 876 in the order 6, 7, 8, 9, yet `txtPass` shows "9876". The window shows these
    // bytes last first.
    const std::uint8_t digits[] = {6, 7, 8, 9};
    std::copy(std::begin(digits), std::end(digits), pager.data() + 876);
    std::copy(pager.bytes().begin(), pager.bytes().end(), rig->memory().begin());

    command(TransferOpCode::Read);
    EXPECT_EQ(boxes.texts(), (Messages{"Read success!"}));
    // The read table must equal the pager byte for byte. A verify right after then proves the
    // reload changed nothing in memory either.
    EXPECT_EQ(form->table(), pager);
    EXPECT_EQ(form->ctl<QComboBox>("cboLng")->currentText(), "Spainish");
    EXPECT_EQ(form->ctl<QComboBox>("cbologo")->currentText(), "Small Font");
    EXPECT_EQ(form->ctl<QComboBox>("cboSLC")->currentText(), "120 seconds");
    EXPECT_EQ(form->ctl<QComboBox>("cboPersonAlert")->currentText(), "8 second");
    EXPECT_EQ(form->ctl<QLineEdit>("txtPrompt(4)")->text(), "  PROPIOQ. MENSAJE");
    EXPECT_EQ(form->ctl<QLineEdit>("txtPass")->text(), "9876");
    boxes.clear();
    command(TransferOpCode::Verify);
    EXPECT_EQ(boxes.texts(), (Messages{"Verify Success!"}));
}

// A read that fails partway must not change the window's table at all, even though some bytes did
// arrive.
TEST_P(Transfer, FailedReadLeavesTheTable) {
    rig->failNextReadPartWay();
    const PagerTable before = form->table();
    command(TransferOpCode::Read);
    EXPECT_EQ(boxes.texts(), (Messages{"Read error!"}));
    EXPECT_EQ(form->table(), before);
}

TEST_P(Transfer, CommandAfterARefusedEntryDoesNothingOnce) {
    // Index 1 makes pair 0 Long. 2050000 is refused in that layout, so typing it leaves an entry
    // the focus move will reject.
    form->ctl<QComboBox>("cboCapLen(0)")->setCurrentIndex(1);  // Long: 2050000 passes the limit
    QLineEdit* e = form->txtAddr(0);
    e->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(e, "2050000");
    // The command moves focus away from the entry first. That triggers the check, which shows
    // "Invalid Capcode!" and stops the verify before any read.
    command(TransferOpCode::Verify);  // the focus move checks the entry first
    EXPECT_EQ(boxes.texts(), (Messages{"Invalid Capcode!"}));
    EXPECT_EQ(rig->reads(), 0);
    // After the refusal the flag is clear again. Otherwise every later command would be blocked
    // too, and the second verify below would not read.
    EXPECT_FALSE(form->ValidationFailed);
    form->picTabBack()->setFocus();
    QTest::keyClicks(e, "1234567");
    form->picTabBack()->setFocus();
    boxes.clear();
    command(TransferOpCode::Verify);
    EXPECT_GT(rig->reads(), 0);
}

// One batch run: the capcode typed into entry 0, whether pair 0 is made Long, how many Write
// clicks are made, the capcode shown after each write, entry 0 after Exit, and every box shown in
// order.
struct BatchCase {
    const char* start;
    bool longPair;
    int pagers;
    std::vector<std::string> written;  // lblAuto1 after each write
    const char* after;                 // entry 0 after the batch
    std::vector<std::string> messages;
};

TEST_P(Transfer, BatchWritingIncreasesTheFirstCapcode) {
    // In the second case, 2031614 is written, and the next value, 2031615, is not allowed. The
    // entry stays put, and a second box explains why. The Long case at 4291000000 is the same. At
    // 3000000000 Long, the value still grows by one.
    const BatchCase cases[] = {
        {"1234567",
         false,
         3,
         {"1234567", "1234568", "1234569"},
         "1234570",
         {"Verify Success!", "Verify Success!", "Verify Success!"}},
        {"2031614",
         false,
         1,
         {"2031614"},
         "2031614",
         {"Verify Success!", "Capcode 1 > 2031615 so can not be increase!"}},
        {"4291000000",
         true,
         1,
         {"4291000000"},
         "4291000000",
         {"Verify Success!", "Capcode 1 > 4291000000 so can not be increase!"}},
        {"3000000000", true, 1, {"3000000000"}, "3000000001", {"Verify Success!"}},
    };
    for (const auto& c : cases) {
        start();
        // Index 1 of `cboCapLen(0)` is Long, the same choice the refused-entry test makes.
        if (c.longPair) form->ctl<QComboBox>("cboCapLen(0)")->setCurrentIndex(1);
        QLineEdit* e = form->txtAddr(0);
        e->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(e, c.start);
        form->picTabBack()->setFocus();
        form->ctl<QCheckBox>("optAuto1")->click();
        form->selectWriteMode();
        boxes.clear();
        std::vector<std::string> shown;
        whileOpen = [&](Form2& w) {
            EXPECT_FALSE(w.lblAuto1->isHidden());
            for (int i = 0; i < c.pagers; ++i) {
                clickWrite(w);
                // Drops the first 15 characters of `lblAuto1`, keeping the capcode the label
                // reports for this pager.
                shown.push_back(w.lblAuto1->text().mid(15).toStdString());
                // After each pager the bar goes back to 0, and Write is enabled again for the next
                // pager.
                EXPECT_EQ(w.PB1->position(), 0);
                EXPECT_TRUE(w.cmdWrite->isEnabled());
            }
            w.cmdExit->click();
        };
        command(TransferOpCode::Write);
        EXPECT_EQ(shown, c.written) << c.start;
        // Compared as numbers, so a shown value with leading zeros still matches.
        EXPECT_EQ(form->txtAddr(0)->text().toLongLong(), QString(c.after).toLongLong()) << c.start;
        EXPECT_EQ(boxes.texts(), c.messages) << c.start;
    }
}

TEST_P(Transfer, BatchFrameMaskMovesWithTheCapcode) {
    QLineEdit* e = form->txtAddr(0);
    e->setFocus(Qt::MouseFocusReason);
    // 1234575 gives frame "0100". After one batch write, the next capcode, 1234576, gives "0200",
    // and bytes 146 and 147 of the table follow the label.
    QTest::keyClicks(e, "1234575");
    form->picTabBack()->setFocus();
    EXPECT_EQ(form->ctl<QLabel>("lblFrame")->text(), "0100");
    form->ctl<QCheckBox>("optAuto1")->click();
    form->selectWriteMode();
    whileOpen = [&](Form2& w) {
        clickWrite(w);
        w.cmdExit->click();
    };
    command(TransferOpCode::Write);
    EXPECT_EQ(form->txtAddr(0)->text(), "1234576");
    EXPECT_EQ(form->ctl<QLabel>("lblFrame")->text(), "0200");
    EXPECT_EQ(form->table()[146], 0x02);
    EXPECT_EQ(form->table()[147], 0x00);
}

TEST_P(Transfer, FailedVerifyInBatchKeepsTheCapcode) {
    form->ctl<QCheckBox>("optAuto1")->click();
    form->selectWriteMode();
    // The write succeeds, but the verify's read fails. The batch must not move to the next
    // capcode, so entry 0 keeps the default 1234567.
    rig->failNextReadPartWay();
    whileOpen = [&](Form2& w) {
        clickWrite(w);
        w.cmdExit->click();
    };
    command(TransferOpCode::Write);
    EXPECT_EQ(boxes.texts(), (Messages{"Read error!"}));
    EXPECT_EQ(form->txtAddr(0)->text(), "1234567");
}

TEST_P(Transfer, ProgressBarEndsFull) {
    form->selectWriteMode();
    Form2* seen = nullptr;
    // The two start values differ, so the test fails if the box callback never ran.
    int filled = -1, inner = -2;
    // Runs while the final box is up, before the transfer window closes. The bar is still there to
    // measure.
    boxes.whileOpen = [&](const RecordingMessageBoxes::Shown&) {
        seen = programmer->transferWindow();
        if (seen) {
            filled = seen->PB1->filledWidth();
            // The filled part must reach the full inside width, which is two pixels less than the
            // bar's own width.
            inner = seen->PB1->width() - 2;
        }
    };
    command(TransferOpCode::Write);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(filled, inner);
}

// The batch log's lines after its header, without their times.
QStringList logLinesAfterTime(const QString& path) {
    // If the file cannot be opened, a one-line list naming the path is returned, so the test's
    // comparison prints why it failed.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {"cannot open " + path};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    // Keeps everything after each line's first comma-separated field, header included. The last
    // line is empty because the file ends with a newline.
    for (QString& l : lines) l = l.section(',', 1);
    return lines;
}

TEST_P(Transfer, BatchLogRecordsEveryPagerAndHowItCameOut) {
    QTemporaryDir dir;
    // The `data` folder does not exist yet. The log must create it on the first write.
    const QString log = dir.filePath("data/batch-log.csv");  // the folder is made on the way
    programmer->batchLog().setPath(log);
    form->ctl<QCheckBox>("optAuto1")->click();
    form->selectWriteMode();
    QString place, placeTip;
    whileOpen = [&](Form2& w) {
        place = w.lblLog->isHidden() ? QString() : w.lblLog->text();
        placeTip = w.lblLog->toolTip();
        clickWrite(w);
        clickWrite(w);
        // The third pager fails its write. It is logged at 1234569 and not advanced. The fourth
        // then retries 1234569 and fails its verify, so the same capcode appears twice.
        rig->failNextWritePartWay();
        clickWrite(w);
        rig->failNextReadPartWay();
        clickWrite(w);
        w.cmdExit->click();
    };
    command(TransferOpCode::Write);
    EXPECT_TRUE(place.startsWith("Batch log:\n")) << place.toStdString();
    EXPECT_EQ(placeTip, log);
    EXPECT_EQ(boxes.texts(),
              (Messages{"Verify Success!", "Verify Success!", "Write error!", "Read error!"}));
    EXPECT_EQ(logLinesAfterTime(log),
              (QStringList{"capcode,result", "1234567,written and verified",
                           "1234568,written and verified", "1234569,write error",
                           "1234569,verify error", ""}));
}

TEST_P(Transfer, BatchGoesOnWhenItsLogCannotBeWritten) {
    struct Case {
        const char* name;
        // A folder or empty file made before the batch, so the log's path cannot be created or
        // written.
        const char* makeDir;  // made before the batch, relative to the temporary folder
        const char* makeFile;
        const char* log;
    };
    const Case cases[] = {
        {"a folder in the log's place", "batch-log.csv", nullptr, "batch-log.csv"},
        {"a file in its folder's place", nullptr, "data", "data/batch-log.csv"},
    };
    for (const auto& c : cases) {
        start();
        QTemporaryDir dir;
        if (c.makeDir) {
            ASSERT_TRUE(QDir(dir.path()).mkdir(c.makeDir));
        }
        if (c.makeFile) {
            QFile f(dir.filePath(c.makeFile));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        const QString log = dir.filePath(c.log);
        programmer->batchLog().setPath(log);
        form->ctl<QCheckBox>("optAuto1")->click();
        form->selectWriteMode();
        boxes.clear();
        QString warning, tip;
        whileOpen = [&](Form2& w) {
            // Both writes succeed even though the log cannot be written. The batch goes on to
            // 1234569 and only `lblLog` shows the warning.
            clickWrite(w);
            clickWrite(w);
            warning = w.lblLog->isHidden() ? QString() : w.lblLog->text();
            tip = w.lblLog->toolTip();
            w.cmdExit->click();
        };
        command(TransferOpCode::Write);
        EXPECT_EQ(boxes.texts(), (Messages{"Verify Success!", "Verify Success!"})) << c.name;
        EXPECT_EQ(form->txtAddr(0)->text(), "1234569") << c.name;
        EXPECT_TRUE(warning.startsWith("Batch log not written: ")) << warning.toStdString();
        EXPECT_EQ(tip, log) << c.name;
    }
}

// The parallel-port build's own ways: a search at start-up only, and a bus it leaves stopped.
class ParallelPortWindow : public ::testing::Test, protected TransferWindow {
  protected:
    // Serial ports, a parallel port with no hardware behind it, a counting bit timer and a model
    // of the EEPROM bus. Each test wires them up before `load`.
    ScriptedSerialPorts serial{clock};
    ModelParallelPort parallel;
    CountingBitTimer bitTimer;
    EepromBusModel eeprom;

    // Builds a parallel-port programmer and loads it, but does not show it. Tests check the
    // start-up boxes first and then call `showLoaded`.
    void load() {
        programmer =
            std::make_unique<Programmer>(PortKind::Lpt, serial, parallel, bitTimer, clock, boxes);
        programmer->load();
    }
};

TEST_F(ParallelPortWindow, NoBoardWarnsAtStartUpAndEachTransferFailsWithItsOwnMessage) {
    BoardModel usbBoard;
    // A board that answers on a serial port. It must never be used, since this build only talks
    // over the parallel port, and its frame count stays 0.
    serial.addPort(1).answerAs(usbBoard);
    parallel.addUnopenable("/dev/parport0", "cannot open: Permission denied");
    eeprom.faults.absent = true;
    parallel.addDevice("/dev/parport1", eeprom);
    load();
    // One warning for both ports: `/dev/parport0` cannot be opened, and the device on
    // `/dev/parport1` is absent. The bit timer was calibrated once at start-up.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "The Board is not responding!");
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(bitTimer.calibrations, 1);
    showLoaded();
    boxes.clear();
    // The Pager menu stays on, and the last port tried stays in use.
    EXPECT_TRUE(form->action("mnuRead")->isEnabled());
    EXPECT_EQ(programmer->api().lpt().LptDevice, "/dev/parport1");

    form->selectWriteMode();
    command(TransferOpCode::Write);
    EXPECT_EQ(boxes.texts(), (Messages{"Write error!"}));
    EXPECT_TRUE(programmer->link().transferFailed());
    boxes.clear();
    command(TransferOpCode::Read);
    EXPECT_EQ(boxes.texts(), (Messages{"Read error!"}));
    EXPECT_EQ(form->table(), factoryImage());
    boxes.clear();
    command(TransferOpCode::Verify);
    // A verify fails at its read, so its message is the read error.
    EXPECT_EQ(boxes.texts(), (Messages{"Read error!"}));
    EXPECT_EQ(usbBoard.frames(), 0);
}

TEST_F(ParallelPortWindow, BusIsStoppedAfterAFailedWriteAndThePortReleased) {
    parallel.addDevice("/dev/parport0", eeprom);
    load();
    EXPECT_TRUE(boxes.shown.empty());
    showLoaded();
    // The device refuses the data byte at address 300, so the write fails partway through.
    eeprom.faults.dropDataAckAt = 300;
    form->selectWriteMode();
    command(TransferOpCode::Write);
    EXPECT_EQ(boxes.texts(), (Messages{"Write error!"}));
    ASSERT_FALSE(eeprom.events().empty());
    // The bus ends with a STOP after the failure. The zero bytes sent shows no verify read
    // followed.
    EXPECT_EQ(eeprom.events().back().kind, EepromBusModel::Event::Kind::Stop);
    EXPECT_EQ(eeprom.readData(), 0xFC);
    EXPECT_EQ(eeprom.bytesSent(), 0);  // no verify
    // That STOP stores what the failed page got before the refused byte, as on the board.
    EXPECT_EQ(eeprom.pagesStored(), 19);
    // Byte 299 reached memory through that STOP, and byte 300 stayed erased at 0xFF.
    EXPECT_EQ(eeprom.memory()[299], form->table()[299]);
    EXPECT_EQ(eeprom.memory()[300], 0xFF);
    EXPECT_FALSE(parallel.isOpen());
}

// The bit delay is a busy wait; the transfer window still shows what goes on while the read
// runs, with the program's own clock and event loop.
TEST_F(ParallelPortWindow, WindowIsPaintedDuringARead) {
    parallel.addDevice("/dev/parport0", eeprom);
    std::copy_n(factoryImage().bytes().begin(), kTableSize, eeprom.memory().begin());
    // The real clock in place of the fake one, so waits pass in real time and the event loop runs
    // as it does in the program.
    QtClock qtClock;
    programmer =
        std::make_unique<Programmer>(PortKind::Lpt, serial, parallel, bitTimer, qtClock, boxes);
    programmer->load();
    showLoaded();
    boxes.clear();

    struct Painted {
        QString what;  // the label's text, or the bar's position
        int bytesRead;
    };
    std::vector<Painted> painted;
    class PaintWatch : public QObject {
      public:
        std::function<void(QObject*)> onPaint;
        // Returns false so every paint still reaches its widget. The filter only records what was
        // painted.
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) onPaint(watched);
            return false;
        }
    } watch;
    watch.onPaint = [&](QObject* o) {
        // Records each paint of a progress bar, and of the transfer window's `Label1`, with the
        // bytes read from the EEPROM at that moment.
        if (auto* bar = qobject_cast<PB*>(o)) {
            painted.push_back({QString::number(bar->position()), eeprom.bytesSent()});
        } else if (o->objectName() == "Label1" && qobject_cast<Form2*>(o->parent())) {
            painted.push_back({static_cast<QLabel*>(o)->text(), eeprom.bytesSent()});
        }
    };
    qApp->installEventFilter(&watch);
    command(TransferOpCode::Read);
    qApp->removeEventFilter(&watch);
    ASSERT_EQ(boxes.texts(), (Messages{"Read success!"}));

    // True when some paint before the last table byte was read shows what `shows` looks for.
    const auto during = [&](const std::function<bool(const QString&)>& shows) {
        return std::any_of(painted.begin(), painted.end(), [&](const Painted& p) {
            return p.bytesRead < static_cast<int>(kTableSize) && shows(p.what);
        });
    };
    EXPECT_TRUE(during([](const QString& w) { return w == "Reading Now......."; }));
    EXPECT_TRUE(during([](const QString& w) { return w.toDouble() > 0; }))
        << "the bar moving, painted before the read's last byte";
}

// Pager data goes only to a board that answered: not while no board is known, and not to a
// port that a board search is trying.
class KnownBoardOnly : public ::testing::Test, protected TransferWindow {
  protected:
    ScriptedSerialPorts ports{clock};
    BoardModel board;

    // A USB programmer over the scripted serial ports only. `open` loads it, so its start-up board
    // search runs here.
    void startUsb() { open(std::make_unique<Programmer>(PortKind::Usb, ports, clock, boxes)); }

    // Every way the technician starts a transfer from the main window, all of which must do
    // nothing here; true when a transfer window was opened (it closes itself after its work).
    bool tryEveryCommand() {
        bool opened = false;
        QTimer watch;
        // Checks every 1 ms for a transfer window. Any window that opens closes itself after its
        // work, so only polling can see it.
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (programmer->transferWindow()) opened = true;
        });
        watch.start();
        form->picTabBack()->setFocus();
        QTest::keyClick(form->picTabBack(), Qt::Key_Space);
        for (const char* name : {"mnuRead", "mnuWrite", "mnuVerify"}) {
            form->action(name)->trigger();
        }
        watch.stop();
        return opened;
    }
};

TEST_F(KnownBoardOnly, NoBoardKnownCommandsOpenNothing) {
    // Port 1 answers nothing a board would. At start-up it gets the identify query and nothing
    // else.
    ScriptedPeer& other = ports.addPort(1);  // a serial device that is no board
    startUsb();
    form->selectWriteMode();
    // The Write command is still enabled, because no presence check has run yet. Only the
    // known-board rule can stop it.
    ASSERT_TRUE(form->action("mnuWrite")->isEnabled());  // before the first presence check
    EXPECT_FALSE(tryEveryCommand());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(other.written, std::vector<ByteVector>{identifyQuery()});
}

TEST_F(KnownBoardOnly, CommandsInsideASearchWaitReachNoPort) {
    ScriptedPeer& probed = ports.addPort(1);
    startUsb();  // its search fails, so the first presence check searches again
    form->selectWriteMode();
    bool opened = true;
    int ran = 0;
    // Scheduled 100 ms ahead, so it fires inside the wait that the `timer1Tick` search makes,
    // while port 1 is being probed.
    clock.at(clock.nowMs() + 100, [&] {
        ++ran;
        opened = tryEveryCommand();
    });
    form->timer1Tick();
    // `ran` equals 1, showing that the commands were tried inside the search. Port 1 got only the
    // two identify queries from the two searches.
    ASSERT_EQ(ran, 1);
    EXPECT_FALSE(opened);
    EXPECT_EQ(probed.written, (std::vector<ByteVector>{identifyQuery(), identifyQuery()}));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(KnownBoardOnly, BatchWriteInsideASearchWaitSendsNothing) {
    ports.addPort(1).answerAs(board);
    startUsb();
    form->ctl<QCheckBox>("optAuto1")->click();
    form->selectWriteMode();
    ScriptedPeer* other = nullptr;
    whileOpen = [&](Form2& w) {
        // The batch window is already up. Unplugging port 1 and ticking once makes the board
        // unknown before any Write is clicked.
        ports.unplug(1);
        form->timer1Tick();  // the board is gone
        other = &ports.addPort(2);
        // This click fires during the search of the new port 2. The click after the tick comes
        // once no board is known.
        clock.at(clock.nowMs() + 100, [&] { w.cmdWrite->click(); });
        form->timer1Tick();   // a new port: searched
        w.cmdWrite->click();  // and with no board known
        w.cmdExit->click();
    };
    command(TransferOpCode::Write);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->written, std::vector<ByteVector>{identifyQuery()});
    // No pager data reached the old board either. Entry 0 still holds 1234567, because no write
    // counted.
    EXPECT_EQ(board.framesOf("3S"), 0);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(form->txtAddr(0)->text(), "1234567");
}

}  // namespace
}  // namespace tevra::test
