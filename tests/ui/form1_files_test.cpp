// File > Open and File > Save of the real main window, through a file-dialog double and the
// message-box recorder.
#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <QStandardPaths>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "settings/capcode.h"
#include "support/scratch_fixture.h"
#include "ui/file_dialogs.h"
#include "ui/form1_fixture.h"

namespace tevra::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Answers the window's file dialogs without showing any. Each request is recorded in asked, with
// whether it was a save and the folder and filter it started with. The chosen name is taken from
// the front of answers.
class RecordingFileDialogs : public FileDialogs {
  public:
    struct Asked {
        bool save = false;
        QString folder;
        QString filter;
    };
    std::vector<Asked> asked;
    // The names chosen in the next dialogs; nullopt, or none left, cancels.
    std::deque<std::optional<QString>> answers;

    std::optional<QString> openFileName(QWidget*, const QString& folder,
                                        const QString& filter) override {
        return answer(false, folder, filter);
    }
    std::optional<QString> saveFileName(QWidget*, const QString& folder,
                                        const QString& filter) override {
        return answer(true, folder, filter);
    }

  private:
    // Each call consumes one queued answer, so two commands in a row need two answers. With the
    // queue empty the command sees a cancel, which lets a test trigger a menu action bare.
    std::optional<QString> answer(bool save, const QString& folder, const QString& filter) {
        asked.push_back({save, folder, filter});
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

Bytes readBytes(const QString& path) {
    // A file that cannot be opened reads as an empty vector, because the failed stream yields an
    // empty iterator range.
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const QString& path, const Bytes& b) {
    // trunc drops any longer old content, so a shorter write leaves no old tail behind.
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes bytesOf(const PagerTable& t) {
    return Bytes(t.bytes().begin(), t.bytes().end());
}

using Shown = std::map<std::string, std::string>;

// What capcode entry `slot` of a window that shows `t` with short pairs would hold.
QString capcodeText(const PagerTable& t, int slot) {
    CapcodeEntries entries;
    decodeCapcodes(t, PairTypes{}, entries);
    return QString::fromStdString(entries[static_cast<std::size_t>(slot)]);
}

// `n` bytes unlike any table of the tests.
Bytes pattern(std::size_t n) {
    Bytes b(n);
    // The uint8_t cast wraps the value mod 256. For example i = 0 gives 0x35, i = 1 gives 0x3C,
    // and i = 40 gives 315 mod 256 = 0x3B.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 0x35);
    return b;
}

// Adds a scratch folder to the loaded window. path() names files inside it, and folder() is that
// folder, which some tests expect to stay empty.
class Form1Files : public Form1Fixture, public ScratchFiles {
  protected:
    RecordingFileDialogs dialogs;

    void SetUp() override {
        Form1Fixture::SetUp();
        // The dialog double is set after the fixture builds the window, since SetUp creates a new
        // Form1.
        form->setFileDialogs(dialogs);
    }

    void restart() {
        open(PortKind::Usb);
        // open replaces form with a new Form1, so the dialog double has to be set on it again.
        form->setFileDialogs(dialogs);
    }

    void openFile(std::optional<QString> name) {
        // One answer is queued per command, and the menu action then consumes it in its dialog.
        dialogs.answers.push_back(std::move(name));
        form->action("mnuLBFF")->trigger();
    }
    void saveFile(std::optional<QString> name) {
        dialogs.answers.push_back(std::move(name));
        form->action("mnuSBTF")->trigger();
    }

    // What every control shows, by name.
    Shown shown() const {
        // Turns each control into text plus check, hidden and disabled markers. Two snapshots then
        // compare the whole window in one equality, and a difference names the control.
        Shown m;
        for (const ControlSpec& s : form->controlSpecs()) {
            QWidget* w = form->control(s.name());
            // A spec without a control in this window is skipped.
            if (!w) continue;
            QString v = text(s.name());
            if (auto* c = qobject_cast<QAbstractButton*>(w)) v += c->isChecked() ? " [x]" : " [ ]";
            if (w->isHidden()) v += " hidden";
            if (!w->isEnabled()) v += " disabled";
            m[s.name().toStdString()] = v.toStdString();
        }
        return m;
    }

    // The controls that show something other than `expected`, "name: now / expected".
    std::string shownDiffersFrom(const Shown& expected) const {
        std::string out;
        // Only controls present now are walked. One missing from expected prints "(none)", while a
        // name present only in expected is not reported.
        for (const auto& [name, v] : shown()) {
            const auto it = expected.find(name);
            const std::string w = it == expected.end() ? "(none)" : it->second;
            if (v != w)
                out.append(name).append(": ").append(v).append(" / ").append(w).append("\n");
        }
        return out;
    }

    // The bytes where the table differs from `expected`, "index:now/expected".
    std::string tableDiffersFrom(const Bytes& expected) const {
        const Bytes now = bytesOf(form->table());
        std::string out;
        // The loop runs to the longer length, with -1 standing for a byte past the end. A 912-byte
        // table against a 910-byte expectation gives "910:x/-1 911:x/-1".
        for (std::size_t i = 0; i < std::max(now.size(), expected.size()); ++i) {
            const int x = i < now.size() ? now[i] : -1;
            const int y = i < expected.size() ? expected[i] : -1;
            if (x != y) {
                out.append(std::to_string(i)).append(":").append(std::to_string(x));
                out.append("/").append(std::to_string(y)).append(" ");
            }
        }
        return out;
    }
};

TEST_F(Form1Files, SavingTheFactoryTableAndOpeningItGivesTheSameBytesAndWindow) {
    loadTable(factoryImage());
    const auto window = shown();
    saveFile(path("factory.tbl"));
    EXPECT_TRUE(boxes.shown.empty()) << "no message confirms a save";
    // The saved file is the table's bytes exactly.
    EXPECT_EQ(readBytes(path("factory.tbl")), bytesOf(factoryImage()));

    loadTable(withLongPair(3));
    form->ctl<QComboBox>("cboDft")->setCurrentIndex(0);
    // The window is changed first, so the open must be what restores it.
    ASSERT_NE(shown(), window);

    openFile(path("factory.tbl"));
    EXPECT_TRUE(boxes.shown.empty()) << "no message confirms an open";
    EXPECT_EQ(tableDiffersFrom(bytesOf(factoryImage())), "");
    EXPECT_EQ(shownDiffersFrom(window), "");

    // One save dialog and then one open dialog, in that order.
    ASSERT_EQ(dialogs.asked.size(), 2u);
    for (const auto& a : dialogs.asked) EXPECT_EQ(a.filter, "Table files (*.tbl)");
    EXPECT_TRUE(dialogs.asked[0].save);
    EXPECT_FALSE(dialogs.asked[1].save);
}

// Open is the file's bytes over the start of the table, then the reload a pager read runs
// (which may redo what follows from them, such as the frame mask).
TEST_F(Form1Files, OpenTakesTheFileByteForByteUpToTheTablesSizeThenReloads) {
    struct Case {
        const char* what;
        std::size_t size;
    };
    // Sizes cover nothing, part of the table, the table's full length and more than it.
    const Case cases[] = {{"empty", 0}, {"short", 100}, {"exact", 912}, {"long", 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the expected state and the open start from a fresh window, so any dependence on
        // earlier state is the same on both sides.
        restart();
        const Bytes file = pattern(c.size);
        writeBytes(path("t.tbl"), file);
        // Each in a window just started: what a reload shows can depend on what the window
        // showed before.
        PagerTable read = form->table();
        // Only min(size, table size) bytes are copied: the empty file copies nothing, and 1500
        // copies just the table's length, leaving the rest as the fresh window held it.
        std::copy_n(file.begin(), std::min(c.size, read.size()), read.data());
        loadTable(read);
        const Bytes expected = bytesOf(form->table());
        const auto window = shown();

        restart();
        openFile(path("t.tbl"));
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(tableDiffersFrom(expected), "");
        EXPECT_EQ(shownDiffersFrom(window), "");
        EXPECT_EQ(readBytes(path("t.tbl")), file) << "opening never writes";
    }
}

TEST_F(Form1Files, OpenReloadsThePairTypesTheFileHolds) {
    // Two long capcodes in pair 0 where the window shows short ones, and the other way round.
    const struct {
        const char* what;
        PagerTable shownBefore;
        PagerTable file;
        PairType pair0;
        QString first;
        bool secondRowHidden;
    } cases[] = {
        {"short to long", factoryImage(), withLongPair(0), PairType::Long, "0002101249", true},
        {"long to short", withLongPair(0), factoryImage(), PairType::Short,
         capcodeText(factoryImage(), 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        loadTable(c.shownBefore);
        writeBytes(path("pair.tbl"), bytesOf(c.file));
        openFile(path("pair.tbl"));
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(form->pairType(0), c.pair0);
        EXPECT_EQ(form->ctl<QComboBox>("cboCapLen(0)")->currentIndex(),
                  c.pair0 == PairType::Long ? 1 : 0);
        // A long first slot shows ten digits, while a short one shows what the short decode gives.
        EXPECT_EQ(text("txtAddr(0)"), c.first);
        EXPECT_EQ(form->txtAddr(1)->isHidden(), c.secondRowHidden);
    }
}

TEST_F(Form1Files, OpenThatCannotReadChangesNothingAndSaysWhy) {
    ASSERT_TRUE(QDir(folder()).mkdir("folder.tbl"));
    // A FIFO with no writer would block a plain read-only open. This row checks that the command
    // still returns, with a warning.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.tbl")).constData(), 0600), 0);
    const struct {
        const char* what;
        QString name;
        std::string message;  // empty: the warning naming the file
    } cases[] = {
        {"missing", path("none.tbl"), "This file is not exit!"},
        {"missing folder", path("none/t.tbl"), "This file is not exit!"},
        {"a folder", path("folder.tbl"), ""},
        {"a FIFO no one writes to", path("pipe.tbl"), ""},
    };
    loadTable(withLongPair(2));
    const auto window = shown();
    const Bytes table = bytesOf(form->table());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        openFile(c.name);
        ASSERT_EQ(boxes.shown.size(), 1u);
        const auto& box = boxes.shown.front();
        EXPECT_FALSE(box.yesNo);
        if (!c.message.empty()) {
            EXPECT_EQ(box.text, c.message);
            EXPECT_EQ(box.icon, MessageIcon::None);
        } else {
            EXPECT_EQ(box.icon, MessageIcon::Exclamation);
            // rfind(prefix, 0) == 0 is a starts-with test. The reason after ": " comes from the
            // system and differs by case.
            EXPECT_EQ(box.text.rfind(
                          "The table file was not opened.\r\n" + c.name.toStdString() + ": ", 0),
                      0u)
                << box.text;
        }
        EXPECT_EQ(tableDiffersFrom(table), "");
        EXPECT_EQ(shownDiffersFrom(window), "");
    }
}

TEST_F(Form1Files, CancellingEitherDialogEndsSilently) {
    const Bytes table = bytesOf(form->table());
    // No answers are queued, so both dialogs cancel. The folder staying empty shows that the save
    // cancel wrote nothing.
    form->action("mnuLBFF")->trigger();
    form->action("mnuSBTF")->trigger();
    EXPECT_EQ(dialogs.asked.size(), 2u);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(tableDiffersFrom(table), "");
    EXPECT_TRUE(QDir(folder()).isEmpty());
}

TEST_F(Form1Files, SavingOverAFileAsksFirst) {
    const Bytes old = pattern(2000);
    writeBytes(path("old.tbl"), old);
    // No to the first overwrite question, Yes to the second.
    boxes.answers = {false, true};

    saveFile(path("old.tbl"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].yesNo);
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::None);
    EXPECT_EQ(boxes.shown[0].text,
              "This file is arealy exist ! \r\nAre you sure overwrite this file?");
    EXPECT_EQ(readBytes(path("old.tbl")), old) << "No writes nothing";

    saveFile(path("old.tbl"));
    EXPECT_EQ(boxes.shown.size(), 2u);
    // The old file held 2000 bytes, more than the table, so equality shows the whole file was
    // replaced.
    EXPECT_EQ(readBytes(path("old.tbl")), bytesOf(form->table()))
        << "Yes replaces the whole file, a longer one included";

    boxes.clear();
    saveFile(path("new.tbl"));
    EXPECT_TRUE(boxes.shown.empty()) << "a new name asks nothing";
    EXPECT_EQ(readBytes(path("new.tbl")), bytesOf(form->table()));
}

TEST_F(Form1Files, FailedSaveKeepsTheOldFileAndSaysWhy) {
    ASSERT_TRUE(QDir(folder()).mkdir("folder.tbl"));
    const Bytes old = pattern(912);
    writeBytes(path("old.tbl"), old);
    writeBytes(path("ro.tbl"), old);
    ASSERT_EQ(::chmod(QFile::encodeName(path("ro.tbl")).constData(), 0444), 0);
    // The disk fills up after 100 bytes, for this process only.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    auto fullDisk = [&](bool on) {
        rlimit l = before;
        if (on) l.rlim_cur = 100;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &l), 0);
    };
    // Passing RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignoring it makes
    // the write fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);

    const struct {
        const char* what;
        QString name;
        bool asked;  // the name exists
        bool full;
    } cases[] = {
        {"disk full", path("old.tbl"), true, true},
        {"a folder", path("folder.tbl"), true, false},
        {"missing folder", path("none/t.tbl"), false, false},
        {"read-only file", path("ro.tbl"), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        // Yes answers the overwrite question, so in the rows whose name exists the failure comes
        // from writing. That is why those rows show two boxes.
        boxes.answers = {true};
        fullDisk(c.full);
        saveFile(c.name);
        // The limit is lifted right after the save, so the test's own reads and writes are
        // unaffected.
        fullDisk(false);
        ASSERT_EQ(boxes.shown.size(), c.asked ? 2u : 1u);
        const auto& box = boxes.shown.back();
        EXPECT_EQ(box.icon, MessageIcon::Exclamation);
        EXPECT_EQ(
            box.text.rfind("The table file was not saved.\r\n" + c.name.toStdString() + ": ", 0),
            0u)
            << box.text;
        EXPECT_EQ(readBytes(path("old.tbl")), old);
        EXPECT_EQ(readBytes(path("ro.tbl")), old);
        // Hidden and system entries are listed too, so any stray file would show up.
        EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                           QDir::System),
                  (QStringList{"folder.tbl", "old.tbl", "ro.tbl"}))
            << "no temporary file is left behind";
    }
    std::signal(SIGXFSZ, previousHandler);
}

