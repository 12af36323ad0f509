// Every fault of the virtual boards against every operation, over both links: the USB board
// (tevra-board-sim on a pseudo-terminal, the real QSerialPort) and the parallel-port board (the
// virtual parallel port preloaded, the real ppdev code). Each cell runs the real windows and
// checks the messages, TransferFailed, the table, that every port is closed again, that no wait
// outlasted the time-outs, and that no byte went to a port but the board's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "board/board_frame.h"
#include "board/ppdev_parallel_port.h"
#include "board/qt_clock.h"
#include "board/qt_serial_ports.h"
#include "board/testing/fake_clock.h"
#include "board/testing/model_parallel_port.h"
#include "board/testing/recording_message_boxes.h"
#include "board/usb_port.h"
#include "integration/board_sim_process.h"
#include "settings/capcode.h"
#include "table/factory.h"
#include "ui/programmer.h"

namespace tevra::test {
namespace {

using Messages = std::vector<std::string>;

enum class Link { Usb, Lpt };
enum class Op { Search, Read, Write, Verify, Batch };

const char* opName(Op op) {
    switch (op) {
        case Op::Search:
            return "search";
        case Op::Read:
            return "read";
        case Op::Write:
            return "write";
        case Op::Verify:
            return "verify";
        case Op::Batch:
            return "batch";
    }
    return "?";
}

// What a cell must end in.
struct Outcome {
    Messages boxes;
    // TransferFailed afterwards; for the search, that no board was found.
    bool failed = false;
    // USB: the link error path forgot the board (BoardPort -1, the line says disconnected).
    bool forgotten = false;
    // A read that succeeds takes what the board sent: the pager with bit 0 of this byte
    // inverted, when the board reads it back wrong.
    int flippedAt = -1;
};

// One fault of one board, and what each operation that can meet it must end in. Operations
// left out are not generated: the fault cannot reach them.
struct Row {
    const char* name;
    Link link;
    // tevra-board-sim's arguments, or the virtual parallel port's options (one string).
    std::vector<const char*> board;
    std::map<Op, Outcome> cells;
    // USB: another tevra-board-sim, with these arguments, listed ahead of the board.
    std::vector<const char*> listedFirst = {};
};

// The texts are the program's own, spelled as it spells them.
const char* const kReadSuccess = "Read success!";
const char* const kReadError = "Read error!";
const char* const kReadTimeOut = "Read Time Out!";
const char* const kWriteError = "Write error!";
const char* const kVerifySuccess = "Verify Success!";
const char* const kVerifyError = "Verify Error!";
const char* const kUsbNotResponding = "The Programmed Board is not responding!";
const char* const kInitError = "Programmer Initial Error !";
const char* const kLptNotResponding = "The Board is not responding!";
const char* const kLineDisconnect = "  The Programmed Board Disconnect !";

const Outcome kFound{{}, false};
const Outcome kUsbNotFound{{kUsbNotResponding}, true};
const Outcome kLptNotFound{{kLptNotResponding}, true};
const Outcome kReadOk{{kReadSuccess}, false};
const Outcome kVerifyOk{{kVerifySuccess}, false};

std::map<Op, Outcome> everyOp(const Outcome& search, const Outcome& read, const Outcome& write,
                              const Outcome& verify, const Outcome& batch) {
    return {{Op::Search, search},
            {Op::Read, read},
            {Op::Write, write},
            {Op::Verify, verify},
            {Op::Batch, batch}};
}
// A fault in the replies to read requests: the read, the verify, and the verify after a write.
std::map<Op, Outcome> readReplies(const Outcome& read) {
    return {{Op::Read, read}, {Op::Verify, read}, {Op::Write, read}, {Op::Batch, read}};
}
std::map<Op, Outcome> writeReplies(const Outcome& write) {
    return {{Op::Write, write}, {Op::Batch, write}};
}

// Transfer faults strike the third frame of their kind (the last for the drip), part-way.
const std::vector<Row> kRows = {
    // USB: tevra-board-sim. Timings are scaled to the test's clock (kTimeScale).
    {"no fault", Link::Usb, {}, everyOp(kFound, kReadOk, kVerifyOk, kVerifyOk, kVerifyOk)},
    // The identify reply: only the search meets it.
    {"identify silent", Link::Usb, {"--no-reply", "5R"}, {{Op::Search, kUsbNotFound}}},
    {"identify stray bytes first", Link::Usb, {"--stray-before", "5R"}, {{Op::Search, kFound}}},
    {"identify bad checksum", Link::Usb, {"--bad-checksum", "5R"}, {{Op::Search, kUsbNotFound}}},
    {"identify other command", Link::Usb, {"--other-command", "5R"}, {{Op::Search, kUsbNotFound}}},
    {"identify other count", Link::Usb, {"--other-count", "5R"}, {{Op::Search, kUsbNotFound}}},
    {"identify garbage forever", Link::Usb, {"--garbage", "5R"}, {{Op::Search, kUsbNotFound}}},
    {"identify flood", Link::Usb, {"--flood", "5R"}, {{Op::Search, kUsbNotFound}}},
    {"identify drip", Link::Usb, {"--drip", "5R"}, {{Op::Search, kUsbNotFound}}},
    {"identify closes mid-reply",
     Link::Usb,
     {"--close-mid-reply", "5R"},
     {{Op::Search, kUsbNotFound}}},
    {"slow board in time", Link::Usb, {"--reply-delay", "150"}, {{Op::Search, kFound}}},
    // Far past the 500 ms: the program's clock lags a stopped test (kMaxStepMs), so a reply
    // just past the time-out could come in time on a loaded machine.
    {"slow board too late", Link::Usb, {"--reply-delay", "2000"}, {{Op::Search, kUsbNotFound}}},
    // A device that is not the board, listed first: the search gives it its 500 ms (twice,
    // when it sends a header byte) and finds the board on the next port.
    {"a silent port first", Link::Usb, {}, {{Op::Search, kFound}}, {"--no-reply", "5R"}},
    {"a babbling port first", Link::Usb, {}, {{Op::Search, kFound}}, {"--garbage", "5R"}},
    {"a flooding port first", Link::Usb, {}, {{Op::Search, kFound}}, {"--flood", "5R"}},
    {"a dripping port first", Link::Usb, {}, {{Op::Search, kFound}}, {"--drip", "5R"}},
    // The init acknowledge: the board is used all the same.
    {"init silent", Link::Usb, {"--no-reply", "5S"}, {{Op::Search, {{kInitError}, false}}}},
    {"init other command",
     Link::Usb,
     {"--other-command", "5S"},
     {{Op::Search, {{kInitError}, false}}}},
    {"init garbage forever", Link::Usb, {"--garbage", "5S"}, {{Op::Search, {{kInitError}, false}}}},
    {"init closes mid-reply",
     Link::Usb,
     {"--close-mid-reply", "5S"},
     {{Op::Search, {{kInitError}, false}}}},
    // Read replies, from the third on.
    {"read silent", Link::Usb, {"--no-reply", "3R:3"}, readReplies({{kReadTimeOut}, true})},
    {"read stray byte first",
     Link::Usb,
     {"--stray-before", "3R:3"},
     readReplies({{kReadError}, true})},
    {"read bad checksum", Link::Usb, {"--bad-checksum", "3R:3"}, readReplies({{kReadError}, true})},
    // Only the sum of a read reply is checked.
    {"read other command",
     Link::Usb,
     {"--other-command", "3R:3"},
     {{Op::Read, kReadOk},
      {Op::Verify, kVerifyOk},
      {Op::Write, kVerifyOk},
      {Op::Batch, kVerifyOk}}},
    {"read other count", Link::Usb, {"--other-count", "3R:3"}, readReplies({{kReadError}, true})},
    {"read garbage forever", Link::Usb, {"--garbage", "3R:3"}, readReplies({{kReadError}, true})},
    {"read flood", Link::Usb, {"--flood", "3R:3"}, readReplies({{kReadError}, true})},
    {"read drip", Link::Usb, {"--drip", "3R:3"}, readReplies({{kReadTimeOut}, true})},
    {"read closes mid-reply",
     Link::Usb,
     {"--close-mid-reply", "3R:3"},
     readReplies({{kReadError}, true, true})},
    // Write acknowledges, from the third on.
    {"write silent", Link::Usb, {"--no-reply", "3S:3"}, writeReplies({{kWriteError}, true})},
    {"write stray byte first",
     Link::Usb,
     {"--stray-before", "3S:3"},
     writeReplies({{kWriteError}, true})},
    {"write bad checksum",
     Link::Usb,
     {"--bad-checksum", "3S:3"},
     writeReplies({{kWriteError}, true})},
    {"write refused (0x15)", Link::Usb, {"--wrong-ack", "3"}, writeReplies({{kWriteError}, true})},
    {"write other command",
     Link::Usb,
     {"--other-command", "3S:3"},
     writeReplies({{kWriteError}, true})},
    {"write other count",
     Link::Usb,
     {"--other-count", "3S:3"},
     writeReplies({{kWriteError}, true})},
    {"write garbage forever",
     Link::Usb,
     {"--garbage", "3S:3"},
     writeReplies({{kWriteError}, true})},
    {"write flood", Link::Usb, {"--flood", "3S:3"}, writeReplies({{kWriteError}, true})},
    // The last acknowledge still comes within its 2 s; the verify's read replies do not.
    {"write drip", Link::Usb, {"--drip", "3S:8"}, writeReplies({{kReadTimeOut}, true})},
    {"write closes mid-reply",
     Link::Usb,
     {"--close-mid-reply", "3S:3"},
     writeReplies({{kWriteError}, true, true})},
    // Unplugged between two frames: identify and init are frames 1 and 2.
    {"unplugged after 4 frames",
     Link::Usb,
     {"--close-after", "4"},
     {{Op::Read, {{kReadError}, true, true}},
      {Op::Verify, {{kReadError}, true, true}},
      {Op::Write, {{kWriteError}, true, true}},
      {Op::Batch, {{kWriteError}, true, true}}}},

    // The parallel port: the virtual port's options.
    {"no fault", Link::Lpt, {""}, everyOp(kFound, kReadOk, kVerifyOk, kVerifyOk, kVerifyOk)},
    // No board: the status input floats and reads the data line as held low.
    {"no board (data line stuck low)",
     Link::Lpt,
     {"absent"},
     everyOp(kLptNotFound, {{kReadError}, true}, {{kWriteError}, true}, {{kReadError}, true},
             {{kWriteError}, true})},
    // The released line reads high, so the probe sees a board.
    {"never acknowledges",
     Link::Lpt,
     {"never-ack"},
     everyOp(kFound, {{kReadError}, true}, {{kWriteError}, true}, {{kReadError}, true},
             {{kWriteError}, true})},
    {"acknowledges at the tenth poll",
     Link::Lpt,
     {"ack-at=10,write-cycle=0"},
     {{Op::Read, kReadOk},
      {Op::Write, kVerifyOk},
      {Op::Verify, kVerifyOk},
      {Op::Batch, kVerifyOk}}},
    {"acknowledges at the eleventh poll",
     Link::Lpt,
     {"ack-at=11,write-cycle=0"},
     {{Op::Read, {{kReadError}, true}},
      {Op::Write, {{kWriteError}, true}},
      {Op::Verify, {{kReadError}, true}},
      {Op::Batch, {{kWriteError}, true}}}},
    // Only a write stores pages.
    {"page store outlasts the polling",
     Link::Lpt,
     {"write-cycle=11"},
     writeReplies({{kWriteError}, true})},
    {"data byte not acknowledged",
     Link::Lpt,
     {"drop-ack-at=300"},
     writeReplies({{kWriteError}, true})},
    // Bytes read carry no check: a read takes the wrong bit, a verify sees it.
    {"wrong data read back",
     Link::Lpt,
     {"flip-bit-at=500"},
     {{Op::Read, {{kReadSuccess}, false, false, 500}},
      {Op::Verify, {{kVerifyError}, true}},
      {Op::Write, {{kVerifyError}, true}},
      {Op::Batch, {{kVerifyError}, true}}}},
    {"port not permitted",
     Link::Lpt,
     {"deny"},
     everyOp(kLptNotFound, {{kReadError}, true}, {{kWriteError}, true}, {{kReadError}, true},
             {{kWriteError}, true})},
    {"port held by another program",
     Link::Lpt,
     {"busy"},
     everyOp(kLptNotFound, {{kReadError}, true}, {{kWriteError}, true}, {{kReadError}, true},
             {{kWriteError}, true})},
    // The device goes away: during the probe, or some 180 bytes into a transfer.
    {"port vanishes",
     Link::Lpt,
     {"vanish-after=5000"},
     {{Op::Read, {{kReadError}, true}},
      {Op::Write, {{kWriteError}, true}},
      {Op::Verify, {{kReadError}, true}},
      {Op::Batch, {{kWriteError}, true}}}},
    {"port vanishes during the probe", Link::Lpt, {"vanish-after=3"}, {{Op::Search, kLptNotFound}}},
};

const std::vector<Row>& rows() {
    return kRows;
}

struct Cell {
    int row;
    Op op;
};

std::vector<Cell> cellsOf(Link link) {
    std::vector<Cell> cells;
    for (int r = 0; r < static_cast<int>(rows().size()); ++r) {
        if (rows()[static_cast<std::size_t>(r)].link != link) continue;
        for (const auto& [op, outcome] : rows()[static_cast<std::size_t>(r)].cells) {
            cells.push_back({r, op});
        }
    }
    return cells;
}

std::string cellName(const ::testing::TestParamInfo<Cell>& info) {
    std::string name = rows()[static_cast<std::size_t>(info.param.row)].name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name + "__" + opName(info.param.op);
}

// The programmer's clock, run this many times faster than real time: the board's waits keep
// their proportions to each other and to the simulator's timings, which are divided alike.
constexpr int kTimeScale = 2;
// The most the clock moves between two looks at it. The program looks every few milliseconds
// while it waits; a longer gap is a loaded machine that stopped this process, and counting it
// would make a wait look longer than its time-out when it was not.
constexpr std::int64_t kMaxStepMs = 50;

class ScaledClock : public QtClock {
  public:
    std::int64_t nowMs() override {
        const std::int64_t real = QtClock::nowMs() * kTimeScale;
        if (last_ >= 0) now_ += std::min(real - last_, kMaxStepMs);
        last_ = real;
        return now_;
    }
    void sleepMs(int ms) override { QtClock::sleepMs((ms + kTimeScale - 1) / kTimeScale); }

