// The EEPROM bus model on its own, driven line by line by a bare-bones bus master written
// here, so that the model and the program's bus routines are not checked against each other.
#include <gtest/gtest.h>

#include <vector>

#include "board/testing/eeprom_bus_model.h"

namespace tevra {
namespace {

using Kind = EepromBusModel::Event::Kind;

// A random read of `count` bytes from `address`.
struct Read {
    int address;
    std::size_t count;
};

// A minimal master that drives the bus only through the model's data register and status input.
struct Master {
    EepromBusModel& m;

    // The board's drivers invert: a register bit of 1 pulls its line low.
    void lines(bool scl, bool sda) {
        // 0xFC keeps the upper six bits set; bit 0 set pulls SCL low and bit 1 set pulls SDA low,
        // so 0xFC releases both lines and 0xFF pulls both down.
        m.writeData(static_cast<std::uint8_t>(0xFC | (scl ? 0 : 1) | (sda ? 0 : 2)));
    }
    // Status bit 3 is set while SDA is low.
    bool dataLow() const { return (m.readStatus() & 0x08) != 0; }

    // SDA falls while SCL is high, then SCL goes low ready for the first bit.
    void start() {
        lines(true, true);
        lines(true, false);
        lines(false, false);
    }
    // SDA rises while SCL is high, after both were low.
    void stop() {
        lines(false, false);
        lines(true, false);
        lines(true, true);
    }
    // Eight bits, most significant first, each set while SCL is low and clocked by one high pulse;
    // SDA is then released for a ninth clock, during which the device acknowledges by pulling it
    // low.
    bool send(std::uint8_t v) {
        for (int b = 7; b >= 0; --b) {
            const bool bit = ((v >> b) & 1) != 0;
            lines(false, bit);
            lines(true, bit);
            lines(false, bit);
        }
        lines(false, true);
        lines(true, true);
        const bool ack = dataLow();
        lines(false, true);
        return ack;
    }
    // With SDA released, eight clocks read bits most significant first; the ninth clock pulls SDA
    // low to acknowledge, or leaves it high to end the read.
    std::uint8_t receive(bool ack) {
        std::uint8_t v = 0;
        lines(false, true);
        for (int i = 0; i < 8; ++i) {
            lines(true, true);
            v = static_cast<std::uint8_t>((v << 1) | (dataLow() ? 0 : 1));
            lines(false, true);
        }
        lines(false, !ack);
        lines(true, !ack);
        lines(false, !ack);
        return v;
    }
    // Control byte and word address of a write to `address`.
    bool openWrite(int address) {
        // Address bits 8 to 10 become control bits 1 to 3: for 0x1F8, (0x1F8 >> 7) & 0x0E is 0x02,
        // giving 0xA2 and then 0xF8.
        return send(static_cast<std::uint8_t>(0xA0 | ((address >> 7) & 0x0E))) &&
               send(static_cast<std::uint8_t>(address & 0xFF));
    }
    // A write of the address sets the pointer, a repeated START switches to reading with the same
    // block bits, and every byte but the last is acknowledged so that the last ends the read.
    std::vector<std::uint8_t> randomRead(Read r) {
        const int address = r.address;
        const std::size_t count = r.count;
        start();
        openWrite(address);
        start();
        send(static_cast<std::uint8_t>(0xA1 | ((address >> 7) & 0x0E)));
        std::vector<std::uint8_t> out;
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) out.push_back(receive(i + 1 < count));
        stop();
        return out;
    }
};

class EepromBus : public ::testing::Test {
  protected:
    EepromBusModel model;
    Master bus{model};