// The history in use (TEVRA_HISTORY) is never a table file: its file, the -wal and -shm files
// SQLite keeps beside it, by whatever name, are refused before the overwrite question.
TEST_F(Form1Files, SavingOverTheHistoryInUseIsRefused) {
    const QString history = path("h.sqlite");
    const Bytes kept = pattern(5000);
    writeBytes(history, kept);
    // The symlink, the "./" path and the plain path all name the same history file, so the refusal
    // has to match the file itself and not the text of its name.
    ASSERT_TRUE(QFile::link(history, path("h-link")));
    qputenv("TEVRA_HISTORY", QFile::encodeName(history));
    const struct {
        QString name;
        const char* what;
    } cases[] = {
        {history, "the history file in use"},
        {folder() + "/./h.sqlite", "the history file in use"},
        {path("h-link"), "the history file in use"},
        {history + "-wal", "the -wal file of the history in use"},
        {history + "-shm", "the -shm file of the history in use"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A row that fails ends here; the next one still runs.
        [&] {
            boxes.clear();
            boxes.answers = {true};  // a Yes to the overwrite question would replace it
            saveFile(c.name);
            EXPECT_EQ(readBytes(history), kept);
            // The refused save must not create SQLite's side files either.
            EXPECT_FALSE(QFileInfo::exists(history + "-wal"));
            EXPECT_FALSE(QFileInfo::exists(history + "-shm"));
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_FALSE(boxes.shown[0].yesNo);
            EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Exclamation);
            EXPECT_EQ(boxes.shown[0].text, "The table file was not saved.\r\n" +
                                               c.name.toStdString() + ": it is " + c.what);
        }();
        // What a row that failed left, taken away for the next.
        QFile::remove(history + "-wal");
        QFile::remove(history + "-shm");
        writeBytes(history, kept);
    }
    // The variable is unset so that the final save shows an ordinary name is written without any
    // question.
    qunsetenv("TEVRA_HISTORY");
    boxes.clear();
    saveFile(path("t.tbl"));
    EXPECT_TRUE(boxes.shown.empty()) << "another name is saved as before";
    EXPECT_EQ(readBytes(path("t.tbl")), bytesOf(form->table()));
}