  private:
    std::int64_t last_ = -1;
    std::int64_t now_ = 0;
};

// The longest the program may wait in an operation, in its own clock's milliseconds, by the
// time-outs: two listed ports each searched (500 ms for the header byte and 500 ms for the
// rest) and the init exchange; eight read blocks of 2 s (and the 300 ms pause the board's own
// timings add); eight write acknowledges of 2 s each, then the verify's read. Each wait may
// end one poll and one step of the clock after its time-out.
std::int64_t usbBoundMs(Op op) {
    constexpr std::int64_t kBlocks = 8;
    constexpr std::int64_t kPastTimeOut = UsbPort::kPollSliceMs + kMaxStepMs;
    constexpr std::int64_t kSearch = 2 * (500 + 500) + 500 + 500 + 6 * kPastTimeOut;
    constexpr std::int64_t kRead = kBlocks * (300 + 2000 + 2 * kPastTimeOut);
    constexpr std::int64_t kWrite = kBlocks * (2000 + kPastTimeOut);
    switch (op) {
        case Op::Search:
            return kSearch;
        case Op::Read:
        case Op::Verify:
            return kRead;
        case Op::Write:
        case Op::Batch:
            return kWrite + kRead;
    }
    return 0;
}
// The parallel port waits only in the probe: four 50 ms steps per port, two ports.
constexpr std::int64_t kLptSearchBoundMs = std::int64_t{2} * 4 * 50;

// The real serial ports, listing only the devices a cell puts there (the machine's own serial
// ports stay out of the tests), and remembering every write with the device it went to.
class WatchedSerialPorts : public SerialPorts {
  public:
    struct Write {
        std::string device;
        ByteVector bytes;
    };
    std::vector<Write> writes;
    std::set<int> opened;
    std::vector<int> openAttempts;  // in order, refused ones too
    std::set<std::string> listable;

