/*
 * Drives the real IOTm API, USB link, Qt serial ports and clock against the board simulator over a
 * pty, with recorders in place of the windows. The tests cover a write, verify and read round trip
 * checked against the saved image, faults the simulator injects on request, slow replies, the
 * search through the listed ports, presence through unplug and plug, and a clean stop on signals.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <memory>

#include <signal.h>

#include "board/board_messages.h"
#include "board/iotm_api.h"
#include "board/qt_clock.h"
#include "board/qt_serial_ports.h"
#include "board/testing/recording_message_boxes.h"
#include "board/testing/recording_views.h"
#include "board/usb_link.h"
#include "integration/board_sim_process.h"
#include "support/child_process.h"
#include "support/scratch_fixture.h"
#include "support/tree_path.h"
#include "table/factory.h"

namespace tevra {
namespace {

using test::BoardSimProcess;

// Factory image with every seventh byte from 300 on set to (i + seed) cut to 8 bits; with seed 3,
// byte 300 becomes 303 - 256 = 47.
PagerTable pattern(int seed) {
    PagerTable t = factoryImage();
    for (std::size_t i = 300; i < t.size(); i += 7) t[i] = static_cast<std::uint8_t>(i + seed);
    return t;
}

std::vector<std::string> texts(std::initializer_list<std::string_view> l) {
    return std::vector<std::string>(l.begin(), l.end());
}

// The real serial port layer and clock; the windows are recorders.
class OverPty : public test::ScratchDirTest {
  protected:
    // Saved at construction and restored in TearDown, because some tests set the extra-ports
    // variable.
    QByteArray savedEnv = qgetenv(kExtraPortsVariable);
    PortRegistry registry;
    QtSerialPorts ports{registry};
    QtClock clock;
    RecordingMessageBoxes boxes;
    RecordingBoardStatusView status;
    RecordingPresenceTimer timer;
    RecordingTransferView view;
    IOTmAPI api{ports, clock, boxes, status, timer};
    UsbLink usb{api};

    void TearDown() override { qputenv(kExtraPortsVariable, savedEnv); }

    std::unique_ptr<BoardSimProcess> startSim(QStringList args = {}) {
        auto sim = std::make_unique<BoardSimProcess>(args);
        // EXPECT rather than ASSERT, since the helper returns a value; it prints the simulator's
        // stderr when no device path came.
        EXPECT_FALSE(sim->device().isEmpty()) << sim->errorOutput().toStdString();
        return sim;
    }
    // Finds the board on the sim's port, as the window's search would.
    bool find(const BoardSimProcess& sim) {
        return api.detectAtStartup(ports.numberOf(sim.device().toStdString()));
    }
};

TEST_F(OverPty, WriteVerifyReadRoundTrip) {
    const QString image = path("eeprom.bin");
    auto sim = startSim({"--save", image});
    ASSERT_TRUE(find(*sim));
    EXPECT_TRUE(boxes.shown.empty());

    const PagerTable table = pattern(3);
    usb.usb_writeall(table, 0, TableBound, view);
    ASSERT_FALSE(api.TransferFailed) << boxes.texts().size();
    // Saved on request while it runs, before the verify reads anything back.
    ASSERT_EQ(sim->ask("save"), "saved");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(table.data()), 912),
              readFile(image).left(912));
    usb.usb_verify(table, 0, TableBound, view);
    EXPECT_FALSE(api.TransferFailed);

    PagerTable readBack;
    int reloads = 0;
    usb.usb_readall(
        0, TableBound, readBack, [&] { ++reloads; }, view);
    EXPECT_FALSE(api.TransferFailed);
    // The reload callback runs exactly once, after a read that succeeds.
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(readBack, table);
    EXPECT_EQ(boxes.texts(), texts({kMsgVerifySuccess, kMsgReadSuccess}));
    EXPECT_EQ(view.positions.back(), 1024);
    EXPECT_FALSE(ports.isOpen(api.BoardPort));

    ASSERT_EQ(sim->stop(), 0);
    const QByteArray saved = readFile(image);
    // The image is 2048 bytes: the table's 912 bytes, and 0xFF in the remaining 1136.
    ASSERT_EQ(saved.size(), 2048);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(table.data()), 912), saved.left(912));
    EXPECT_EQ(saved.mid(912), QByteArray(2048 - 912, '\xFF'));
}

TEST_F(OverPty, FaultsOfTheBoard) {
    const struct {
        const char* name;
        QStringList args;
        bool write;  // else read
        std::string_view message;
        bool boardForgotten;
    } cases[] = {
        {"wrong checksum on the first read reply",
         {"--bad-read-checksum", "1"},
         false,
         kMsgReadError,
         false},
        {"stray byte before the third acknowledge",
         {"--stray-before-ack", "3"},
         true,
         kMsgWriteError,
         false},
        {"wrong acknowledge", {"--wrong-ack", "2"}, true, kMsgWriteError, false},
        // Identify and init are frames 1 and 2: the line goes during the fourth block.
        {"board unplugged mid-write", {"--close-after", "5"}, true, kMsgWriteError, true},
    };
    // Each case starts its own simulator and resets BoardPort, the boxes and the status, so find()
    // searches afresh.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = startSim(c.args);
        api.BoardPort = -1;
        boxes.clear();
        status = RecordingBoardStatusView{};
        ASSERT_TRUE(find(*sim));
        const int port = api.BoardPort;
        PagerTable table = pattern(1);
        const PagerTable before = table;
        if (c.write) {
            usb.usb_writeall(table, 0, TableBound, view);
        } else {
            usb.usb_readall(
                0, TableBound, table, [] { FAIL() << "reloaded after a failed read"; }, view);
            EXPECT_EQ(table, before);
        }
        EXPECT_TRUE(api.TransferFailed);
        EXPECT_EQ(boxes.texts(), texts({c.message}));
        EXPECT_FALSE(ports.isOpen(port));
        // Only the unplug case forgets the board; the others keep its port number after the error.
        EXPECT_EQ(api.BoardPort, c.boardForgotten ? -1 : port);
        EXPECT_EQ(status.line, c.boardForgotten ? std::string(kLineBoardDisconnect) : "Message:");
        EXPECT_EQ(sim->stop(), 0);
    }
}

TEST_F(OverPty, BoardThatDoesNotAcknowledgeInitIsStillFound) {
    auto sim = startSim({"--no-reply", "5S"});
    EXPECT_TRUE(find(*sim));
    EXPECT_EQ(boxes.texts(), texts({kMsgProgrammerInitialError}));
    EXPECT_GE(api.BoardPort, 1);
    // Without --save there is nowhere to save to.
    EXPECT_EQ(sim->ask("save"), "not saved");
}

TEST_F(OverPty, SlowBoard) {
    // Replies within the search's 500 ms still count; writes wait up to 2 s for theirs.
    auto slow = startSim({"--reply-delay", "150"});
    ASSERT_TRUE(find(*slow));
    EXPECT_TRUE(api.UsbWriteBlocks(pattern(2).bytes(), 0, 255, 128));
    EXPECT_TRUE(boxes.shown.empty());

    auto tooSlow = startSim({"--reply-delay", "700"});
    EXPECT_FALSE(find(*tooSlow));
    EXPECT_EQ(boxes.texts(), texts({kMsgBoardNotResponding}));
    // The failed search also drops the board found earlier on the slow simulator.
    EXPECT_EQ(api.BoardPort, -1);
}

TEST_F(OverPty, SearchThroughTheListedPorts) {
    // A path that is not a serial port, a device that never answers, then the board.
    QFile plain(path("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    auto silent = startSim({"--no-reply", "5R"});
    auto board = startSim();
    const int silentPort = ports.numberOf(silent->device().toStdString());
    const int boardPort = ports.numberOf(board->device().toStdString());
    // A list of paths joined with ':'.
    qputenv(kExtraPortsVariable,
            (plain.fileName() + ":" + silent->device() + ":" + board->device()).toLocal8Bit());

    std::vector<int> listed;
    for (const auto& e : ports.portList()) listed.push_back(e.number);
    ASSERT_NE(std::find(listed.begin(), listed.end(), silentPort), listed.end());

    EXPECT_TRUE(api.detectAtStartup());
    EXPECT_EQ(api.BoardPort, boardPort);
    // KnownPortCount equals the number of ports the list returns.
    EXPECT_EQ(api.KnownPortCount, static_cast<int>(listed.size()));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(timer.history, (std::vector<bool>{false, true}));
}

TEST_F(OverPty, PresenceFollowsUnplugAndReplugThroughALink) {
    const QString link = path("board");
    auto sim = startSim({"--link", link});
    qputenv(kExtraPortsVariable, link.toLocal8Bit());
    const int port = ports.numberOf(link.toStdString());

    api.timer1Tick();  // a new port: search
    EXPECT_EQ(api.BoardPort, port);
    EXPECT_EQ(status.line, kLineBoardConnect);

    sim->command("unplug");
    // Waits up to 200 × 10 ms = 2 s for the link path to go after the unplug.
    for (int i = 0; i < 200 && QFile::exists(link); ++i) clock.sleepMs(10);
    api.timer1Tick();
    EXPECT_EQ(api.BoardPort, -1);
    EXPECT_EQ(status.line, kLineBoardDisconnect);
    EXPECT_FALSE(status.pagerMenuEnabled);

    sim->command("plug");
    EXPECT_FALSE(sim->nextDevice().isEmpty());
    api.timer1Tick();
    // The number follows the link path, so the new device behind it gets the port's old number.
    EXPECT_EQ(api.BoardPort, port) << "the link keeps its number";
    EXPECT_EQ(status.line, kLineBoardConnect);
    EXPECT_TRUE(status.pagerMenuEnabled);
    EXPECT_TRUE(boxes.shown.empty());
}

// Under both signals the simulator must exit normally with code 0, remove its link, and save a
// full 2048-byte image.
TEST(BoardSim, StopsCleanlyOnSignals) {
    for (const char* how : {"SIGTERM", "SIGINT"}) {
        SCOPED_TRACE(how);
        const test::ScratchFiles scratch;
        const QString link = scratch.path("b");
        const QString image = scratch.path("img");
        tevra::test::ChildProcess p;
        p.start(tevra::testing::treeFile(TEVRA_BOARD_SIM_PATH), {"--link", link, "--save", image});
        ASSERT_TRUE(p.waitForStarted());
        // The first output line is the device path, so its arrival means the link is in place.
        ASSERT_TRUE(p.waitForReadyRead(10000));
        ASSERT_TRUE(QFile::exists(link));
        if (std::string_view(how) == "SIGTERM") {
            p.terminate();
        } else {
            // QProcess offers only terminate() and kill(), so SIGINT is sent directly to the
            // process id.
            ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
        }
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(link));
        EXPECT_EQ(QFile(image).size(), 2048);
    }
}

}  // namespace
}  // namespace tevra
