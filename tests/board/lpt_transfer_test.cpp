/*
 * Checks LptTransfer's write, read and verify of a PagerTable range on the EEPROM model. The tests
 * compare the exact bus events, the progress view, the message boxes and transferFailed, and check
 * that the port is closed afterwards. Single-scenario tests use the fixture; table-driven tests
 * build a fresh LptRig per case, so one case's faults cannot reach the next. Expected logs are
 * built with appendPageWrite for writes and appendOpening for reads, between a leading bus-check
 * STOP and a closing STOP. Faults are set on the model or the port, or through the view's
 * onPosition hook, which makes a fault appear once the bar reaches a given address.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board/board_messages.h"
#include "lpt_rig.h"

namespace tevra {
namespace {

using Event = EepromBusModel::Event;
using Kind = Event::Kind;
using Events = std::vector<Event>;
using Messages = std::vector<std::string>;

// However a transfer failed, the port was released with the bus free: both lines released by
// the PC, the last thing the EEPROM saw a STOP (unless it was taken off the bus). A port that
// failed under the transfer, or never opened, no longer reaches the bus.
void expectBusLeftFree(const test::LptRig& r, const char* name) {
    // A failed port, or one never opened, left nothing on the bus to check.
    if (r.port.failed() || r.port.opens() == 0) return;
    // The last value the PC wrote must release both lines.
    EXPECT_EQ(r.eeprom.readData(), LptBus::kLinesReleased) << name;
    // An absent model, or one that logged nothing, has no STOP to look for.
    if (!r.eeprom.faults.absent && !r.eeprom.events().empty()) {
        EXPECT_EQ(r.eeprom.events().back().kind, Kind::Stop) << name;
        EXPECT_TRUE(r.eeprom.sclLine() && r.eeprom.sdaLine()) << name;
    }
}

PagerTable pattern(int seed) {
    PagerTable t;
    // Bytes are (29·i + seed) mod 256. Since 29 is odd, any 256 consecutive addresses hold
    // distinct values, so a shifted or misaddressed byte shows; in pattern(3), byte 0 is 3 and
    // byte 1 is 32.
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(i * 29 + seed);
    return t;
}

// The start position, then every 16th address from `from` below the table's last byte.
std::vector<int> barPositions(int from) {
    std::vector<int> v = {0};
    // For from = 15 this gives 15, 31, ..., 895; 911 itself is left out by the strict bound.
    for (int i = from; i < TableBound; i += 16) v.push_back(i);
    return v;
}

class LptTransferTest : public ::testing::Test, protected test::LptRig {
  protected:
    void loadEeprom(const PagerTable& t) {
        // Writes straight into the model's memory, not over the bus.
        std::copy(t.bytes().begin(), t.bytes().end(), eeprom.memory().begin());
    }
    bool eepromHolds(const PagerTable& t, int first, int last) const {
        // The range is inclusive: last + 1 is the end iterator, so eepromHolds(t, 0, TableBound)
        // compares all 912 bytes.
        return std::equal(t.bytes().begin() + first, t.bytes().begin() + last + 1,
                          eeprom.memory().begin() + first);
    }
    // The port is released after every operation and nothing touched it while released.
    void expectPortReleased() const {
        EXPECT_FALSE(port.isOpen());
        // Equal counts mean each open was paired with a close.
        EXPECT_EQ(port.opens(), port.closes());
        EXPECT_EQ(port.accessesWhileClosed(), 0);
    }
    // What the bus shows for one page written from `from` to `to`, after `busyPolls`
    // refused control bytes.
    struct Page {
        int from;
        int to;
        int busyPolls;  // refused control bytes before it
    };
    static void appendPageWrite(Events& e, const PagerTable& t, Page page) {
        const int from = page.from;
        const int to = page.to;
        const int busyPolls = page.busyPolls;
        // Every page in these tests lies inside one block, so the first address's control byte
        // serves the whole page.
        const std::uint8_t control = LptBus::controlByte(from);
        e.push_back({Kind::Stop});
        e.push_back({Kind::Start});
        // Each refused control byte is followed by a repeated START before the next try, as ack
        // polling does.
        for (int k = 0; k < busyPolls; ++k) {
            e.push_back({Kind::ByteIn, control, false});
            e.push_back({Kind::RepeatedStart});
        }
        e.push_back({Kind::ByteIn, control, true});
        e.push_back({Kind::ByteIn, LptBus::wordAddress(from), true});
        for (int a = from; a <= to; ++a) {
            e.push_back({Kind::ByteIn, t[static_cast<std::size_t>(a)], true});
        }
    }
    // With repeated false the opening begins with START, else with a repeated START: the reads
    // after the first page go on from the previous page without a STOP.
    static void appendOpening(Events& e, int address, bool repeated) {
        const std::uint8_t control = LptBus::controlByte(address);
        e.push_back({repeated ? Kind::RepeatedStart : Kind::Start});
        e.push_back({Kind::ByteIn, control, true});
        e.push_back({Kind::ByteIn, LptBus::wordAddress(address), true});
        e.push_back({Kind::RepeatedStart});
        // control + 1 is the same block with the read bit set.
        e.push_back({Kind::ByteIn, static_cast<std::uint8_t>(control + 1), true});
    }
};

TEST_F(LptTransferTest,
       WholeTableWriteStoresFiftySevenPagesEachOpenedWithStopStartControlAndAddress) {
    const PagerTable table = pattern(3);
    // The model refuses two control bytes while storing each page, so every page after the first
    // shows two busy polls.
    eeprom.writeCyclePolls = 2;
    // Preset to true, so the test proves that a success clears it.
    transferFailed = true;
    lpt.lpt_writeall(table, 0, TableBound);

    EXPECT_FALSE(transferFailed);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(eepromHolds(table, 0, TableBound));
    // 57 pages of 16 bytes span addresses 0 to 911.
    EXPECT_EQ(eeprom.pagesStored(), 57);
    // The bus check, then the pages; the EEPROM is still storing each previous page when
    // the next one is polled.
    Events want = {{Kind::Stop}};
    for (int page = 0; page < 57; ++page) {
        appendPageWrite(want, table, {16 * page, 16 * page + 15, page == 0 ? 0 : 2});
    }
    want.push_back({Kind::Stop});
    EXPECT_EQ(eeprom.events(), want);

    // One maximum, set once for the whole transfer.
    EXPECT_EQ(view.maxima, std::vector<int>{895});
    EXPECT_EQ(view.positions, barPositions(0));
    EXPECT_EQ(view.colour, BarColour::highlight());
    EXPECT_EQ(view.text, "Writing Now.......");
    expectPortReleased();
}

TEST_F(LptTransferTest, WriteFromInsideAPageWritesAShorterFirstPage) {
    const PagerTable table = pattern(9);
    // From 5 to 40: bytes 5 to 15 fill the end of page 0, then come pages 16 to 31 and 32 to 40.
    lpt.lpt_writeall(table, 5, 40);

    EXPECT_FALSE(transferFailed);
    Events want = {{Kind::Stop}};
    // No busy polls here, since this rig leaves writeCyclePolls as it was built.
    appendPageWrite(want, table, {5, 15, 0});
    appendPageWrite(want, table, {16, 31, 0});
    appendPageWrite(want, table, {32, 40, 0});
    want.push_back({Kind::Stop});
    EXPECT_EQ(eeprom.events(), want);
    EXPECT_TRUE(eepromHolds(table, 5, 40));
    // The model's unwritten bytes read 0xFF, so these two show nothing outside 5 to 40 was
    // written.
    EXPECT_EQ(eeprom.memory()[4], 0xFF);
    EXPECT_EQ(eeprom.memory()[41], 0xFF);
    // 24 is 40 − 16, and the bar moves to each page's first address.
    EXPECT_EQ(view.maxima, std::vector<int>{24});
    EXPECT_EQ(view.positions, (std::vector<int>{5, 16, 32}));
}

TEST_F(LptTransferTest, FailedWritesSayWriteErrorAndKeepThePagesAlreadyStored) {
    const struct {
        const char* name;
        std::function<void(test::LptRig&)> setUp;
        // −1 leaves the stored page count unchecked.
        int pagesStored;
    } cases[] = {
        {"never acknowledges", [](test::LptRig& r) { r.eeprom.faults.neverAck = true; }, 0},
        {"acknowledges at the 11th try",
         [](test::LptRig& r) { r.eeprom.faults.controlAckAtTry = 11; }, 0},
        // The closing STOP stores what the page got before the refused byte.
        {"drops the acknowledge of byte 300",
         [](test::LptRig& r) { r.eeprom.faults.dropDataAckAt = 300; }, 19},
        {"no board on the port", [](test::LptRig& r) { r.eeprom.faults.absent = true; }, 0},
        {"port that cannot be opened", [](test::LptRig& r) { r.bus.LptDevice = "/dev/parport7"; },
         0},
        {"port that fails half-way", [](test::LptRig& r) { r.port.failAfterAccesses = 20000; }, -1},
        // From then on every byte looks acknowledged.
        {"board taken off half-way",
         [](test::LptRig& r) {
             r.view.onPosition = [&r](int p) {
                 // 400 is the start of page 25; the write then carries on into a board that is
                 // gone.
                 if (p == 400) r.eeprom.faults.absent = true;
             };
         },
         -1},
    };
    const PagerTable table = pattern(1);
    for (const auto& c : cases) {
        test::LptRig r;
        c.setUp(r);
        r.lpt.lpt_writeall(table, 0, TableBound);
        // Every case must set transferFailed and show exactly one "Write error!".
        EXPECT_TRUE(r.transferFailed) << c.name;
        EXPECT_EQ(r.boxes.texts(), Messages{"Write error!"}) << c.name;
        if (c.pagesStored >= 0) {
            // For byte 300, pages 0 to 17 (through 287) are complete, and page 18, from 288 to
            // 303, is stored in part by the closing STOP: 19 pages.
            EXPECT_EQ(r.eeprom.pagesStored(), c.pagesStored) << c.name;
        }
        // Wherever the failure landed, the bus must be left free.
        expectBusLeftFree(r, c.name);
        EXPECT_FALSE(r.port.isOpen()) << c.name;
    }
}

TEST_F(LptTransferTest, WholeTableReadOpensEachPageAndEndsItWithoutAcknowledge) {
    const PagerTable pager = pattern(5);
    loadEeprom(pager);
    eeprom.clearEvents();
    PagerTable table;
    bool tableHeldPagerAtReload = false;
    int reloads = 0;
    // The reload callback runs once. The flag records that the table already holds the pager and
    // the success box was already shown at that moment.
    lpt.lpt_readall(0, TableBound, table, [&] {
        ++reloads;
        tableHeldPagerAtReload = table == pager && boxes.texts() == Messages{"Read success!"};
    });

    EXPECT_EQ(table, pager);
    EXPECT_FALSE(transferFailed);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(tableHeldPagerAtReload);
    Events want = {{Kind::Stop}};
    for (int page = 0; page < 57; ++page) {
        // Page 0 opens with START after the bus check's STOP; later pages open with a repeated
        // START.
        appendOpening(want, 16 * page, page > 0);
        for (int a = 16 * page; a < 16 * page + 16; ++a) {
            // Bytes 15, 31, ..., 911 go without acknowledge.
            want.push_back({Kind::ByteOut, pager[static_cast<std::size_t>(a)], a % 16 != 15});
        }
    }
    want.push_back({Kind::Stop});
    EXPECT_EQ(eeprom.events(), want);

    // Unlike the write, the read moves the bar to each page's last address, 15, 31, ..., 895, with
    // maximum 879.
    EXPECT_EQ(view.maxima, std::vector<int>{879});
    EXPECT_EQ(view.positions, barPositions(15));
    // Reading uses a fixed purple bar, while writing uses the highlight colour.
    EXPECT_EQ(view.colour, BarColour::fixed(kPurple));
    EXPECT_EQ(view.text, "Reading Now.......");
    expectPortReleased();
}

TEST_F(LptTransferTest, ReadOfARangeEndingOnAPageBoundaryOpensItsLastByteToo) {
    const PagerTable pager = pattern(2);
    loadEeprom(pager);
    PagerTable table;
    // The range 0 to 16 spans two pages, the second holding only byte 16.
    lpt.lpt_readall(0, 16, table, {});
    EXPECT_FALSE(transferFailed);
    EXPECT_TRUE(
        std::equal(table.bytes().begin(), table.bytes().begin() + 17, pager.bytes().begin()));
    // The byte after the range keeps the empty table's 0.
    EXPECT_EQ(table[17], 0);
}

TEST_F(LptTransferTest, FailedReadsLeaveTheTableAsItWas) {
    const struct {
        const char* name;
        std::function<void(test::LptRig&)> setUp;
    } cases[] = {
        {"pager taken off half-way",
         [](test::LptRig& r) {
             r.view.onPosition = [&r](int p) {
                 // At 415, the last byte of page 25, the model stops acknowledging, so the next
                 // page's opening is refused.
                 if (p == 415) r.eeprom.faults.neverAck = true;
             };
         }},
        {"no board on the port", [](test::LptRig& r) { r.eeprom.faults.absent = true; }},
        // The rest reads as zeros, each page's opening looking acknowledged.
        {"board taken off half-way",
         [](test::LptRig& r) {
             r.view.onPosition = [&r](int p) {
                 // The read must still fail, even though every later opening looks acknowledged.
                 if (p == 415) r.eeprom.faults.absent = true;
             };
         }},
        {"port that cannot be opened",
         [](test::LptRig& r) { r.port.addUnopenable(r.bus.LptDevice, "busy"); }},
        {"port that fails in the last page",
         [](test::LptRig& r) {
             r.view.onPosition = [&r](int p) {
                 // 895 is the bar's last position in a whole-table read, so the port fails within
                 // the final page, 896 to 911.
                 if (p == 895) r.port.failAfterAccesses = 100;
             };
         }},
    };
    // pattern(77) differs from the EEPROM's pattern(5), so any byte copied in would show.
    const PagerTable before = pattern(77);
    for (const auto& c : cases) {
        test::LptRig r;
        std::copy_n(pattern(5).bytes().begin(), kTableSize, r.eeprom.memory().begin());
        c.setUp(r);
        PagerTable table = before;
        int reloads = 0;
        r.lpt.lpt_readall(0, TableBound, table, [&] { ++reloads; });
        EXPECT_TRUE(r.transferFailed) << c.name;
        EXPECT_EQ(r.boxes.texts(), Messages{"Read error!"}) << c.name;
        EXPECT_EQ(table, before) << c.name;
        // The reload callback must not run when the read fails.
        EXPECT_EQ(reloads, 0) << c.name;
        expectBusLeftFree(r, c.name);
        EXPECT_FALSE(r.port.isOpen()) << c.name;
    }
}

TEST_F(LptTransferTest, WholeTableVerifyAddressesOnceAndReadsAcrossTheBlocks) {
    const PagerTable table = pattern(4);
    loadEeprom(table);
    eeprom.clearEvents();
    transferFailed = true;
    // One opening at address 0, then a read straight through every block with no new addressing.
    lpt.lpt_verify(table, 0, TableBound);

    EXPECT_FALSE(transferFailed);
    EXPECT_EQ(boxes.texts(), Messages{"Verify Success!"});
    Events want = {{Kind::Stop}};
    appendOpening(want, 0, false);
    for (int a = 0; a <= TableBound; ++a) {
        // Only the final byte goes without acknowledge, which ends the read.
        want.push_back({Kind::ByteOut, table[static_cast<std::size_t>(a)], a != TableBound});
    }
    want.push_back({Kind::Stop});
    EXPECT_EQ(eeprom.events(), want);
    EXPECT_EQ(view.maxima, std::vector<int>{895});
    EXPECT_EQ(view.positions, barPositions(0));
    EXPECT_EQ(view.colour, BarColour::fixed(kPurple));
    EXPECT_EQ(view.text, "Verifying Now.....");
    expectPortReleased();
}

TEST_F(LptTransferTest, VerifyDifferenceEndsTheReadWithOneByteWithoutAcknowledgeAndStop) {
    const PagerTable table = pattern(4);
    const struct {
        int at;
        int bytesRead;
    } cases[] = {{100, 102}, {0, 2}, {TableBound, TableBound + 1}};
    for (const auto& c : cases) {
        test::LptRig r;
        std::copy_n(table.bytes().begin(), kTableSize, r.eeprom.memory().begin());
        r.eeprom.faults.flipReadBitAt = c.at;
        // Any flipped bit makes the byte read back differently from the table.
        r.eeprom.faults.flipBit = 2;
        r.lpt.lpt_verify(table, 0, TableBound);

        EXPECT_TRUE(r.transferFailed) << c.at;
        EXPECT_EQ(r.boxes.texts(), Messages{"Verify Error!"}) << c.at;
        std::vector<bool> acks;
        for (const auto& e : r.eeprom.events()) {
            if (e.kind == Kind::ByteOut) acks.push_back(e.ack);
        }
        ASSERT_EQ(acks.size(), static_cast<std::size_t>(c.bytesRead)) << c.at;
        EXPECT_FALSE(acks.back()) << c.at;
        EXPECT_EQ(std::count(acks.begin(), acks.end(), false), 1) << c.at;
        EXPECT_EQ(r.eeprom.events().back().kind, Kind::Stop) << c.at;
    }
}

TEST_F(LptTransferTest, VerifyThatCannotReadSaysReadError) {
    const std::function<void(test::LptRig&)> setUps[] = {
        [](test::LptRig& r) { r.eeprom.faults.neverAck = true; },
        [](test::LptRig& r) { r.eeprom.faults.absent = true; },
        [](test::LptRig& r) { r.bus.LptDevice = "/dev/parport7"; },
        [](test::LptRig& r) { r.port.failAfterAccesses = 5000; },
        [](test::LptRig& r) {
            r.view.onPosition = [&r](int p) {
                if (p == 400) r.eeprom.faults.absent = true;
            };
        },
    };
    // Like an unwritten pager, so that a port reading all ones would look like a match.
    PagerTable table;
    // A model that is gone or never acknowledges must not pass for a match.
    table.bytes().fill(0xFF);
    for (std::size_t k = 0; k < std::size(setUps); ++k) {
        test::LptRig r;
        setUps[k](r);
        r.lpt.lpt_verify(table, 0, TableBound);
        EXPECT_TRUE(r.transferFailed) << k;
        // A failure to read is reported with the read message, never as a difference.
        EXPECT_EQ(r.boxes.texts(), Messages{"Read error!"}) << k;
        expectBusLeftFree(r, std::to_string(k).c_str());
    }
}

TEST_F(LptTransferTest, RangesOutsideTheTableFailWithTheOperationsMessage) {
    const PagerTable table = pattern(1);
    // A start below 0, an end past the table, and a first address above the last.
    const struct { int first, last; } ranges[] = {{-1, 10}, {0, TableBound + 1}, {20, 19}};
    for (const auto& rg : ranges) {
        test::LptRig r;
        PagerTable t = table;
        r.lpt.lpt_writeall(table, rg.first, rg.last);
        r.lpt.lpt_readall(rg.first, rg.last, t, {});
        r.lpt.lpt_verify(table, rg.first, rg.last);
        // Verify reports a bad range with the read message.
        EXPECT_EQ(r.boxes.texts(), (Messages{"Write error!", "Read error!", "Read error!"}));
        // The model logged no event, so nothing reached the bus for any bad range.
        EXPECT_TRUE(r.eeprom.events().empty());
        EXPECT_EQ(t, table);
    }
}

}  // namespace
}  // namespace tevra
