// The technician's whole loop on the real windows, over QSerialPort, against the virtual
// board: read a pager, edit a capcode, write and verify in Write Mode, program a batch.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "board/qt_clock.h"
#include "board/qt_serial_ports.h"
#include "board/testing/recording_message_boxes.h"
#include "integration/board_sim_process.h"
#include "integration/programmer_steps.h"
#include "ui/programmer.h"

namespace tevra::test {
namespace {

using Messages = std::vector<std::string>;

TEST(ProgrammerWithVirtualBoard, ReadEditWriteVerifyAndBatch) {
    QTemporaryDir dir;
    const QString image = dir.filePath("pager.eeprom");
    writeImage(image, pagerImage());
    BoardSimProcess sim({"--load", image, "--save", image});
    ASSERT_FALSE(sim.device().isEmpty()) << sim.errorOutput().toStdString();
    qputenv("TEVRA_SERIAL_PORTS", sim.device().toLocal8Bit());

    QtSerialPorts ports;
    QtClock clock;
    RecordingMessageBoxes boxes;
    // The simulator answers at once: no read pause.
    BoardTimings timings;
    timings.readPauseMs = 0;
    Programmer programmer(PortKind::Usb, ports, clock, boxes, timings);
    ASSERT_NO_FATAL_FAILURE(loadAndShow(programmer, boxes));
    Form1& form = programmer.form();
    ASSERT_GE(programmer.api().BoardPort, 0);
    EXPECT_EQ(programmer.link().device(), sim.device().toStdString());

    // Read; edit, then write and verify in Write Mode.
    ASSERT_NO_FATAL_FAILURE(readThenWriteACapcode(form, boxes));

    // A batch of three pagers, each recorded in the batch log.
    const QString log = dir.filePath("data/batch-log.csv");
    programmer.batchLog().setPath(log);
    ASSERT_NO_FATAL_FAILURE(activate(form));
    boxes.clear();
    form.selectModifyMode();
    form.ctl<QCheckBox>("optAuto1")->click();
    form.selectWriteMode();
    QStringList written;
    QTimer batch;
    batch.setInterval(20);
    QObject::connect(&batch, &QTimer::timeout, [&] {
        Form2* w = programmer.transferWindow();
        if (!w || !w->batchMode()) return;
        batch.stop();
        for (int i = 0; i < 3; ++i) {
            w->cmdWrite->click();
            written << w->lblAuto1->text();
        }
        w->cmdExit->click();
    });
    batch.start();
    form.pagerCommand(TransferOpCode::Write);
    EXPECT_EQ(written, (QStringList{" 1st capcode : 1234575", " 1st capcode : 1234576",
                                    " 1st capcode : 1234577"}));
    EXPECT_EQ(boxes.texts(), (Messages(3, "Verify Success!")));
    EXPECT_EQ(form.txtAddr(0)->text(), "1234578");
    EXPECT_EQ(form.ctl<QLabel>("lblFrame")->text(), "0200");
    QFile logFile(log);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly)) << log.toStdString();
    const QStringList lines = QString::fromUtf8(logFile.readAll()).split('\n');
    ASSERT_EQ(lines.size(), 5) << lines.join('|').toStdString();
    EXPECT_EQ(lines[0], "time,capcode,result");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral(",%1,written and verified").arg(1234574 + i)))
            << lines[i].toStdString();
    }
    EXPECT_EQ(lines[4], "");  // the last line is whole

    // The board holds the last pager written: capcode 1234577, frame 9.
    EXPECT_EQ(sim.stop(), 0);
    const PagerTable onBoard = readImage(image);
    EXPECT_EQ(onBoard[177], 0x13);
    EXPECT_EQ(onBoard[178], 0x56);
    EXPECT_EQ(onBoard[179], 0x91);
    EXPECT_EQ(onBoard[146], 0x02);
    qunsetenv("TEVRA_SERIAL_PORTS");
}

}  // namespace
}  // namespace tevra::test