    std::vector<SerialPortEntry> portList() override {
        std::vector<SerialPortEntry> list;
        for (const auto& e : real_.portList()) {
            if (!listable.contains(e.device)) continue;
            list.push_back(e);
            devices_[e.number] = e.device;
        }
        return list;
    }
    bool open(int port) override {
        opened.insert(port);
        openAttempts.push_back(port);
        return real_.open(port);
    }
    std::string openError(int port) const override { return real_.openError(port); }
    std::string deviceName(int port) const override { return real_.deviceName(port); }
    bool setParams(int port) override { return real_.setParams(port); }
    bool flush(int port) override { return real_.flush(port); }
    bool write(int port, const std::uint8_t* data, std::size_t size) override {
        const auto it = devices_.find(port);
        writes.push_back({it == devices_.end() ? "port " + std::to_string(port) : it->second,
                          ByteVector(data, data + size)});
        return real_.write(port, data, size);
    }
    int bytesWaiting(int port) override { return real_.bytesWaiting(port); }
    bool read(int port, std::uint8_t* data, std::size_t size) override {
        return real_.read(port, data, size);
    }
    int getByte(int port) override { return real_.getByte(port); }
    bool isOpen(int port) override { return real_.isOpen(port); }
    bool close(int port) override { return real_.close(port); }
    void waitForBytes(int port, int ms) override { real_.waitForBytes(port, ms); }

