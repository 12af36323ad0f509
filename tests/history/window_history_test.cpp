// The window records every transfer in the history before it shows the outcome, over both
// board links.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include "board/testing/fake_clock.h"
#include "board/testing/recording_message_boxes.h"
#include "history/history_store.h"
#include "table/factory.h"
#include "transfer/form2.h"
#include "ui/link_rig.h"
#include "ui/programmer.h"

namespace tevra::test {
namespace {

using Messages = std::vector<std::string>;

// Each test is run over both links. It drives the main form through a LinkRig with a fake clock
// and recording message boxes, with the history stored in an SQLite file in a temporary folder.
class WindowHistoryTest : public ::testing::TestWithParam<LinkCase> {
  protected:
    FakeClock clock;
    RecordingMessageBoxes boxes;
    std::unique_ptr<LinkRig> rig;
    std::unique_ptr<Programmer> programmer;
    Form1* form = nullptr;
    QTemporaryDir dir;
    // dir is declared above history, so it already exists when filePath() is called here.
    QString history = dir.filePath("history.sqlite");
    // Runs in the batch window once it is up.
    std::function<void(Form2&)> inBatch;
    // The events stored when each box opened, and the history line the window showed then.
    std::vector<std::size_t> storedAtBox;
    QString lineAtBox;
    QString tipAtBox;

    void SetUp() override {
        rig = GetParam().make(clock);
        start();
    }
    // start() can be called again partway through a test to get a fresh programmer on the same rig
    // and history file; it clears the boxes and installs the hook again.
    void start() {
        programmer = rig->makeProgrammer(clock, boxes);
        programmer->history().setLocation(historyLocationFrom(history));
        programmer->load();
        form = &programmer->form();
        form->show();
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        boxes.clear();
        // whileOpen runs while each box is up, so it notes how many events were already stored at
        // that moment; a count that covers the current transfer proves the event was recorded
        // before its box appeared.
        boxes.whileOpen = [this](const RecordingMessageBoxes::Shown&) {
            storedAtBox.push_back(events().size());
            Form2* w = programmer->transferWindow();
            // A hidden label is recorded as empty, so an empty lineAtBox means no history line was
            // shown.
            lineAtBox = w && !w->lblHistory->isHidden() ? w->lblHistory->text() : QString();
            tipAtBox = w ? w->lblHistory->toolTip() : QString();
        };
    }
    // The 5 ms timer can only fire while pagerCommand keeps the event loop running. Once the
    // transfer window is up in batch mode it runs inBatch, and acted makes sure that happens only
    // once per command.
    void command(TransferOpCode op) {
        QTimer poll;
        bool acted = false;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            Form2* w = programmer->transferWindow();
            if (!w || acted || !inBatch || !w->batchMode()) return;
            acted = true;
            inBatch(*w);
        });
        poll.start();
        form->pagerCommand(op);
        poll.stop();
    }
    // ExistingOnly means a missing file gives an empty list and no new database. query() lists the
    // newest event first, so the list is reversed to put the earliest event at index 0.
    std::vector<HistoryEvent> events() const {
        QString why;
        const auto store = HistoryStore::openFile(history, &why, HistoryStore::Open::ExistingOnly);
        if (!store) return {};
        auto list = store->query({}, &why);
        return list ? std::vector<HistoryEvent>(list->rbegin(), list->rend())
                    : std::vector<HistoryEvent>{};
    }
    // Fetches one event by id; the tests use this form for the before and after tables.
    HistoryEvent withTables(std::int64_t id) const {
        QString why;
        const auto store = HistoryStore::openFile(history, &why, HistoryStore::Open::ExistingOnly);
        return store ? store->event(id, &why).value_or(HistoryEvent{}) : HistoryEvent{};
    }
    // The first t.size() bytes of the rig's board memory.
    PagerTable pager() const {
        PagerTable t;
        std::copy_n(rig->memory().begin(), t.size(), t.data());
        return t;
    }
    std::string linkKind() const { return GetParam().name == std::string("Usb") ? "usb" : "lpt"; }
};

INSTANTIATE_TEST_SUITE_P(
    Links, WindowHistoryTest,
    ::testing::Values(LinkCase{"Usb", [](FakeClock& c) { return std::make_unique<UsbLinkRig>(c); }},
                      LinkCase{"Lpt",
                               [](FakeClock& c) { return std::make_unique<LptLinkRig>(c); }}),
    linkCaseName);

