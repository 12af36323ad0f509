// The parallel-port build's windows over the real ppdev code, against the virtual parallel
// port preloaded into the test: the start-up search, then read, edit, write and verify.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "board/ppdev_parallel_port.h"
#include "board/qt_clock.h"
#include "board/qt_serial_ports.h"
#include "board/testing/model_parallel_port.h"
#include "board/testing/recording_message_boxes.h"
#include "history/history_store.h"
#include "settings/capcode.h"
#include "table/factory.h"
#include "ui/programmer.h"

namespace tevra::test {
namespace {

using Messages = std::vector<std::string>;

PagerTable pagerImage() {
    PagerTable t = factoryImage();
    bool err = false;
    encodeCapcode(t, 0, 1765432, PairType::Short, err);
    CapcodeEntries entries;
    decodeCapcodes(t, PairTypes{}, entries);
    setFrame(t, entries, PairTypes{});
    return t;
}

PagerTable readImage(const QString& path) {
    PagerTable t;
    std::ifstream in(path.toStdString(), std::ios::binary);
    in.read(reinterpret_cast<char*>(t.data()), static_cast<std::streamsize>(t.size()));
    return t;
}

TEST(ProgrammerOnVirtualParallelPort, FindsTheBoardReadsWritesAndVerifies) {
    for (int n = 0; n < 3; ++n) {
        if (QFileInfo::exists(QString("/dev/parport%1").arg(n))) {
            GTEST_SKIP() << "this machine has parallel ports; the search would try them";
        }
    }
    QTemporaryDir dir;
    const QString device = dir.filePath("parport0");
    const QString image = dir.filePath("pager.eeprom");
    {
        std::ofstream(device.toStdString()).flush();
        const PagerTable t = pagerImage();
        std::ofstream out(image.toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(t.data()), static_cast<std::streamsize>(t.size()));
    }
    qputenv("TEVRA_VPARPORT_DEVICE", device.toLocal8Bit());
    qputenv("TEVRA_VPARPORT_IMAGE", image.toLocal8Bit());
    qputenv(PpdevParallelPort::kPortsVariable, device.toLocal8Bit());

    // Everything real but the bit delay, which costs no time here.
    QtSerialPorts serial;
    PpdevParallelPort parallel;
    CountingBitTimer bitTimer;
    QtClock clock;
    RecordingMessageBoxes boxes;
    Programmer programmer(PortKind::Lpt, serial, parallel, bitTimer, clock, boxes);
    const QString history = dir.filePath("history.sqlite");
    programmer.history().setLocation(historyLocationFrom(history));
    programmer.load();
    Form1& form = programmer.form();
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_TRUE(boxes.shown.empty()) << boxes.texts().front();
    EXPECT_EQ(bitTimer.calibrations, 1);
    EXPECT_EQ(programmer.api().lpt().LptDevice, device.toStdString());

    form.pagerCommand(TransferOpCode::Read);
    EXPECT_EQ(boxes.texts(), (Messages{"Read success!"}));
    EXPECT_EQ(form.table(), pagerImage());
    EXPECT_EQ(form.txtAddr(0)->text(), "1765432");

    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    boxes.clear();
    QLineEdit* e = form.txtAddr(0);
    e->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(e, "1234575");
    form.selectWriteMode();
    form.pagerCommand(TransferOpCode::Write);
    EXPECT_EQ(boxes.texts(), (Messages{"Verify Success!"}));
    EXPECT_EQ(readImage(image), form.table());
    EXPECT_NE(form.table(), pagerImage());

    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    boxes.clear();
    form.pagerCommand(TransferOpCode::Verify);
    EXPECT_EQ(boxes.texts(), (Messages{"Verify Success!"}));
    EXPECT_FALSE(parallel.isOpen());

    // Each transfer is in the history, with the port it went through.
    QString why;
    const auto store = HistoryStore::openFile(history, &why, HistoryStore::Open::ExistingOnly);
    ASSERT_NE(store, nullptr) << why.toStdString();
    const auto events = store->query({}, &why);
    ASSERT_TRUE(events) << why.toStdString();
    ASSERT_EQ(events->size(), 3u);
    const HistoryOperation operations[] = {HistoryOperation::Verify, HistoryOperation::Write,
                                           HistoryOperation::Read};
    for (std::size_t i = 0; i < 3; ++i) {
        const HistoryEvent& ev = events->at(i);
        EXPECT_EQ(ev.operation, operations[i]);
        EXPECT_TRUE(ev.success);
        EXPECT_EQ(ev.linkKind, "lpt");
        EXPECT_EQ(ev.port, device);
        EXPECT_EQ(ev.afterHash, tableHash(i == 2 ? pagerImage() : form.table()));
    }

    qunsetenv("TEVRA_VPARPORT_DEVICE");
    qunsetenv("TEVRA_VPARPORT_IMAGE");
    qunsetenv(PpdevParallelPort::kPortsVariable);
}

}  // namespace
}  // namespace tevra::test