    int numberOf(const std::string& device) override { return real_.numberOf(device); }

  private:
    QtSerialPorts real_;
    std::map<int, std::string> devices_;
};

// Descriptors of this process open on one of `paths`, but for those in `notCounted` (the ones
// that keep the boards' device numbers).
int descriptorsOn(const std::set<std::string>& paths, const std::set<int>& notCounted) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        if (notCounted.contains(std::atoi(e.path().filename().c_str()))) continue;
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(e.path(), linkError);
        if (!linkError && paths.contains(target.string())) ++n;
    }
    return n;
}

PagerTable pagerImage() {
    PagerTable t = factoryImage();
    bool err = false;
    encodeCapcode(t, 0, 1765432, PairType::Short, err);
    CapcodeEntries entries;
    decodeCapcodes(t, PairTypes{}, entries);
    setFrame(t, entries, PairTypes{});
    for (std::size_t i = 300; i < 836; i += 7) t[i] = static_cast<std::uint8_t>(i * 3);
    return t;
}

void writeFile(const QString& path, const PagerTable* table) {
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    if (table != nullptr) {
        out.write(reinterpret_cast<const char*>(table->data()),
                  static_cast<std::streamsize>(table->size()));
    }
}

// A pseudo-terminal nobody answers on, listed after the board: whatever reaches it is kept.
class Bystander {
  public:
    Bystander() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
            const char* name = ::ptsname(master_);
            if (name != nullptr) path_ = name;
        }
    }
    ~Bystander() {
        if (locked_ >= 0) ::close(locked_);
        if (master_ >= 0) ::close(master_);
    }
    // Another test's program may still list a pty of the same number that has since closed,
    // and the kernel hands numbers out again at once; the lock on the device, which every
    // program of ours takes before it writes, keeps such a stranger off this port.
    bool lockAgainstOthers() {
        locked_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        return locked_ >= 0 && ::flock(locked_, LOCK_EX | LOCK_NB) == 0;
    }
    Bystander(const Bystander&) = delete;
    Bystander& operator=(const Bystander&) = delete;
    const std::string& path() const { return path_; }
    ByteVector received() {
        ByteVector all;
        std::uint8_t buf[4096];
        for (;;) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            all.insert(all.end(), buf, buf + n);
        }
        return all;
    }

  private:
    int master_ = -1;
    int locked_ = -1;
    std::string path_;
};

