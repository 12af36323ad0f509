// The frequency frame of the real main window: the band list, the frequency entry and the
// synthesizer strip.
#include "settings/frequency.h"
#include "table/factory.h"
#include "table/table_map.h"
#include "ui/form1_fixture.h"

namespace tevra::test {
namespace {

class Form1Frequency : public Form1Fixture {
  protected:
    int transfers = 0;

    void SetUp() override {
        Form1Fixture::SetUp();
        Form1::Hooks hooks;
        hooks.openTransferWindow = [this](TransferOpCode) { ++transfers; };
        form->setHooks(std::move(hooks));
    }

    QLineEdit* box() const { return form->ctl<QLineEdit>("txtFreq"); }

    void selectBand(int band) { form->ctl<QComboBox>("cboDft")->setCurrentIndex(band); }

    // Clicks into the entry and types `keys`; nothing more.
    void typeFrequency(const QString& keys) {
        box()->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        QTest::keyClicks(box(), keys);
    }

    void leave() {
        form->picTabBack()->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }

    QString strip() const {
        return QStringList{text("lblPLLR"), text("lblPLLN"), text("lblBfreq"), text("lblINCD"),
                           text("lblCHANNEL")}
            .join(' ');
    }
};

TEST_F(Form1Frequency, EnterValidatesAndTheStripFollowsTheChosenPair) {
    selectBand(0);
    EXPECT_EQ(text("txtFreq"), "1530000") << "the band choice resets to the band's default";
    EXPECT_EQ(strip(), "2801 B4A0 1370000 2 5KHz");

    typeFrequency("1520125");
    EXPECT_EQ(box()->text(), "1520125") << "the box was emptied on entering it";
    QTest::keyClick(box(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form->picTabBack());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(strip(), "2001 9084 1370125 8 25KHz");
    EXPECT_EQ(text("txtFreq"), "1520125");
    EXPECT_EQ(pagerFrequency(form->table()), 1520125u);
    EXPECT_EQ(form->BaseFreqHz, 137012500);
    EXPECT_EQ(form->ChannelKHz, 25.0f);
}

TEST_F(Form1Frequency, RefusedValueKeepsTheFocusAndCancelsTheNextCommandOnce) {
    struct Case {
        int band;
        const char* text;
        const char* message;
    } cases[] = {
        {0, "1800001", "Frequency setting error(1300000 < = Frequency < =1800000 )"},
        {0, "1520025", "Channel Spacing Error!"},
        {2, "9280000", "Channel Spacing Error!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        selectBand(c.band);
        const PagerTable before = form->table();
        const QString shown = box()->text();
        boxes.clear();
        typeFrequency(c.text);
        // The command moves the focus to the background, which checks the entry first.
        form->pagerCommand(TransferOpCode::Write);
        ASSERT_EQ(boxes.texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Exclamation);
        EXPECT_EQ(transfers, 0) << "the refused entry cancels the command";
        EXPECT_FALSE(form->ValidationFailed) << "once";
        EXPECT_EQ(form->table(), before) << "nothing written";
        EXPECT_EQ(QApplication::focusWidget(), box());
        EXPECT_EQ(box()->text(), "");

        // Leaving the emptied box clears the refusal and shows the stored value again.
        form->pagerCommand(TransferOpCode::Read);
        EXPECT_EQ(transfers, 1);
        EXPECT_EQ(box()->text(), shown);
        EXPECT_EQ(boxes.shown.size(), 1u);
        transfers = 0;

        // Leaving the refused box by itself sets the flag for the next command.
        typeFrequency(c.text);
        leave();
        EXPECT_TRUE(form->ValidationFailed);
        EXPECT_EQ(QApplication::focusWidget(), box());
        QTest::keyClicks(box(), shown);
        EXPECT_FALSE(form->ValidationFailed) << "every key clears it";
        leave();
        EXPECT_EQ(form->table(), before);
        boxes.clear();
    }
}

TEST_F(Form1Frequency, EmptyLeaveRestoresAndClearsTheRefusal) {
    typeFrequency("9320001");
    leave();
    ASSERT_TRUE(form->ValidationFailed);
    ASSERT_EQ(QApplication::focusWidget(), box());
    leave();
    EXPECT_FALSE(form->ValidationFailed);
    EXPECT_EQ(box()->text(), "9310125");
    EXPECT_EQ(form->table(), factoryImage());
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(Form1Frequency, NonNumericKeyPutsTheStoredFrequencyBack) {
    typeFrequency("93x");
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Please insert a decimal numeric!"});
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(box()->text(), "9310125");
    EXPECT_EQ(QApplication::focusWidget(), box());
    EXPECT_FALSE(form->ValidationFailed);
    // Leaving now enters the stored value again, which the band accepts.
    leave();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(form->table(), factoryImage());
}

// Pasted text reaches the leave test without any key check. A number that is not plain
// digits can only come this way (typing "4.5e" is refused at its "e").
TEST_F(Form1Frequency, PastedTextIsCheckedOnLeaving) {
    struct Case {
        int band;
        const char* pasted;
        const char* message;  // nullptr: accepted
        const char* shown;
    } cases[] = {
        {2, "931 MHz", "Please insert a decimal numeric!", ""},
        {1, "4.5e6", nullptr, "4500000"},
        // Cut at the entry's seven characters, as typing would be.
        {1, "4500000 MHz", nullptr, "4500000"},
        {1, "4500012.5", "Channel Spacing Error!", ""},
        {1, "-4500000", "Frequency setting error(4000000 < = Frequency < =4990000 )", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        selectBand(c.band);
        boxes.clear();
        const PagerTable before = form->table();
        box()->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        box()->insert(c.pasted);
        leave();
        EXPECT_EQ(box()->text(), c.shown);
        if (!c.message) {
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_EQ(pagerFrequency(form->table()), 4500000u);
            continue;
        }
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(form->ValidationFailed);
        EXPECT_EQ(form->table(), before);
        leave();
    }
}

TEST_F(Form1Frequency, LoadedTableSelectsItsBandWithoutCopying) {
    PagerTable t = factoryImage();
    copyRecordPair(t, 4);
    writeBigEndian(t, kPagerFreq, 4, 4500125);
    t[0] = 0x12;  // a synthesizer record that is none of the built-in ones
    loadTable(t);
    EXPECT_EQ(text("cboDft"), "400-499MHz");
    EXPECT_EQ(form->table(), t);
    EXPECT_EQ(text("txtFreq"), "4500125");
    EXPECT_EQ(strip(), "1801 10BE2 4500125 4 25KHz");
    EXPECT_FALSE(form->SuppressBandCopy);

    // A base that selects no band leaves the list where it was; the next entry is tested
    // against that entry's limits.
    PagerTable odd = factoryImage();
    odd[241] = 0x24;
    loadTable(odd);
    EXPECT_EQ(text("cboDft"), "400-499MHz");
    EXPECT_EQ(form->table(), odd);
    typeFrequency("9310125");
    leave();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{
                                 "Frequency setting error(4000000 < = Frequency < =4990000 )"});
    EXPECT_EQ(form->table(), odd);
}

// The records of an erased pager stay as they are; the other settings follow their own load
// rules.
TEST_F(Form1Frequency, ErasedPagerShowsDashesAndKeepsItsRecords) {
    PagerTable erased;
    erased.bytes().fill(0xFF);
    loadTable(erased);
    const PagerTable loaded = form->table();
    auto records = [](const PagerTable& t) {
        std::vector<std::uint8_t> v(t.data(), t.data() + 16);
        v.insert(v.end(), t.data() + 240, t.data() + 248);
        return v;
    };
    EXPECT_EQ(records(loaded), records(erased));
    EXPECT_EQ(text("txtFreq"), "");
    EXPECT_EQ(text("lblBfreq"), "-");
    EXPECT_EQ(strip(), "FFFF FFFFFF - FF 255KHz");
    EXPECT_EQ(text("cboDft"), "928-932MHz");

    typeFrequency("");
    leave();
    EXPECT_EQ(form->table(), loaded);
    typeFrequency("9310125");
    leave();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Channel Spacing Error!"});
    EXPECT_EQ(form->table(), loaded);

    // The technician's way out: pick a band.
    leave();
    selectBand(0);
    EXPECT_EQ(baseFrequency(form->table()), 1370000u);
    EXPECT_EQ(text("txtFreq"), "1530000");
}

TEST_F(Form1Frequency, NoSpacingInTheThirdBandRefusesEveryEntry) {
    PagerTable t = factoryImage();
    t[14] = 0;
    loadTable(t);
    const PagerTable loaded = form->table();
    EXPECT_EQ(text("lblCHANNEL"), "0KHz");
    typeFrequency("9310125");
    QTest::keyClick(box(), Qt::Key_Enter);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Channel Spacing Error!"});
    EXPECT_EQ(form->table(), loaded);
}

}  // namespace
}  // namespace tevra::test
