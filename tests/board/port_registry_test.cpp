/*
 * Checks how PortRegistry numbers serial devices and orders their names, and how QtSerialPorts
 * lists extra device paths taken from an environment variable. A device gets a number the first
 * time it is seen. Within one batch the numbers follow natural order, and a device keeps its
 * number even while it is absent. The ExtraPorts fixture makes files in a temporary folder and
 * points the variable at them. It keeps only the listed entries that lie under that folder, and
 * restores the variable after each test.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include "board/port_registry.h"
#include "board/qt_serial_ports.h"

namespace tevra {
namespace {

TEST(PortRegistry, NumbersFollowFirstSightAndStay) {
    PortRegistry r;
    // The duplicate collapses, and the batch is numbered in natural order (2 before 10): ttyS0
    // gets 1, ttyUSB2 gets 2 and ttyUSB10 gets 3.
    auto e = r.entriesFor({"/dev/ttyUSB10", "/dev/ttyUSB2", "/dev/ttyS0", "/dev/ttyUSB2"});
    EXPECT_EQ(e, (std::vector<SerialPortEntry>{
                     {1, "/dev/ttyS0"}, {2, "/dev/ttyUSB2"}, {3, "/dev/ttyUSB10"}}));

    // ttyUSB2 leaves, a new device arrives, ttyUSB2 comes back: it keeps 2.
    e = r.entriesFor({"/dev/ttyUSB10", "/dev/ttyACM0", "/dev/ttyS0"});
    EXPECT_EQ(e, (std::vector<SerialPortEntry>{
                     {1, "/dev/ttyS0"}, {3, "/dev/ttyUSB10"}, {4, "/dev/ttyACM0"}}));
    e = r.entriesFor({"/dev/ttyUSB2", "/dev/ttyACM0"});
    EXPECT_EQ(e, (std::vector<SerialPortEntry>{{2, "/dev/ttyUSB2"}, {4, "/dev/ttyACM0"}}));

    EXPECT_EQ(r.numberFor("/dev/ttyUSB10"), 3);
    // A device never listed still takes the next free number, 5. Numbers outside 1..5 map to an
    // empty name.
    EXPECT_EQ(r.numberFor("/tmp/board"), 5);
    EXPECT_EQ(r.deviceFor(5), "/tmp/board");
    EXPECT_EQ(r.deviceFor(0), "");
    EXPECT_EQ(r.deviceFor(6), "");
    EXPECT_EQ(r.deviceFor(-1), "");
}

TEST(PortRegistry, NaturalOrder) {
    const struct {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"ttyS2", "ttyS10", true}, {"ttyS10", "ttyS2", false}, {"ttyS1", "ttyS1", false},
        {"ttyS", "ttyS0", true},   {"ttyACM0", "ttyS0", true}, {"a9b", "a10a", true},
        {"a007", "a8", true},      {"x", "", false},
    };
    // Digit runs compare as numbers, so a9b < a10a (9 < 10) and a007 < a8 (7 < 8). A name that is
    // a prefix of another sorts first.
    for (const auto& c : cases) EXPECT_EQ(naturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

class ExtraPorts : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    // Read at construction so that TearDown can put back the value that the tests overwrite.
    QByteArray saved = qgetenv(kExtraPortsVariable);
    PortRegistry registry;
    QtSerialPorts ports{registry};

    void TearDown() override { qputenv(kExtraPortsVariable, saved); }
    QString make(const char* name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return f.fileName();
    }
    // Our entries only: the machine may have serial ports of its own.
    std::vector<SerialPortEntry> listed() {
        auto all = ports.portList();
        std::erase_if(all, [this](const SerialPortEntry& e) {
            // rfind at position 0 only tests for a prefix, so only devices under the temporary
            // folder survive.
            return e.device.rfind(dir.path().toStdString(), 0) != 0;
        });
        return all;
    }
};

TEST_F(ExtraPorts, EnvironmentPathsAreListedWhileTheyExist) {
    const QString a = make("boardA");
    const QString b = make("boardB");
    const QString missing = dir.filePath("missing");
    // The empty item and the missing path are skipped. boardA still comes first, so the order
    // follows the names, not the variable.
    qputenv(kExtraPortsVariable, (b + "::" + missing + ":" + a).toLocal8Bit());

    const auto first = listed();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].device, a.toStdString());
    EXPECT_EQ(first[1].device, b.toStdString());

    QFile::remove(a);
    auto now = listed();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0], first[1]);

    make("boardA");
    // Once recreated, boardA comes back under its old number, so the list equals the first one
    // again.
    EXPECT_EQ(listed(), first);
}

TEST_F(ExtraPorts, OpeningSomethingThatIsNotASerialPortFails) {
    const QString file = make("plain");
    qputenv(kExtraPortsVariable, file.toLocal8Bit());
    const auto l = listed();
    ASSERT_EQ(l.size(), 1u);
    const int n = l[0].number;
    // A plain file may or may not open. If it does, setting serial parameters on it must fail, and
    // after closing it counts as closed.
    if (ports.open(n)) {
        EXPECT_FALSE(ports.setParams(n));
        ports.close(n);
    }
    EXPECT_FALSE(ports.isOpen(n));
    EXPECT_EQ(ports.bytesWaiting(n), -1);
    EXPECT_FALSE(ports.open(12345));
}

}  // namespace
}  // namespace tevra