class FaultMatrix : public ::testing::TestWithParam<Cell> {
  protected:
    const Row& row() const { return rows()[static_cast<std::size_t>(GetParam().row)]; }
    Op op() const { return GetParam().op; }
    const Outcome& expected() const { return row().cells.at(op()); }

    void SetUp() override {
        for (const char* v :
             {kExtraPortsVariable, PpdevParallelPort::kPortsVariable, "TEVRA_VPARPORT_DEVICE",
              "TEVRA_VPARPORT_IMAGE", "TEVRA_VPARPORT_OPTIONS"}) {
            qunsetenv(v);
        }
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        if (HasFailure() && !logPath.isEmpty()) {
            QFile log(logPath);
            if (log.open(QIODevice::ReadOnly)) {
                std::cerr << "Frame log of the board:\n" << log.readAll().toStdString();
            }
        }
        programmer.reset();
        for (const char* v :
             {kExtraPortsVariable, PpdevParallelPort::kPortsVariable, "TEVRA_VPARPORT_DEVICE",
              "TEVRA_VPARPORT_IMAGE", "TEVRA_VPARPORT_OPTIONS"}) {
            qunsetenv(v);
        }
    }

    // The programmer with its window shown, started where it finds no board.
    void startProgrammer(std::unique_ptr<Programmer> p) {
        programmer = std::move(p);
        programmer->load();
        Form1& form = programmer->form();
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        boxes.clear();
    }