    // Each cell holds a*7+3 cut to a byte, so every cell is predictable: 0x40 holds 0xC3.
    void SetUp() override {
        for (std::size_t a = 0; a < EepromBusModel::kSize; ++a) {
            model.memory()[a] = static_cast<std::uint8_t>(a * 7 + 3);
        }
    }
};

TEST_F(EepromBus, RegisterBitsDriveTheLinesInvertedAndStatusBit3ReadsTheDataLine) {
    const struct {
        std::uint8_t reg;
        bool scl, sda;
    } cases[] = {
        {0xFC, true, true}, {0xFE, true, false}, {0xFD, false, true}, {0xFF, false, false}};
    for (const auto& c : cases) {
        model.writeData(c.reg);
        EXPECT_EQ(model.sclLine(), c.scl) << int{c.reg};
        EXPECT_EQ(model.sdaLine(), c.sda) << int{c.reg};
        EXPECT_EQ(model.readStatus() & 0x08, c.sda ? 0 : 0x08) << int{c.reg};
        // readData gives back the register as last written.
        EXPECT_EQ(model.readData(), c.reg);
    }
}

TEST_F(EepromBus, PageWriteWrapsInsideItsPageAndIsStoredAtStop) {
    bus.start();
    ASSERT_TRUE(bus.openWrite(0x1F8));
    // Twenty bytes into a 16-byte page; each is still acknowledged.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(bus.send(static_cast<std::uint8_t>(0xC0 + i))) << i;
    // Memory is unchanged until STOP, so the page is held back until then.
    EXPECT_EQ(model.memory()[0x1F8], (0x1F8 * 7 + 3) & 0xFF) << "stored before the STOP";
    bus.stop();

    EXPECT_EQ(model.pagesStored(), 1);
    // 0x1F8..0x1FF take bytes 0..7, then the page wraps: 0x1F0..0x1FB take bytes 8..19,
    // and bytes 16..19 overwrite the first four at 0x1F8..0x1FB.
    const std::uint8_t want[16] = {0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
                                   0xD0, 0xD1, 0xD2, 0xD3, 0xC4, 0xC5, 0xC6, 0xC7};
    for (int k = 0; k < 16; ++k) EXPECT_EQ(model.memory()[0x1F0 + k], want[k]) << k;
    // The cells either side of the page stay as filled.
    EXPECT_EQ(model.memory()[0x1EF], (0x1EF * 7 + 3) & 0xFF);
    EXPECT_EQ(model.memory()[0x200], (0x200 * 7 + 3) & 0xFF);
}

// A repeated START in a page write drops it: the following STOP stores nothing.
TEST_F(EepromBus, StartInTheMiddleOfAPageWriteStoresNothing) {
    bus.start();
    bus.openWrite(0x40);
    bus.send(0x11);
    bus.start();
    bus.stop();
    EXPECT_EQ(model.pagesStored(), 0);
    EXPECT_EQ(model.memory()[0x40], (0x40 * 7 + 3) & 0xFF);
}

// After a stored write the control byte is refused for writeCyclePolls tries, and each refusal is
// counted.
TEST_F(EepromBus, WriteCycleRefusesTheControlByteForTheSetNumberOfPolls) {
    model.writeCyclePolls = 3;
    bus.start();
    bus.openWrite(0);
    bus.send(0x42);
    bus.stop();
    std::vector<bool> acks;
    for (int i = 0; i < 5; ++i) {
        bus.start();
        acks.push_back(bus.send(0xA0));
    }
    EXPECT_EQ(acks, (std::vector<bool>{false, false, false, true, true}));
    EXPECT_EQ(model.busyRefusals(), 3);
}

TEST_F(EepromBus, RandomAndSequentialReads) {
    const Read cases[] = {
        {0x610, 3},  // block 6 through the control byte
        {0x0FE, 4},  // runs on from block 0 into block 1
        {0x7FE, 3},  // wraps at the end of the memory
    };
    for (const auto& c : cases) {
        const auto got = bus.randomRead(c);
        ASSERT_EQ(got.size(), c.count);
        for (std::size_t i = 0; i < c.count; ++i) {
            // Reads run on across block boundaries and wrap at 2048, so 0x7FE reads 0x7FE, 0x7FF
            // and then 0.
            const int a = (c.address + static_cast<int>(i)) % 2048;
            EXPECT_EQ(got[i], (a * 7 + 3) & 0xFF) << c.address << "+" << i;
        }
    }
}

TEST_F(EepromBus, EventsTellStartsStopsAndAcknowledges) {
    // 0x123 gives control byte 0xA2 and word address 0x23, then 0xA3 for the read; the last byte
    // out goes unacknowledged.
    bus.randomRead({0x123, 2});
    const std::vector<EepromBusModel::Event> want = {
        {Kind::Start},
        {Kind::ByteIn, 0xA2, true},
        {Kind::ByteIn, 0x23, true},
        {Kind::RepeatedStart},
        {Kind::ByteIn, 0xA3, true},
        {Kind::ByteOut, static_cast<std::uint8_t>(0x123 * 7 + 3), true},
        {Kind::ByteOut, static_cast<std::uint8_t>(0x124 * 7 + 3), false},
        {Kind::Stop},
    };
    EXPECT_EQ(model.events(), want);
}

TEST_F(EepromBus, OnlyItsOwnDeviceCodeIsAcknowledged) {
    bus.start();
    // Another code in the upper four bits is refused; 0xAE keeps the device code with all block
    // bits set.
    EXPECT_FALSE(bus.send(0x90));
    bus.start();
    EXPECT_TRUE(bus.send(0xAE));
}

TEST_F(EepromBus, Faults) {
    {
        EepromBusModel m;
        Master b{m};
        // Only every third control byte is acknowledged, and the count starts over after each
        // acknowledgement: false, false, true, false, false, true.
        m.faults.controlAckAtTry = 3;
        std::vector<bool> acks;
        for (int i = 0; i < 6; ++i) {
            b.start();
            acks.push_back(b.send(0xA0));
            if (acks.back()) b.stop();
        }
        EXPECT_EQ(acks, (std::vector<bool>{false, false, true, false, false, true}));
    }
    {
        EepromBusModel m;
        Master b{m};
        m.faults.neverAck = true;
        b.start();
        EXPECT_FALSE(b.send(0xA0));
    }
    {
        EepromBusModel m;
        Master b{m};
        // Bytes for 0x20 and 0x21 are acknowledged, the one bound for 0x22 is not.
        m.faults.dropDataAckAt = 0x22;
        b.start();
        b.openWrite(0x20);
        EXPECT_TRUE(b.send(1));
        EXPECT_TRUE(b.send(2));
        EXPECT_FALSE(b.send(3));
    }
    {
        EepromBusModel m;
        Master b{m};
        m.memory()[0x31] = 0x0F;
        // Bit 7 of the byte read at 0x31 is flipped, so 0x0F reads as 0x8F while memory keeps
        // 0x0F.
        m.faults.flipReadBitAt = 0x31;
        m.faults.flipBit = 7;
        EXPECT_EQ(b.randomRead({0x30, 3})[1], 0x8F);
        EXPECT_EQ(m.memory()[0x31], 0x0F);
    }
    {
        // No board: the status input reads "low" whatever the lines do.
        EepromBusModel m;
        Master b{m};
        m.faults.absent = true;
        b.stop();
        EXPECT_NE(m.readStatus() & 0x08, 0);
        b.start();
        // With SDA reading low, any byte seems acknowledged, though the model records no events.
        EXPECT_TRUE(b.send(0x00));
        EXPECT_TRUE(m.events().empty());
    }
}

}  // namespace
}  // namespace tevra