// A read and then a write must be stored as events 1 and 2 before their boxes appear. After
// start(), a batch of two writes must bring the count to 3 and then 4.
TEST_P(WindowHistoryTest, ReadWriteAndBatchPagersAreRecordedBeforeTheirBoxes) {
    PagerTable onPager = factoryImage();
    onPager[400] = 'Q';
    // The pager starts with a marked table, so the read and the write that follows can be told
    // apart from the factory image.
    std::copy(onPager.bytes().begin(), onPager.bytes().end(), rig->memory().begin());
    command(TransferOpCode::Read);
    form->selectWriteMode();
    command(TransferOpCode::Write);
    EXPECT_EQ(boxes.texts(), (Messages{"Read success!", "Verify Success!"}));
    EXPECT_EQ(storedAtBox, (std::vector<std::size_t>{1, 2}));
    start();
    form->ctl<QCheckBox>("optAuto1")->click();
    form->selectWriteMode();
    inBatch = [](Form2& w) {
        w.cmdWrite->click();
        w.cmdWrite->click();
        w.cmdExit->click();
    };
    command(TransferOpCode::Write);
    EXPECT_EQ(storedAtBox, (std::vector<std::size_t>{1, 2, 3, 4}));

    const auto all = events();
    ASSERT_EQ(all.size(), 4u);
    const HistoryEvent read = withTables(all[0].id);
    EXPECT_EQ(read.operation, HistoryOperation::Read);
    EXPECT_TRUE(read.success);
    EXPECT_EQ(read.message, "Read success!");
    EXPECT_EQ(read.before, onPager);
    EXPECT_EQ(read.after, onPager);
    EXPECT_EQ(read.linkKind.toStdString(), linkKind());
    EXPECT_TRUE(read.port.startsWith("/dev/")) << read.port.toStdString();
    EXPECT_FALSE(read.station.isEmpty());
    EXPECT_FALSE(read.operatorName.isEmpty());
    EXPECT_EQ(read.program, QCoreApplication::applicationName());
    const HistoryEvent write = withTables(all[1].id);
    EXPECT_EQ(write.operation, HistoryOperation::Write);
    EXPECT_EQ(write.message, "Verify Success!");
    // A write keeps no before table.
    EXPECT_FALSE(write.before);
    EXPECT_EQ(write.after, onPager) << "the table read is the table written";
    for (int i : {2, 3}) {
        const HistoryEvent batch = withTables(all[static_cast<std::size_t>(i)].id);
        EXPECT_EQ(batch.operation, HistoryOperation::Batch);
        EXPECT_TRUE(batch.success);
        ASSERT_FALSE(batch.capcodes.empty());
        // The capcode goes up by one with each batch write: 1234567 for the first and 1234568 for
        // the second.
        EXPECT_EQ(batch.capcodes.front().capcode, 1234567 + i - 2);
        if (i == 3) {
            // The last batch event's after table matches what the pager now holds.
            EXPECT_EQ(batch.after, pager());
        }
    }
}

// A write that fails partway is still recorded, as a failure with its box's message and no after
// hash, and because the record was written no history line is shown.
TEST_P(WindowHistoryTest, FailedTransferIsRecordedWithItsMessage) {
    rig->failNextWritePartWay();
    form->selectWriteMode();
    command(TransferOpCode::Write);
    EXPECT_EQ(boxes.texts(), (Messages{"Write error!"}));
    const auto all = events();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FALSE(all[0].success);
    EXPECT_EQ(all[0].message, "Write error!");
    EXPECT_TRUE(all[0].afterHash.isEmpty());
    EXPECT_TRUE(lineAtBox.isEmpty());
}

// A file of text where the database should be cannot be opened as a history. The transfer still
// goes through and its box is unchanged, while the window shows a red line whose tooltip names the
// path and the reason.
TEST_P(WindowHistoryTest, HistoryThatCannotBeWrittenShowsARedLineAndTheResultStands) {
    {
        QFile f(history);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("no database here\n").repeated(100));
    }
    form->selectWriteMode();
    command(TransferOpCode::Write);
    EXPECT_EQ(boxes.texts(), (Messages{"Verify Success!"}));
    // The pager holds the written table, equal to factoryImage().
    EXPECT_EQ(pager(), factoryImage());
    EXPECT_TRUE(lineAtBox.startsWith("History not written: ")) << lineAtBox.toStdString();
    EXPECT_TRUE(tipAtBox.startsWith(history + ": ")) << tipAtBox.toStdString();
    EXPECT_TRUE(tipAtBox.contains("not a database")) << tipAtBox.toStdString();

    // In a batch the line stays while the window is open, as a record is missing.
    start();
    form->ctl<QCheckBox>("optAuto1")->click();
    form->selectWriteMode();
    QString lineAfterBatch;
    inBatch = [&](Form2& w) {
        w.cmdWrite->click();
        w.cmdWrite->click();
        lineAfterBatch = w.lblHistory->isHidden() ? QString() : w.lblHistory->text();
        w.cmdExit->click();
    };
    command(TransferOpCode::Write);
    EXPECT_EQ(boxes.texts(), (Messages{"Verify Success!", "Verify Success!"}));
    EXPECT_TRUE(lineAfterBatch.startsWith("History not written: "));
    // The address has moved on past both batch writes (1234567 and then 1234568 to 1234569), so a
    // history that cannot be written does not stop the batch.
    EXPECT_EQ(form->txtAddr(0)->text(), "1234569") << "the batch goes on";
}

// With the location set to nowhere, the history file is never even created.
TEST_P(WindowHistoryTest, HistoryOffRecordsNothing) {
    programmer->history().setLocation(HistoryLocation::nowhere());
    form->selectWriteMode();
    command(TransferOpCode::Write);
    EXPECT_EQ(boxes.texts(), (Messages{"Verify Success!"}));
    EXPECT_FALSE(QFile::exists(history));
}

}  // namespace
}  // namespace tevra::test
