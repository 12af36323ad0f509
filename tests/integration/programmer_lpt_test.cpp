// The parallel-port build's windows over the real ppdev code, against the virtual parallel
// port preloaded into the test: the start-up search, then read, edit, write and verify.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <fstream>

#include "board/ppdev_parallel_port.h"
#include "board/qt_clock.h"
#include "board/qt_serial_ports.h"
#include "board/testing/model_parallel_port.h"
#include "board/testing/recording_message_boxes.h"
#include "history/history_store.h"
#include "integration/programmer_steps.h"
#include "ui/programmer.h"

namespace tevra::test {
namespace {

using Messages = std::vector<std::string>;

// The search tries /dev/parport0 to /dev/parport2 before any path from the ports variable, so on a
// machine that has one of them it would probe real hardware. The test skips there instead.
TEST(ProgrammerOnVirtualParallelPort, FindsTheBoardReadsWritesAndVerifies) {
    for (int n = 0; n < 3; ++n) {
        if (QFileInfo::exists(QString("/dev/parport%1").arg(n))) {
            GTEST_SKIP() << "this machine has parallel ports; the search would try them";
        }
    }
    QTemporaryDir dir;
    const QString device = dir.filePath("parport0");
    const QString image = dir.filePath("pager.eeprom");
    // The device path only has to exist. The two variables below point the preloaded virtual port
    // at it and at the image file that stands for the pager's memory.
    std::ofstream(device.toStdString()).flush();
    writeImage(image, pagerImage());
    qputenv("TEVRA_VPARPORT_DEVICE", device.toLocal8Bit());
    qputenv("TEVRA_VPARPORT_IMAGE", image.toLocal8Bit());
    // Listing the scratch device in the ports variable puts it in the start-up search, after the
    // fixed /dev/parport paths.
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
    ASSERT_NO_FATAL_FAILURE(loadAndShow(programmer, boxes));
    Form1& form = programmer.form();
    // Loading calibrates the bit timer once; a second search or reload would count again.
    EXPECT_EQ(bitTimer.calibrations, 1);
    // The link names the scratch device, so the search settled on the virtual port.
    EXPECT_EQ(programmer.link().device(), device.toStdString());

    ASSERT_NO_FATAL_FAILURE(readThenWriteACapcode(form, boxes));
    // The image file now holds the edited table. The next check makes sure that table differs from
    // the starting pager, so an empty write cannot pass.
    EXPECT_EQ(readImage(image), form.table());
    EXPECT_NE(form.table(), pagerImage());

    ASSERT_NO_FATAL_FAILURE(activate(form));
    boxes.clear();
    form.pagerCommand(TransferOpCode::Verify);
    EXPECT_EQ(boxes.texts(), (Messages{"Verify Success!"}));
    // Each transfer closes the port when it ends.
    EXPECT_FALSE(parallel.isOpen());

    // Each transfer is in the history, with the port it went through.
    QString why;
    const auto store = HistoryStore::openFile(history, &why, HistoryStore::Open::ExistingOnly);
    ASSERT_NE(store, nullptr) << why.toStdString();
    const auto events = store->query({}, &why);
    ASSERT_TRUE(events) << why.toStdString();
    // Events come newest first: verify, write, read. The read's after-hash is the pager it read,
    // and the other two carry the edited table.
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

    // Cleared so later tests in this process do not find the virtual port.
    qunsetenv("TEVRA_VPARPORT_DEVICE");
    qunsetenv("TEVRA_VPARPORT_IMAGE");
    qunsetenv(PpdevParallelPort::kPortsVariable);
}

}  // namespace
}  // namespace tevra::test
