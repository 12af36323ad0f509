/*
 * Checks LptBus, the routines that drive an I2C EEPROM through a parallel port's data and status
 * registers. The tests cover the address split, START and STOP, byte clocking, acknowledge
 * polling, the random-read opening, port detection and probing. The bit-level tests run the bus
 * against RecordingPort, which logs data register writes and answers status reads from a script.
 * The others use LptRig, where ModelParallelPort joins the bus to an EepromBusModel whose event
 * log is compared. In the data register, bit 0 set pulls the clock line low and bit 1 set pulls
 * the data line low, so 0xFC leaves both lines released.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board/board_messages.h"
#include "lpt_rig.h"

namespace tevra {
namespace {

using test::LptRig;
using Kind = EepromBusModel::Event::Kind;
using Bytes = std::vector<std::uint8_t>;

// The expected bytes follow control = 0xA0 with bits 1 to 3 holding address / 256, and word =
// address mod 256. For example, 911 is in block 3 and gives word 911 − 768 = 143 = 0x8F, while
// 2047 is in block 7 and gives 0xA0 | 0x0E = 0xAE.
TEST(LptAddressing, ControlByteCarriesTheBlockAndWordAddressTheLowByte) {
    const struct {
        int address;
        std::uint8_t control, word;
    } cases[] = {
        {0, 0xA0, 0x00},   {255, 0xA0, 0xFF}, {256, 0xA2, 0x00},
        {511, 0xA2, 0xFF}, {512, 0xA4, 0x00}, {767, 0xA4, 0xFF},
        {768, 0xA6, 0x00}, {911, 0xA6, 0x8F}, {2047, 0xAE, 0xFF},
    };
    for (const auto& c : cases) {
        // Each failure message carries the address, so a wrong row is identified.
        EXPECT_EQ(LptBus::controlByte(c.address), c.control) << c.address;
        EXPECT_EQ(LptBus::wordAddress(c.address), c.word) << c.address;
    }
}

// Remembers every data register write; the status register answers from a script.
class RecordingPort : public ParallelPortIo {
  public:
    // Every byte passed to writeData, in order, compared whole against the expected register
    // sequences.
    Bytes writes;
    // Called on every readStatus, so tests can pick the acknowledge or the bits sampled. The
    // default 0 has bit 3 clear, which reads as no acknowledge.
    std::function<std::uint8_t()> status = [] { return std::uint8_t{0}; };

    std::vector<std::string> portList() override { return {"p"}; }
    bool open(const std::string&) override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    void writeData(std::uint8_t v) override {
        writes.push_back(v);
        last_ = v;
    }
    // Any read of the data register by the bus sees what it last wrote.
    std::uint8_t readData() override { return last_; }
    std::uint8_t readStatus() override { return status(); }
    bool failed() const override { return false; }
    std::string errorText() const override { return {}; }

  private:
    // Both clock and data bits clear: the released state, seen before the first write.
    std::uint8_t last_ = 0xFC;
};

// Each test builds a fresh rig, so write logs and wait counts start empty.
struct RecordingRig {
    FakeClock clock;
    RecordingPort port;
    CountingBitTimer timer;
    RecordingMessageBoxes boxes;
    LptBus bus{port, timer, clock, boxes};
};

TEST(LptLines, StartAndStopWriteTheRegisterSequenceAndLeaveLptLines) {
    const struct {
        const char* name;
        std::function<void(LptBus&)> run;
        Bytes writes;
        std::uint8_t lines;
    } cases[] = {
        {"START", [](LptBus& b) { b.I2cStart(); }, {0xFC, 0xFE, 0xFF}, 0xFF},
        {"STOP", [](LptBus& b) { b.I2cStop(); }, {0xFF, 0xFE, 0xFC}, 0xFC},
    };
    for (const auto& c : cases) {
        RecordingRig r;
        // 0xFD holds the clock low and releases data, a state both sequences must overwrite from
        // their first write.
        r.bus.LptLines = 0xFD;
        c.run(r.bus);
        EXPECT_EQ(r.port.writes, c.writes) << c.name;
        EXPECT_EQ(r.bus.LptLines, c.lines) << c.name;
        // Both sequences cost three bit delays, as many as their writes.
        EXPECT_EQ(r.timer.waits, 3) << c.name;
    }
}

TEST(LptLines, ByteOutClocksMostSignificantBitFirstAndTakesTheAcknowledgeFromStatusBit3) {
    const struct {
        std::uint8_t status;
        bool acknowledged;
    } cases[] = {{0x08, true}, {0xF7, false}};
    for (const auto& c : cases) {
        RecordingRig r;
        r.bus.LptLines = 0xFF;
        // 0x08 has bit 3 set and counts as acknowledged; 0xF7 clears only bit 3 and does not.
        r.port.status = [&c] { return c.status; };
        EXPECT_EQ(r.bus.I2cWriteByte(0xA5), c.acknowledged);
        // The data line as it stands at each rise of the clock; the ninth is released for
        // the EEPROM's acknowledge.
        std::vector<int> dataAtClockRise;
        // A clock rise is a write that clears bit 0 after one that had it set, and the data bit is
        // then read inverted from bit 1. 0xA5 is 1010 0101, followed by the released ninth bit.
        std::uint8_t before = 0xFF;
        for (const std::uint8_t w : r.port.writes) {
            if ((before & 0x01) != 0 && (w & 0x01) == 0) {
                dataAtClockRise.push_back((w & 0x02) == 0 ? 1 : 0);
            }
            before = w;
        }
        EXPECT_EQ(dataAtClockRise, (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1, 1}));
        // Nine clock pulses, 27 delays in all, three per pulse.
        EXPECT_EQ(r.timer.waits, 27);
        // The byte ends with the clock held low and data released.
        EXPECT_EQ(r.bus.LptLines, 0xFD);
    }
}

TEST(LptLines, ByteInSamplesEightBitsInvertedThenAcknowledgesOrNot) {
    // nack 0 asks for an acknowledge after the byte; 255 asks for none.
    for (const std::uint8_t nack : {std::uint8_t{0}, std::uint8_t{255}}) {
        RecordingRig r;
        r.bus.LptLines = 0xFD;
        // Bits 1,1,0,0,1,0,1,0 on the wire: status bit 3 is set where the line is low.
        const Bytes wire = {1, 1, 0, 0, 1, 0, 1, 0};
        std::size_t k = 0;
        // k counts status reads. 0xF7 (bit 3 clear) answers a high wire bit and 0x08 a low one, so
        // the wire bits 1100 1010 read back as 0xCA.
        r.port.status = [&] { return std::uint8_t(wire[k++ % 8] != 0 ? 0xF7 : 0x08); };
        EXPECT_EQ(r.bus.I2cReadByte(nack), 0xCA);
        // Exactly eight status reads: one per data bit and none for the ninth pulse.
        EXPECT_EQ(k, 8u);
        EXPECT_EQ(r.timer.waits, 19);
        // The ninth clock pulse goes out with the data line held low only to acknowledge.
        const Bytes& w = r.port.writes;
        ASSERT_GE(w.size(), 3u);
        // The write before last releases the clock for the ninth rise; bit 1 set there means the
        // PC holds data low.
        EXPECT_EQ(w[w.size() - 2] & 0x01, 0);
        EXPECT_EQ((w[w.size() - 2] & 0x02) != 0, nack == 0) << int{nack};
    }
}

class LptBusOnModel : public ::testing::Test, protected LptRig {
  protected:
    int controlSends(std::uint8_t control) const {
        int n = 0;
        for (const auto& e : eeprom.events()) n += e.kind == Kind::ByteIn && e.value == control;
        return n;
    }
};

TEST_F(LptBusOnModel, AckPollingAcceptsTheTenthTryAndGivesUpAfterTen) {
    const struct {
        int ackAtTry;
        bool neverAck;
        bool polled;
        int sends;
    } cases[] = {
        {1, false, true, 1}, {10, false, true, 10}, {11, false, false, 10}, {0, true, false, 10}};
    for (const auto& c : cases) {
        EepromBusModel m;
        m.faults.controlAckAtTry = c.ackAtTry;
        m.faults.neverAck = c.neverAck;
        // Each case's own model goes under /dev/parport1 rather than the rig's device.
        port.addDevice("/dev/parport1", m);
        ASSERT_TRUE(port.open("/dev/parport1"));
        // The STOP frees the bus, so the first poll begins with a START.
        bus.I2cStop();
        EXPECT_EQ(bus.ackPolling(0xA4), c.polled) << c.ackAtTry;
        port.close();
        int sends = 0;
        int startsBeforeSend = 0;
        // Starts as Stop, so a control byte first in the log would count as not opened.
        Kind previous = Kind::Stop;
        for (const auto& e : m.events()) {
            if (e.kind == Kind::ByteIn && e.value == 0xA4) {
                ++sends;
                // Counting the STARTs proves that every control byte follows a START or repeated
                // START, not just some.
                startsBeforeSend += previous == Kind::Start || previous == Kind::RepeatedStart;
            }
            previous = e.kind;
        }
        EXPECT_EQ(sends, c.sends) << c.ackAtTry;
        EXPECT_EQ(startsBeforeSend, c.sends) << c.ackAtTry;
    }
}

TEST_F(LptBusOnModel, RandomReadOpeningAddressesThenTurnsToReading) {
    ASSERT_TRUE(port.open(kDevice));
    bus.I2cStop();
    // Drops the STOP's events, so the log holds only the opening.
    eeprom.clearEvents();
    ASSERT_TRUE(bus.randomReadOpening(0x2F3));
    // 0x2F3 is in block 2, giving control 0xA4 and word 0xF3. After the repeated START comes 0xA5,
    // the same control byte with its low bit set for reading.
    const std::vector<EepromBusModel::Event> want = {
        {Kind::Start},         {Kind::ByteIn, 0xA4, true}, {Kind::ByteIn, 0xF3, true},
        {Kind::RepeatedStart}, {Kind::ByteIn, 0xA5, true},
    };
    EXPECT_EQ(eeprom.events(), want);
}

// Ports in search order and what each holds.
struct Slot {
    // Board answers, NoBoard is a model marked absent, and Unopenable fails to open with a fixed
    // reason.
    enum What { Board, NoBoard, Unopenable } what;
};

TEST(LptDetect, TakesTheFirstPortOnWhichTheBoardAnswers) {
    const struct {
        std::vector<Slot::What> ports;
        bool found;
        std::string device;  // LptDevice afterwards
        std::vector<bool> answered;
    } cases[] = {
        {{Slot::Board, Slot::Board, Slot::Board}, true, "/dev/parport0", {true}},
        {{Slot::Unopenable, Slot::NoBoard, Slot::Board},
         true,
         "/dev/parport2",
         {false, false, true}},
        // None answers: the last one tried stays in use.
        {{Slot::NoBoard, Slot::Unopenable, Slot::NoBoard},
         false,
         "/dev/parport2",
         {false, false, false}},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        ModelParallelPort port;
        std::vector<EepromBusModel> models(c.ports.size());
        for (std::size_t i = 0; i < c.ports.size(); ++i) {
            // Device i is /dev/parport<i>, the search order the expected devices assume.
            const std::string device = "/dev/parport" + std::to_string(i);
            if (c.ports[i] == Slot::Unopenable) {
                port.addUnopenable(device, "cannot open: Permission denied");
            } else {
                models[i].faults.absent = c.ports[i] == Slot::NoBoard;
                port.addDevice(device, models[i]);
            }
        }
        CountingBitTimer timer;
        RecordingMessageBoxes boxes;
        LptBus bus{port, timer, clock, boxes};
        // 0x00 differs from the 0xFC expected afterwards, so the check proves detection sets the
        // lines.
        bus.LptLines = 0x00;
        EXPECT_EQ(bus.LptDetect(), c.found);
        EXPECT_EQ(bus.LptDevice, c.device);
        EXPECT_EQ(bus.LptLines, 0xFC);
        std::vector<bool> answered;
        // lastSearch holds one entry per port tried and stops at the first that answered, so three
        // boards give a single entry.
        for (const auto& r : bus.lastSearch()) {
            answered.push_back(r.answered);
            // A reason is recorded only for a port that would not open.
            EXPECT_EQ(r.opened, r.reason.empty()) << r.device;
            if (!r.opened) {
                EXPECT_EQ(r.reason, "cannot open: Permission denied");
            }
        }
        EXPECT_EQ(answered, c.answered);
        if (c.found) {
            EXPECT_TRUE(boxes.shown.empty());
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, "The Board is not responding!");
            EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Exclamation);
        }
        // Every port the search opened is released again.
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(port.opens(), port.closes());
        EXPECT_EQ(port.accessesWhileClosed(), 0);
    }
}

TEST_F(LptBusOnModel, ProbeWaitsInFourStepsOfFiftyMillisecondsWithEventsRunning) {
    // Event runs are counted from here, leaving out the rig's setup.
    const int eventRuns = clock.eventRuns();
    EXPECT_TRUE(bus.LptProbe(kDevice));
    // Fake time moves only through the probe's waits: 200 ms is four steps of 50 ms.
    EXPECT_EQ(clock.nowMs(), 4 * 50);
    EXPECT_GE(clock.eventRuns() - eventRuns, 4);
    // It leaves both lines released.
    EXPECT_EQ(eeprom.readData(), 0xFC);
}

TEST_F(LptBusOnModel, ProbeOnAPortThatFailsUnderItFindsNoBoard) {
    // The port reports failure after five accesses, in the middle of the probe.
    port.failAfterAccesses = 5;
    EXPECT_FALSE(bus.LptProbe(kDevice));
    ASSERT_EQ(bus.lastSearch().size(), 1u);
    EXPECT_FALSE(bus.lastSearch()[0].answered);
    // The port's failure text is kept as the reason.
    EXPECT_FALSE(bus.lastSearch()[0].reason.empty());
}

}  // namespace
}  // namespace tevra