    // The operation of the cell. Returns the search's result; for a transfer, whether it
    // succeeded.
    bool run() {
        Form1& form = programmer->form();
        if (op() == Op::Search) return programmer->link().detectAtStartup();
        QApplication::setActiveWindow(&form);
        if (op() == Op::Read) {
            form.pagerCommand(TransferOpCode::Read);
        } else if (op() == Op::Verify) {
            form.pagerCommand(TransferOpCode::Verify);
        } else if (op() == Op::Write) {
            form.selectWriteMode();
            form.pagerCommand(TransferOpCode::Write);
        } else {
            form.ctl<QCheckBox>("optAuto1")->click();
            form.selectWriteMode();
            QTimer poll;
            poll.setInterval(5);
            bool clicked = false;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                Form2* w = programmer->transferWindow();
                if (w == nullptr || !w->batchMode() || clicked) return;
                clicked = true;
                poll.stop();
                w->cmdWrite->click();
                batchLabel = w->lblAuto1->text().toStdString();
                w->cmdExit->click();
            });
            poll.start();
            programmer->batchLog().setPath(dir.filePath("batch-log.csv"));
            form.pagerCommand(TransferOpCode::Write);
            EXPECT_TRUE(clicked) << "the batch window did not open";
        }
        return !programmer->link().transferFailed();
    }

    // Runs the operation and checks what every cell must show. `watched`: the paths of every
    // port the program may open; `boundMs`: the longest wait the time-outs allow, on the
    // program's clock. The real time is only shown: a loaded machine may take any time, and a
    // hang ends at the test's time-out.
    // The board a cell works on is found first; that search is not what the cell checks, and
    // a board that a loaded machine kept from answering in time is asked again.
    bool findBoardForSetUp() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (programmer->link().detectAtStartup()) return true;
        }
        return false;
    }

    void runAndCheck(Clock& clock, const std::set<std::string>& watched, std::int64_t boundMs) {
        Form1& form = programmer->form();
        const PagerTable before = form.table();
        const int descriptorsBefore = descriptorsOn(watched, boardHolds);
        QElapsedTimer real;
        real.start();
        const std::int64_t start = clock.nowMs();
        const bool ok = run();
        const std::int64_t waited = clock.nowMs() - start;
        const std::int64_t realMs = real.elapsed();
        std::cout << "cell " << row().name << " x " << opName(op()) << ": " << waited
                  << " ms on the program's clock, " << realMs << " ms real\n";

        const Outcome& want = expected();
        EXPECT_EQ(boxes.texts(), want.boxes);
        EXPECT_EQ(!ok, want.failed) << (op() == Op::Search ? "no board found" : "TransferFailed");

        // A failed read leaves the table as it was; a read that succeeded holds the pager.
        if (op() == Op::Read && !want.failed) {
            PagerTable pager = pagerImage();
            if (want.flippedAt >= 0) pager[static_cast<std::size_t>(want.flippedAt)] ^= 0x01;
            EXPECT_EQ(form.table(), pager) << "the table does not hold what the board sent";
        } else if (op() == Op::Batch && !want.failed) {
            EXPECT_EQ(batchLabel, " 1st capcode : 1765432");
            EXPECT_EQ(form.txtAddr(0)->text(), "1765433");
        } else {
            EXPECT_EQ(form.table(), before) << "the table changed";
            if (op() == Op::Batch) {
                EXPECT_EQ(form.txtAddr(0)->text(), "1765432");
            }
        }

        if (op() == Op::Batch) {
            // The batch log says what became of the pager: only the write says "Write error!".
            const char* result = !want.failed ? ",1765432,written and verified"
                                 : want.boxes == Messages{kWriteError} ? ",1765432,write error"
                                                                       : ",1765432,verify error";
            QFile log(dir.filePath("batch-log.csv"));
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(log.readAll()).trimmed().split('\n');
            ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
            EXPECT_TRUE(lines[1].endsWith(result)) << lines[1].toStdString();
        }

        EXPECT_EQ(descriptorsOn(watched, boardHolds), descriptorsBefore) << "a port was left open";
        EXPECT_LE(waited, boundMs) << "waited longer than the time-outs allow";
    }

    QTemporaryDir dir;
    std::set<int> boardHolds;  // BoardSimProcess::heldDescriptors of every board of the cell
    RecordingMessageBoxes boxes;
    std::unique_ptr<Programmer> programmer;
    QString logPath;
    std::string batchLabel;
};

// The USB board: a fresh tevra-board-sim per cell with the row's fault, a bystander port
// listed after it.
class UsbCell : public FaultMatrix {};

