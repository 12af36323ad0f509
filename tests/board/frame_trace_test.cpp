#include "board/frame_trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>

#include "board/tracing_serial_ports.h"
#include "board_rig.h"
#include "lpt_rig.h"
#include "table/factory.h"

namespace tevra {
namespace {

// What a trace on a temporary file holds, read back whole.
struct TraceFile {
    std::FILE* file = std::tmpfile();
    FrameTrace trace{file};
    ~TraceFile() { std::fclose(file); }
    TraceFile() = default;
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    std::string text() {
        std::fflush(file);
        std::rewind(file);
        std::string all;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;) all.append(buf, n);
        return all;
    }
    // The lines without their time, after checking that each has one.
    std::vector<std::string> lines() {
        static const std::regex kLine(
            R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  (\S+  (TX|RX|--|I2C)  .*)$)");
        std::vector<std::string> out;
        std::istringstream in(text());
        for (std::string l; std::getline(in, l);) {
            std::smatch m;
            EXPECT_TRUE(std::regex_match(l, m, kLine)) << l;
            out.push_back(m[1]);
        }
        return out;
    }
};

PagerTable tableWith(std::uint8_t digit, int changedByte = -1) {
    PagerTable t = factoryImage();
    for (int a = FrameTrace::kSecretFirst; a <= FrameTrace::kSecretLast; ++a) {
        t[static_cast<std::size_t>(a)] =
            static_cast<std::uint8_t>(digit + a - FrameTrace::kSecretFirst);
    }
    if (changedByte >= 0) t[static_cast<std::size_t>(changedByte)] ^= 0x5A;
    return t;
}

int count(const std::vector<std::string>& lines, const std::string& what) {
    int n = 0;
    for (const auto& l : lines) n += l.find(what) != std::string::npos ? 1 : 0;
    return n;
}

// The USB board's search, write, verify and read of `table`, traced.
std::vector<std::string> usbTrace(const PagerTable& table) {
    TraceFile out;
    test::BoardRig rig;
    BoardModel board;
    rig.ports.addPort(1, "/dev/ttyUSB0").answerAs(board);
    TracingSerialPorts traced(rig.ports, out.trace);
    RecordingTransferView view;
    IOTmAPI api{traced, rig.clock, rig.boxes, rig.status, rig.timer};
    UsbLink usb{api};
    EXPECT_TRUE(api.detectAtStartup());
    usb.writeAll(table, 0, TableBound, view);
    usb.verify(table, 0, TableBound, view);
    PagerTable back;
    usb.readAll(0, TableBound, back, nullptr, view);
    EXPECT_EQ(back, table);  // the trace changes nothing on the way
    EXPECT_FALSE(usb.transferFailed());
    return out.lines();
}

// The parallel-port board's write, verify and read of `table`, traced.
std::vector<std::string> lptTrace(const PagerTable& table) {
    TraceFile out;
    test::LptRig rig;
    rig.bus.setTrace(&out.trace);
    EXPECT_TRUE(rig.bus.LptDetect());
    rig.lpt.lpt_writeall(table, 0, TableBound);
    rig.lpt.lpt_verify(table, 0, TableBound);
    PagerTable back;
    rig.lpt.lpt_readall(0, TableBound, back, nullptr);
    EXPECT_EQ(back, table);
    EXPECT_FALSE(rig.transferFailed);
    return out.lines();
}

// The password leaves no trace: with other digits every line stays the same, while a change
// of the byte next to them shows. Each direction carries the hidden digits.
TEST(FrameTrace, ThePasswordNeverShows) {
    const struct {
        const char* name;
        std::vector<std::string> (*run)(const PagerTable&);
        std::vector<const char*> directions;
    } links[] = {
        {"usb", usbTrace, {"  TX  ", "  RX  "}},
        {"lpt", lptTrace, {" >**", " <**"}},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.name);
        const auto base = link.run(tableWith(1));
        EXPECT_EQ(link.run(tableWith(5)), base);
        EXPECT_NE(link.run(tableWith(1, FrameTrace::kSecretFirst - 1)), base);
        EXPECT_NE(link.run(tableWith(1, FrameTrace::kSecretLast + 1)), base);
        for (const char* d : link.directions) {
            EXPECT_GT(count(base, d), 0) << d;
            int hidden = 0;
            for (const auto& l : base)
                hidden +=
                    (l.find(d) != std::string::npos && l.find("**") != std::string::npos) ? 1 : 0;
            EXPECT_GT(hidden, 0) << d;
        }
    }
}

