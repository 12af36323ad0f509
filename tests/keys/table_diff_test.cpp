// The one difference reporter of diff, history show and verify.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "keys/setting_keys.h"
#include "keys/table_diff.h"
#include "table/factory.h"
#include "table/table_map.h"

namespace tevra::test {
namespace {

// The factory table with each KEY=VALUE entered as tevra-cli edit enters it.
PagerTable edited(std::initializer_list<std::pair<const char*, const char*>> settings) {
    // Starting from the factory image gives every case the same baseline. A key that is unknown or
    // refused fails the test, but the loop goes on and applies the other settings.
    PagerTable t = factoryImage();
    keys::EditSession session(t);
    for (const auto& [key, value] : settings) {
        const keys::SettingKey* k = keys::settingKeys().find(key);
        EXPECT_NE(k, nullptr) << key;
        if (k) {
            // apply returns an empty result when it takes the value. A non-empty result is
            // reported together with the KEY=VALUE that caused it.
            EXPECT_TRUE(k->apply(session, value).empty()) << key << "=" << value;
        }
    }
    return t;
}

// tableDifferences lists what changed from a to b, and writeDifferences prints that list. The
// password stays masked unless showPassword is set.
std::string report(const PagerTable& a, const PagerTable& b, bool showPassword = false) {
    std::ostringstream out;
    keys::writeDifferences(out, keys::tableDifferences(a, b), showPassword);
    return out.str();
}

TEST(TableDiff, NamesEachChangedFieldAsDumpDoes) {
    struct Case {
        const char* name;
        PagerTable after;
        const char* lines;
    };
    // Each expected text is the whole report, one line per change. For equal tables nothing at all
    // is written, not even an empty line.
    const Case cases[] = {
        {"equal", factoryImage(), ""},
        {"capcode", edited({{"slot.00.capcode", "1234568"}}),
         "slot.00.capcode: 1234567 -> 1234568\n"},
        // The window's pair rule moves the entry into the long range and hides slot 3; the
        // bit beside it that no setting shows is a row of bytes.
        {"pair type", edited({{"slot.02.pair", "Long"}}),
         "config.048: 1F 11 FF FF FF FF DE FF FE 60 42 AE 40 2A F2 00 -> "
         "1F 11 FF FF FF FF DE FF FE 60 42 AE 40 3A F2 00\n"
         "slot.02.pair: Short -> Long\n"
         "slot.02.capcode: 1234567 -> 0002101249\n"
         "slot.03.capcode: 1234567 -> -\n"
         "slot.03.enabled: off -> -\n"
         "slot.03.priority: off -> -\n"
         "slot.03.type: Mail drop -> -\n"
         "slot.03.mail_alert: (Beep) -> -\n"
         "manual_write: on -> off\n"},
        {"frequency", edited({{"frequency", "9300125"}}), "frequency: 9310125 -> 9300125\n"},
        {"prompt row", edited({{"prompt.02", "   HELLO"}}),
         "prompt.02: \"    UP OR ESCAPE\" -> \"   HELLO\"\n"
         "prompt.02.align: center -> -\n"},
        {"list key", edited({{"read_time_out", "20 sec"}}), "read_time_out: 8 sec -> 20 sec\n"},
        {"password hidden", edited({{"password", "9876"}}), "password: changed\n"},
    };
    // Every case is compared against a fresh factory image, so only the edits named in the case
    // can differ.
    for (const Case& c : cases) {
        EXPECT_EQ(report(factoryImage(), c.after), c.lines) << c.name;
    }
}

// With showPassword set, the line carries both the old and the new digits, where the default
// prints only "changed".
TEST(TableDiff, ShowPasswordShowsBothPasswords) {
    EXPECT_EQ(report(factoryImage(), edited({{"password", "9876"}}), true),
              "password: 1234 -> 9876\n");
}

TEST(TableDiff, BytesNoSettingShowsAreComparedAsRowsWithThePasswordHidden) {
    // Walks from kTailBlockStart up to TableBound and keeps the first address the table map calls
    // "unnamed byte". The loop ends as soon as one is found.
    int unnamed = -1;
    for (int a = kTailBlockStart; a <= TableBound && unnamed < 0; ++a) {
        if (tableFieldName(a) == "unnamed byte") unnamed = a;
    }
    ASSERT_GE(unnamed, 0);
    PagerTable after = factoryImage();
    // 0x5A is nonzero, so the XOR changes the byte whatever its factory value.
    after[static_cast<std::size_t>(unnamed)] ^= 0x5A;
    const auto changes = keys::tableDifferences(factoryImage(), after);
    ASSERT_EQ(changes.size(), 1u);
    // Rounds the address down to the start of its 16-byte row, counted from kTailBlockStart. For
    // example, an offset of 37 gives 37 / 16 * 16 = 32.
    const int row = kTailBlockStart + (unnamed - kTailBlockStart) / 16 * 16;
    EXPECT_EQ(changes[0].key, "tail." + std::to_string(row));
    // The row that holds the password shows its digits as ** in any report.
    EXPECT_EQ(
        keys::reportValue("tail.868", "14 16 1C 22 26 04 A3 20 04 03 02 01 00 00 08 00", false),
        "14 16 1C 22 26 04 A3 20 ** ** ** ** 00 00 08 00");
    // The password key prints the word "hidden" unless the caller asks for it.
    EXPECT_EQ(keys::reportValue("password", "1234", false), "hidden");
    EXPECT_EQ(keys::reportValue("password", "1234", true), "1234");
}

// verify's byte account: the first differing byte by its field, how many differ; the password's
// bytes never in hex, whichever of them differs first.
TEST(TableDiff, FirstDifferenceNamesTheByteAndHidesThePassword) {
    // Flips the lowest bit of each listed address, so every listed byte is sure to differ from the
    // file.
    auto differing = [](std::initializer_list<int> addresses) {
        PagerTable t = factoryImage();
        for (const int a : addresses) t[static_cast<std::size_t>(a)] ^= 0x01;
        return t;
    };
    const PagerTable file = factoryImage();
    // Two upper-case hex digits, the form the report uses for the pager and file values.
    auto hex = [&](const PagerTable& t, int a) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02X", t[static_cast<std::size_t>(a)]);
        return std::string(buf);
    };
    const PagerTable prompt = differing({300});
    // Bytes 879 and TableBound differ as well. Byte 300 has the lowest address, so the report
    // names it and the other two show only in the count.
    const PagerTable password = differing({879, 300, TableBound});
    const struct {
        const char* what;
        PagerTable pager;
        std::string report;
    } cases[] = {
        {"none", file, ""},
        {"one prompt byte", prompt,
         "first difference at byte 300 (prompt row 2, character 3): pager " + hex(prompt, 300) +
             ", file " + hex(file, 300) + "\n1 byte differs\n"},
        {"password digit first", differing({876, 877}),
         "first difference at byte 876 (password, digit 4): differs (the password is not "
         "shown)\n2 bytes differ\n"},
        {"password after another byte", password,
         "first difference at byte 300 (prompt row 2, character 3): pager " + hex(password, 300) +
             ", file " + hex(file, 300) + "\n3 bytes differ\n"},
    };
    // The pager table goes first and the file second, matching the "pager ..., file ..." order of
    // the report line.
    for (const auto& c : cases) {
        EXPECT_EQ(keys::firstDifferenceReport(c.pager, file), c.report) << c.what;
    }
}

TEST(TableDiff, ListingHidesThePasswordUnlessAsked) {
    // Password 9876 is entered through edit. The hidden listing must then show neither the digits
    // as text nor their bytes in either order.
    PagerTable t = edited({{"password", "9876"}});
    std::ostringstream hidden;
    keys::writeTableListing(hidden, t, false);
    // The newlines on both sides tie the match to a line of its own.
    EXPECT_NE(hidden.str().find("\npassword: hidden\n"), std::string::npos);
    EXPECT_EQ(hidden.str().find("9876"), std::string::npos);
    EXPECT_EQ(hidden.str().find("06 07 08 09"), std::string::npos);
    EXPECT_EQ(hidden.str().find("09 08 07 06"), std::string::npos);
    std::ostringstream shown;
    keys::writeTableListing(shown, t, true);
    EXPECT_NE(shown.str().find("\npassword: 9876\n"), std::string::npos);
}

}  // namespace
}  // namespace tevra::test