TEST_P(UsbCell, EndsAsTheBoardLinkSays) {
    const QString image = dir.filePath("pager.eeprom");
    const PagerTable pager = pagerImage();
    writeFile(image, &pager);
    logPath = dir.filePath("frames.log");
    QStringList args{"--load", image,       "--log",
                     logPath,  "--drip-ms", QString::number(100 / kTimeScale)};
    for (std::size_t i = 0; i < row().board.size(); ++i) {
        QString a = row().board[i];
        // Times given to the board are real; the program's clock runs faster.
        if (i > 0 && QString(row().board[i - 1]) == "--reply-delay") {
            a = QString::number(a.toInt() / kTimeScale);
        }
        args << a;
    }
    // The ports are listed by the names of their links, which sort as the list must go: the
    // port listed first, the board, the bystander. Descriptors show the devices themselves.
    const QString boardLink = dir.filePath("b-board");
    args << "--link" << boardLink;
    BoardSimProcess sim(args);
    ASSERT_FALSE(sim.device().isEmpty()) << sim.errorOutput().toStdString();
    Bystander bystander;
    ASSERT_FALSE(bystander.path().empty());
    const QString bystanderLink = dir.filePath("c-bystander");
    ASSERT_TRUE(QFile::link(QString::fromStdString(bystander.path()), bystanderLink));
    QString listed = boardLink + ":" + bystanderLink;
    std::set<std::string> names{boardLink.toStdString(), bystanderLink.toStdString()};
    std::set<std::string> devices{sim.device().toStdString(), bystander.path()};
    std::optional<BoardSimProcess> first;
    if (!row().listedFirst.empty()) {
        const QString firstLink = dir.filePath("a-first");
        QStringList firstArgs{"--link", firstLink, "--drip-ms", QString::number(100 / kTimeScale)};
        for (const char* a : row().listedFirst) firstArgs << a;
        first.emplace(firstArgs);
        ASSERT_FALSE(first->device().isEmpty()) << first->errorOutput().toStdString();
        listed = firstLink + ":" + listed;
        names.insert(firstLink.toStdString());
        devices.insert(first->device().toStdString());
    }

    WatchedSerialPorts ports;
    ScaledClock clock;
    // The simulator answers at once: no read pause. Every time-out stays the board's.
    BoardTimings timings;
    timings.readPauseMs = 0;
    startProgrammer(std::make_unique<Programmer>(PortKind::Usb, ports, clock, boxes, timings));
    ASSERT_FALSE(HasFatalFailure());
    const std::string board = boardLink.toStdString();
    qputenv(kExtraPortsVariable, listed.toLocal8Bit());
    ports.listable = names;
    // Numbers the new ports in the order of their names.
    ASSERT_EQ(ports.portList().size(), names.size());
    IOTmAPI& api = programmer->api();
    if (op() != Op::Search) {
        ASSERT_TRUE(findBoardForSetUp()) << "the board was not found";
        boxes.clear();
        Form1& form = programmer->form();
        if (op() != Op::Read) {
            form.table() = pagerImage();
            form.reloadWindow();
        }
    }
    const int boardPort = ports.numberOf(board);
    ports.writes.clear();
    bystander.received();

    const int bystanderPort = ports.numberOf(bystanderLink.toStdString());
    if (op() != Op::Search) {
        ASSERT_TRUE(bystander.lockAgainstOthers());
    }
    const std::size_t attemptsBefore = ports.openAttempts.size();

    const std::int64_t bound = usbBoundMs(op());
    for (const BoardSimProcess* b : {&sim, first ? &*first : nullptr}) {
        if (b != nullptr)
            boardHolds.insert(b->heldDescriptors().begin(), b->heldDescriptors().end());
    }
    runAndCheck(clock, devices, bound);
    // Only the search may try other ports: the lock would refuse the program, so it is the
    // attempt that counts.
    if (op() != Op::Search) {
        const auto tried =
            std::find(ports.openAttempts.begin() + static_cast<std::ptrdiff_t>(attemptsBefore),
                      ports.openAttempts.end(), bystanderPort);
        EXPECT_TRUE(tried == ports.openAttempts.end()) << "the program tried the bystander port";
    }

    const Outcome& want = expected();
    if (op() == Op::Search) {
        EXPECT_EQ(api.BoardPort, want.failed ? -1 : boardPort);
    } else {
        EXPECT_EQ(api.BoardPort, want.forgotten ? -1 : boardPort);
        if (want.forgotten) {
            EXPECT_EQ(programmer->form().ctl<QLabel>("lblMsg")->text().toStdString(),
                      kLineDisconnect);
        }
    }
    for (const int p : ports.opened) EXPECT_FALSE(ports.isOpen(p)) << "port " << p << " open";
    // Only the search may ask other ports, and only whether a board is there.
    for (const auto& w : ports.writes) {
        if (w.device == board) continue;
        EXPECT_EQ(op(), Op::Search) << w.bytes.size() << " bytes went to " << w.device;
        EXPECT_EQ(w.bytes, identifyQuery()) << "to " << w.device;
    }
    if (first) {
        // The port listed first was asked, once, and given up on.
        int asked = 0;
        for (const auto& w : ports.writes) asked += w.device == names.begin()->c_str();
        EXPECT_EQ(asked, 1) << "the port listed first was not tried first";
    }
    const ByteVector stray = bystander.received();
    if (op() == Op::Search && want.failed) {
        EXPECT_EQ(stray, identifyQuery());
    } else {
        EXPECT_TRUE(stray.empty()) << stray.size() << " bytes reached the bystander";
    }
    EXPECT_EQ(sim.stop(), 0);
    // The fault did strike (or, without one, none did): the frame log says so.
    QFile logFile(logPath);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QByteArray log = logFile.readAll();
    const QString option = row().board.empty() ? QString() : QString(row().board[0]);
    if (option.isEmpty()) {
        EXPECT_FALSE(log.contains("fault ")) << log.toStdString();
    } else if (option == "--close-after") {
        EXPECT_TRUE(log.contains("line closed")) << log.toStdString();
    } else if (option != "--reply-delay") {
        EXPECT_TRUE(log.contains("fault ")) << log.toStdString();
    }
    EXPECT_TRUE(log.contains("rx 5R#1 ")) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Usb, UsbCell, ::testing::ValuesIn(cellsOf(Link::Usb)), cellName);

