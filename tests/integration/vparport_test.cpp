// The real parallel-port back end (ppdev ioctls) against the virtual parallel port that
// libtevra-vparport puts behind a file in a temporary folder. Runs with that library
// preloaded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_messages.h"
#include "board/lpt_bus.h"
#include "board/lpt_transfer.h"
#include "board/ppdev_parallel_port.h"
#include "board/testing/fake_clock.h"
#include "board/testing/model_parallel_port.h"
#include "board/testing/recording_message_boxes.h"
#include "board/testing/recording_views.h"
#include "support/scratch_dir.h"
#include "table/factory.h"

namespace tevra {
namespace {

namespace fs = std::filesystem;
using Messages = std::vector<std::string>;

// Every fifth byte from index 300 on becomes the low byte of index plus seed. For example, seed 1
// makes byte 300 equal 45 (301 mod 256), and seed 9 makes it 53. Different seeds therefore give
// tables that a write visibly changes.
PagerTable pattern(int seed) {
    PagerTable t = factoryImage();
    for (std::size_t i = 300; i < t.size(); i += 5) t[i] = static_cast<std::uint8_t>(i + seed);
    return t;
}

// Gives the whole file as bytes, or an empty vector when the file cannot be opened.
std::vector<std::uint8_t> fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// With a null pointer and a size of 0 it just creates or empties the file, which is how the device
// placeholder is made.
void writeFile(const fs::path& p, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The members are built in declaration order, so scratch exists before dir, and port, timer, clock
// and boxes exist before the bus that holds them. The bus and view exist before lpt. Reordering
// them would hand references to unbuilt objects.
class VirtualParallelPort : public ::testing::Test {
  protected:
    test::ScratchDir scratch;
    fs::path dir = scratch.path();
    fs::path device;
    fs::path image;
    FakeClock clock;
    PpdevParallelPort port;
    CountingBitTimer timer;
    RecordingMessageBoxes boxes;
    RecordingTransferView view;
    LptBus bus{port, timer, clock, boxes};
    bool transferFailed = false;
    LptTransfer lpt{bus, view, transferFailed};
    const PagerTable pager = pattern(1);

    // Each test starts with an empty device file, an image holding pattern(1), and no options for
    // the virtual port.
    void SetUp() override {
        device = dir / "parport0";
        image = dir / "pager.eeprom";
        writeFile(device, nullptr, 0);
        writeFile(image, pager.data(), pager.size());
        setenv("TEVRA_VPARPORT_DEVICE", device.c_str(), 1);
        setenv("TEVRA_VPARPORT_IMAGE", image.c_str(), 1);
        unsetenv("TEVRA_VPARPORT_OPTIONS");
        bus.LptDevice = device.string();
    }
    // Closes the port in case a test left it open, and clears the variables so no other test sees
    // this port.
    void TearDown() override {
        port.close();
        unsetenv("TEVRA_VPARPORT_DEVICE");
        unsetenv("TEVRA_VPARPORT_IMAGE");
        unsetenv("TEVRA_VPARPORT_OPTIONS");
    }
};

TEST_F(VirtualParallelPort, FindsTheBoardThenWritesVerifiesAndReadsThePager) {
    // The probe has to succeed before any transfer; on failure the port's own error text is shown.
    ASSERT_TRUE(bus.LptProbe(device.string())) << port.errorText();

    const PagerTable table = pattern(9);
    // The write shows no box; only the verify and the read below do.
    lpt.lpt_writeall(table, 0, TableBound);
    bus.stopBus();
    EXPECT_FALSE(transferFailed);
    EXPECT_TRUE(boxes.shown.empty());
    // Every page stored is in the image file at once.
    const auto stored = fileBytes(image);
    // The image may be longer than the table, so only its first kTableSize bytes are compared.
    ASSERT_GE(stored.size(), kTableSize);
    EXPECT_TRUE(std::equal(table.bytes().begin(), table.bytes().end(), stored.begin()));

    lpt.lpt_verify(table, 0, TableBound);
    EXPECT_FALSE(transferFailed);

    PagerTable read;
    lpt.lpt_readall(0, TableBound, read, {});
    EXPECT_FALSE(transferFailed);
    EXPECT_EQ(read, table);
    EXPECT_EQ(boxes.texts(), (Messages{"Verify Success!", "Read success!"}));
    EXPECT_FALSE(port.isOpen());
}

TEST_F(VirtualParallelPort, PortsThatCannotBeUsedSayWhy) {
    const fs::path plainFile = dir / "notaport";
    writeFile(plainFile, nullptr, 0);
    // Somebody's own alarm handler survives the claim's time limit.
    struct sigaction mine {};
    mine.sa_handler = [](int) {};
    sigemptyset(&mine.sa_mask);
    struct sigaction saved {};
    sigaction(SIGALRM, &mine, &saved);

    // A denied port is told to join the device's group, as the system makes the port device:
    // root's and the group lp's. A scratch file of root's own group gets who may open it.
    const group* lp = ::getgrnam("lp");
    // Only when running as root, with an lp group, and when chown and chmod both succeed, does the
    // device look like a system port. Only then is the reason expected to suggest joining lp.
    const bool asSystemPort = ::geteuid() == 0 && lp != nullptr &&
                              ::chown(device.c_str(), 0, lp->gr_gid) == 0 &&
                              ::chmod(device.c_str(), 0660) == 0;
    // The options tell the virtual port to deny, to be busy, or to have no board. An empty
    // reasonHas matches any reason, since find of an empty string returns 0.
    const struct {
        const char* options;
        fs::path path;
        bool opened;
        const char* reasonHas;
    } cases[] = {
        {"deny", device, false,
         asSystemPort ? "cannot open: Permission denied (add yourself to the lp group"
                      : "cannot open: Permission denied ("},
        {"busy", device, false, "cannot claim the port: it is in use by another program"},
        {"", dir / "parport9", false, "cannot open: No such file or directory"},
        {"", plainFile, false,
         "cannot claim the port: Inappropriate ioctl for device (not a parallel port device)"},
        {"absent", device, true, ""},
    };
    for (const auto& c : cases) {
        setenv("TEVRA_VPARPORT_OPTIONS", c.options, 1);
        // Clears the earlier report, so lastSearch holds exactly this one path.
        bus.forgetSearch();
        EXPECT_FALSE(bus.LptProbe(c.path.string())) << c.options << c.path;
        ASSERT_EQ(bus.lastSearch().size(), 1u);
        const LptPortReport& r = bus.lastSearch()[0];
        // Only "absent" opens: the port is fine, but no board answers, so the probe still fails.
        EXPECT_EQ(r.opened, c.opened) << c.options << c.path;
        EXPECT_NE(r.reason.find(c.reasonHas), std::string::npos) << r.reason;
        EXPECT_FALSE(port.isOpen());
    }

    struct sigaction now {};
    sigaction(SIGALRM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, mine.sa_handler);
    sigaction(SIGALRM, &saved, nullptr);
}

// With no board, each transfer fails and shows its own box. Verify reads first, so it reports a
// read error.
TEST_F(VirtualParallelPort, PortWithoutABoardFailsEveryTransferWithItsOwnMessage) {
    setenv("TEVRA_VPARPORT_OPTIONS", "absent", 1);
    PagerTable table = pattern(4);
    const PagerTable before = table;
    lpt.lpt_writeall(table, 0, TableBound);
    lpt.lpt_readall(0, TableBound, table, {});
    lpt.lpt_verify(table, 0, TableBound);
    EXPECT_TRUE(transferFailed);
    EXPECT_EQ(boxes.texts(), (Messages{"Write error!", "Read error!", "Read error!"}));
    // The failed read leaves the destination table as it was.
    EXPECT_EQ(table, before);
    // Nothing reached the pager.
    const auto stored = fileBytes(image);
    EXPECT_TRUE(std::equal(pager.bytes().begin(), pager.bytes().end(), stored.begin()));
}

TEST(PpdevPortList, FixedPortsFirstThenTheVariablesPathsOnceEach) {
    // The value is copied into keep before setenv, because the pointer getenv returns may not
    // survive the change.
    const char* saved = std::getenv(PpdevParallelPort::kPortsVariable);
    const std::string keep = saved ? saved : "";
    // Expected list: the fixed ports first, then /tmp/a and /tmp/b. The empty segment is dropped,
    // /dev/parport1 is already listed, and the second /tmp/a is a repeat.
    setenv(PpdevParallelPort::kPortsVariable, "/tmp/a::/dev/parport1:/tmp/b:/tmp/a", 1);
    PpdevParallelPort port;
    EXPECT_EQ(port.portList(), (std::vector<std::string>{"/dev/parport0", "/dev/parport1",
                                                         "/dev/parport2", "/tmp/a", "/tmp/b"}));
    // Puts the variable back as it was, or removes it if it was unset.
    if (saved) {
        setenv(PpdevParallelPort::kPortsVariable, keep.c_str(), 1);
    } else {
        unsetenv(PpdevParallelPort::kPortsVariable);
    }
}

}  // namespace
}  // namespace tevra