TEST(FrameTrace, UsbLinesNameThePortAndTheDirection) {
    const auto lines = usbTrace(tableWith(1));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "/dev/ttyUSB0  --  open");
    const std::string query = "/dev/ttyUSB0  TX  4B 65 73 74 72 65 6C 76 6F 78 35 52";
    EXPECT_EQ(lines[1].rfind(query, 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("/dev/ttyUSB0  RX  4B 65 73 74 72 65 6C 76 6F 78 35 52", 0), 0u)
        << lines[2];
    EXPECT_GT(count(lines, "  --  close"), 0);
}

// The bus lines: one per START..STOP, with the EEPROM's address followed through the control
// byte, the word address and each byte, so that the password is hidden wherever the pointer
// is, also in a read that runs on from before it.
TEST(FrameTrace, BusTransactions) {
    struct Byte {
        char kind;  // S start, > sent, ! sent and not acknowledged, < read
        std::uint8_t value;
    };
    const struct {
        const char* name;
        std::vector<Byte> bytes;
        const char* line;
    } cases[] = {
        {"ack polling, then a page write",
         {{'S', 0}, {'!', 0xA6}, {'S', 0}, {'>', 0xA6}, {'>', 0x60}, {'>', 0x11}},
         "S >A6! S >A6 >60 >11 P"},
        {"write over the password",
         {{'S', 0},
          {'>', 0xA6},
          {'>', 0x6B},
          {'>', 1},
          {'>', 2},
          {'>', 3},
          {'>', 4},
          {'>', 5},
          {'>', 6}},
         "S >A6 >6B >01 >** >** >** >** >06 P"},
        {"random read across the password",
         {{'S', 0},
          {'>', 0xA6},
          {'>', 0x6B},
          {'S', 0},
          {'>', 0xA7},
          {'<', 1},
          {'<', 2},
          {'<', 3},
          {'<', 4},
          {'<', 5},
          {'<', 6}},
         "S >A6 >6B S >A7 <01 <** <** <** <** <06 P"},
        {"a read before any address is set shows nothing",
         {{'S', 0}, {'>', 0xA1}, {'<', 7}},
         "S >A1 <** P"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraceFile out;
        for (const Byte& b : c.bytes) {
            if (b.kind == 'S') out.trace.i2cStart();
            if (b.kind == '>' || b.kind == '!') out.trace.i2cSent(b.value, b.kind == '>');
            if (b.kind == '<') out.trace.i2cRead(b.value);
        }
        out.trace.i2cStop("/dev/parport0");
        out.trace.i2cStop("/dev/parport0");  // a STOP outside a transaction writes nothing
        EXPECT_EQ(out.lines(),
                  std::vector<std::string>{std::string("/dev/parport0  I2C  ") + c.line});
    }
}

// A reply whose head comes late is counted from its head; one without a head hides all.
TEST(FrameTrace, ReadRepliesAreCountedFromTheirHead) {
    const std::uint8_t secretRow[] = {0x31, 0x32, 0x33, 0x34};
    const ByteVector reply = readReply(secretRow);
    ByteVector late{0x00};
    late.insert(late.end(), reply.begin(), reply.end());
    const struct {
        const char* name;
        ByteVector bytes;
        std::string shown;
    } cases[] = {
        {"whole", reply, "4B 65 73 74 72 65 6C 76 6F 78 33 52 04 ** ** ** ** ** **"},
        {"after a stray byte", late, "00 4B 65 73 74 72 65 6C 76 6F 78 33 52 04 ** ** ** ** ** **"},
        {"no head", ByteVector{0x31, 0x32, 0x33}, "** ** **"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraceFile out;
        out.trace.sent("p", readRequest(FrameTrace::kSecretFirst, 4));
        out.trace.received("p", c.bytes);
        // A reply after another frame owes nothing to the read request.
        out.trace.sent("p", identifyQuery());
        out.trace.received("p", ByteVector{0x31});
        const auto lines = out.lines();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[1], "p  RX  " + c.shown);
        EXPECT_EQ(lines[3], "p  RX  31");
    }
}

}  // namespace
}  // namespace tevra