// The parallel-port board: the virtual parallel port with the row's options, and a plain file
// listed after it as a bystander port.
class LptCell : public FaultMatrix {};

TEST_P(LptCell, EndsAsTheBoardLinkSays) {
    for (int n = 0; n < 3; ++n) {
        if (QFileInfo::exists(QString("/dev/parport%1").arg(n))) {
            GTEST_SKIP() << "this machine has parallel ports; the search would try them";
        }
    }
    const QString device = dir.filePath("parport0");
    const QString bystander = dir.filePath("parport1");
    const QString image = dir.filePath("pager.eeprom");
    const PagerTable pager = pagerImage();
    writeFile(device, nullptr);
    writeFile(bystander, nullptr);
    writeFile(image, &pager);

    QtSerialPorts serial;
    PpdevParallelPort parallel;
    CountingBitTimer bitTimer;
    FakeClock clock;
    startProgrammer(
        std::make_unique<Programmer>(PortKind::Lpt, serial, parallel, bitTimer, clock, boxes));
    ASSERT_FALSE(HasFatalFailure());
    qputenv("TEVRA_VPARPORT_DEVICE", device.toLocal8Bit());
    qputenv("TEVRA_VPARPORT_IMAGE", image.toLocal8Bit());
    qputenv(PpdevParallelPort::kPortsVariable, (device + ":" + bystander).toLocal8Bit());
    if (op() != Op::Search) {
        ASSERT_TRUE(findBoardForSetUp()) << "the board was not found";
        boxes.clear();
        Form1& form = programmer->form();
        if (op() != Op::Read) {
            form.table() = pagerImage();
            form.reloadWindow();
        }
    }
    // Read again at the next open of the port: the fault starts now.
    qputenv("TEVRA_VPARPORT_OPTIONS", row().board.at(0));

    // The virtual port hands out descriptors of /dev/null.
    runAndCheck(clock, {device.toStdString(), bystander.toStdString(), "/dev/null"},
                op() == Op::Search ? kLptSearchBoundMs : 0);

    EXPECT_FALSE(parallel.isOpen());
    EXPECT_EQ(QFileInfo(bystander).size(), 0) << "bytes were written to the bystander port";
    EXPECT_EQ(QFileInfo(device).size(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lpt, LptCell, ::testing::ValuesIn(cellsOf(Link::Lpt)), cellName);

}  // namespace
}  // namespace tevra::test