TEST_F(Form1Files, DialogsStartInTheLastFolderOfThisRun) {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The start folder falls back to home when the platform has no Documents folder.
    if (!QFileInfo(documents).isDir()) documents = QDir::homePath();
    ASSERT_TRUE(QDir(folder()).mkdir("a"));
    ASSERT_TRUE(QDir(folder()).mkdir("b"));

    form->action("mnuLBFF")->trigger();  // cancelled: no folder to remember
    openFile(path("a/none.tbl"));        // missing, but the folder was chosen
    saveFile(path("b/t.tbl"));
    form->action("mnuLBFF")->trigger();

    std::vector<QString> folders;
    for (const auto& a : dialogs.asked) folders.push_back(a.folder);
    // The cancelled open and the first open start in Documents. The missing file still sets folder
    // a, and the save then sets b.
    EXPECT_EQ(folders, (std::vector<QString>{documents, documents, path("a"), path("b")}));
    EXPECT_NE(folders[0], QCoreApplication::applicationDirPath());
}

TEST_F(Form1Files, TheEntryBeingEditedIsCheckedFirst) {
    // A capcode typed and not yet left reaches the saved file.
    QLineEdit* e = form->txtAddr(0);
    e->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    QTest::keyClicks(e, "1234567");
    saveFile(path("typed.tbl"));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(capcodeText(form->table(), 0), "1234567");
    EXPECT_EQ(readBytes(path("typed.tbl")), bytesOf(form->table()));

    // A refused entry stops the command before its dialog, once.
    QLineEdit* f = form->ctl<QLineEdit>("txtFreq");
    f->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    // A single "1" is out of every band, so leaving the entry refuses it.
    QTest::keyClicks(f, "1");
    dialogs.asked.clear();
    form->action("mnuSBTF")->trigger();
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0].rfind("Frequency setting error(", 0), 0u);
    // The refusal ends the save before its dialog, and the flag is consumed by that command.
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_FALSE(form->ValidationFailed);
}

TEST_F(Form1Files, OpenInWriteModeKeepsTheControlsLocked) {
    form->selectWriteMode();
    // A file whose capcodes enable every row of the frame and the manual write box.
    writeBytes(path("long.tbl"), bytesOf(withLongPair(0)));
    openFile(path("long.tbl"));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(form->pairType(0), PairType::Long);
    EXPECT_TRUE(form->ctl<QRadioButton>("WriteOpt")->isChecked());
    for (const ControlSpec& s : form->controlSpecs()) {
        // These prefixes cover the option, text, combo and check controls and the Text1 entries
        // that write mode locks.
        const QString prefix = s.array.left(3);
        if (prefix == "opt" || prefix == "txt" || prefix == "cbo" || prefix == "chk" ||
            prefix == "Tex") {
            EXPECT_FALSE(form->control(s.name())->isEnabled()) << s.name().toStdString();
        }
    }
}

}  // namespace
}  // namespace tevra::test
