/*
 * Checks the setting keys that edit applies and dump shows against the pager window's rules, using
 * applyKey and shownValue over sample tables and tables of assignments. Every bound control and
 * alias must resolve to a registry entry, and a shown value entered again must change nothing.
 * Refusals must carry the window's messages and leave the table untouched, and option keys must
 * touch only their own bit field. dumpTable must print each key once in registry order and leave
 * out what a cut-short file cannot hold.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "keys/key_cases.h"
#include "keys/setting_keys.h"
#include "keys/table_dump.h"
#include "settings/bound_controls.h"
#include "settings/capcode_list.h"
#include "settings/frequency.h"
#include "table/factory.h"
#include "table/table_map.h"

namespace tevra::keys {
namespace {

// Tables that between them use every kind of row and option state.
std::vector<PagerTable> sampleTables() {
    // The samples are the factory image, one edited with a long pair, mail alert, Direct paging
    // display and a new band and frequency, and an image of all 0xFF bytes. The erased one must
    // stay last, because the idempotence test identifies it by position.
    std::vector<PagerTable> v{factoryImage()};
    PagerTable a = factoryImage();
    {
        EditSession s(a);
        for (const char* e : {"pair.1=long", "capcode.2=123456789", "mail_alert=on",
                              "slot.05.mail_alert=16 sec", "paging_display=Direct",
                              "direct_show_lamp=on", "band=130-180MHz", "frequency=1520125"}) {
            // Each edit must be accepted; a message here means the sample is not the table the
            // later tests rely on.
            EXPECT_TRUE(applyKey(s, e).empty()) << e;
        }
    }
    v.push_back(a);
    PagerTable erased;
    erased.bytes().fill(0xFF);
    v.push_back(erased);
    return v;
}

// Aliases must return the very same registry entry. pair.N names the selector on slot 2N, so
// pair.7 is slot.14.pair, and capcode.N names slot N's capcode.
TEST(SettingKeys, EveryBoundControlIsAKeyAndAliasesNameTheSameKey) {
    for (const BoundControl& c : boundControls()) {
        const SettingKey* k = settingKeys().find(c.key);
        ASSERT_NE(k, nullptr) << c.key;
        EXPECT_TRUE(k->apply) << c.key;
        EXPECT_EQ(k->name, c.key);
    }
    const struct {
        const char* alias;
        const char* name;
    } aliases[] = {{"capcode.0", "slot.00.capcode"},
                   {"capcode.15", "slot.15.capcode"},
                   {"pair.0", "slot.00.pair"},
                   {"pair.7", "slot.14.pair"}};
    for (const auto& a : aliases) {
        ASSERT_NE(settingKeys().find(a.alias), nullptr) << a.alias;
        EXPECT_EQ(settingKeys().find(a.alias), settingKeys().find(a.name)) << a.alias;
    }
    // These are not keys: a pair selector on an odd slot, slot or capcode indices past 15, a mail
    // alert on slot 0, a window field name, a key in capitals, and the empty name.
    for (const char* none : {"slot.01.pair", "capcode.16", "slot.16.enabled", "slot.00.mail_alert",
                             "field.chkCtl(10)", "Band", ""}) {
        EXPECT_EQ(settingKeys().find(none), nullptr) << none;
    }
}

// What a key shows is a value it takes back: entering it again changes nothing. The window
// refuses it only for a control it does not offer, or for a value of an erased pager.
TEST(SettingKeys, EnteringTheShownValueAgainChangesNothing) {
    const auto samples = sampleTables();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The erased sample is recognized by being the last one sampleTables returns.
        const bool erased = i == samples.size() - 1;
        for (const SettingKey& k : settingKeys().all()) {
            if (!k.apply) continue;
            SCOPED_TRACE(k.name + " of sample " + std::to_string(i));
            PagerTable t = samples[i];
            EditSession s(t);
            const PagerTable opened = t;  // as the window holds it after its load rules
            const std::string shown = k.show(s);
            const KeyMessages m = k.apply(s, shown);
            if (m.empty()) {
                EXPECT_EQ(t, opened);
                continue;
            }
            // A refused capcode still has the frame mask computed, which a window has done on
            // loading; only an erased pager's mask differs from that.
            if (erased) continue;
            EXPECT_EQ(t, opened);
            // Any other refusal fails the test: it must be the window not offering the control,
            // and even then the shown value must be '-' or the key manual_write.
            const bool notOffered = m[0].find("the window does not offer") == 0;
            EXPECT_TRUE(notOffered) << m[0] << " for '" << shown << "'";
            EXPECT_TRUE(shown == "-" || k.name == "manual_write") << m[0];
        }
    }
}

// Band names match without regard to case, and a new band moves the frequency. A frequency must
// lie in its band's range and pass the channel spacing check, so 1520025 is refused in 130-180MHz
// while 1520125 is taken. A value in parentheses sets an option the window hides, such as a mail
// alert length while mail_alert is off, and is shown back in parentheses.
TEST(SettingKeys, ValuesGoThroughTheWindowsRules) {
    const KeyCase cases[] = {
        {{"band=400-499mhz"}, "", "frequency", "4540000"},
        // A list takes its items' names, not their positions.
        {{"band=0"},
         "'0' is no item of band: 130-180MHz, 400-499MHz, 928-932MHz",
         "band",
         "928-932MHz"},
        {{"band=500MHz"},
         "'500MHz' is no item of band: 130-180MHz, 400-499MHz, 928-932MHz",
         "band",
         "928-932MHz"},
        {{"frequency=9295625"}, "", "frequency", "9295625"},
        {{"frequency=9320001"},
         "Frequency setting error(9280000 < = Frequency < =9320000 )",
         "frequency",
         "9310125"},
        {{"band=130-180MHz", "frequency=1520025"}, "Channel Spacing Error!", "pll_n", "B4A0"},
        {{"band=130-180MHz", "frequency=1520125"}, "", "base_frequency", "1370125"},
        {{"frequency=93x"}, "Please insert a decimal numeric!", "frequency", "9310125"},
        {{"frequency="},
         "frequency needs a value: the frequency in units of 100 Hz",
         "frequency",
         "9310125"},
        {{"mail_alert=on"}, "", "mail_alert", "on"},
        {{"slot.01.mail_alert=16 sec"},
         "the window does not offer slot.01.mail_alert: an alert length is offered only for a "
         "Mail drop slot with mail_alert on",
         "slot.01.mail_alert",
         "(Beep)"},
        // A hidden length the window reaches by showing the selector for a moment.
        {{"slot.01.mail_alert=(16 sec)"}, "", "slot.01.mail_alert", "(16 sec)"},
        {{"slot.01.mail_alert=(16 sec)"}, "", "mail_alert", "off"},
        {{"slot.01.mail_alert=(2 sec)"},
         "'(2 sec)' is no item of slot.01.mail_alert: Beep, 1 sec, 16 sec",
         "slot.01.mail_alert",
         "(Beep)"},
        {{"mail_alert=on", "slot.01.mail_alert=(1 sec)"}, "", "slot.01.mail_alert", "1 sec"},
        {{"mail_alert=on", "slot.01.mail_alert=16 SEC"}, "", "slot.01.mail_alert", "16 sec"},
        {{"mail_alert=on", "slot.01.mail_alert=2"},
         "'2' is no item of slot.01.mail_alert: Beep, 1 sec, 16 sec",
         "slot.01.mail_alert",
         "Beep"},
        {{"mail_alert=on", "slot.01.mail_alert=3"},
         "'3' is no item of slot.01.mail_alert: Beep, 1 sec, 16 sec",
         "slot.01.mail_alert",
         "Beep"},
        {{"mail_alert=on", "slot.01.type=Personal", "slot.01.mail_alert=Beep"},
         "the window does not offer slot.01.mail_alert: an alert length is offered only for a "
         "Mail drop slot with mail_alert on",
         "slot.01.type",
         "Personal"},
        {{"slot.00.type=Mail drop"},
         "the window does not offer slot.00.type: slot 0 is always Personal",
         "slot.00.type",
         "-"},
        {{"slot.03.enabled=on"}, "", "slot.03.enabled", "on"},
        {{"slot.03.enabled=yes"}, "'yes' is not on or off", "slot.03.enabled", "off"},
        {{"slot.03.priority=ON"}, "", "slot.03.priority", "on"},
        {{"pair.1=long", "slot.03.priority=on"},
         "the window does not offer slot.03.priority: slot 3 is the hidden second slot of Long "
         "pair 1",
         "slot.03.priority",
         "-"},
        {{"pair.1=long", "slot.02.priority=on"}, "", "slot.02.priority", "on"},
        {{"pair.0=medium"}, "'medium' is no pair type; use short or long", "slot.00.pair", "Short"},
        {{"slot.02.pair=LONG"}, "", "slot.03.capcode", "-"},
        {{"slot.02.pair=LONG"}, "", "slot.03.enabled", "-"},
        {{"capcode.3=abc"}, "Please insert a numeric!", "frame", "0100"},
        {{"slot.03.capcode=16"}, "", "slot.03.capcode", "0000016"},
        {{"read_time_out=30 sec"}, "", "read_time_out", "30 sec"},
        {{"read_time_out=40 sec"},
         "'40 sec' is no item of read_time_out: 8 sec, 14 sec, 20 sec, 30 sec",
         "read_time_out",
         "8 sec"},
        {{"music_type= taiwan music "}, "", "music_type", "Taiwan Music"},
        {{"music_type=World Wild Music"}, "", "music_type", "World Wild Music "},
        {{"logo_font=small font"}, "", "logo_font", "Small Font"},
        {{"direct_show_lamp=on"},
         "the window does not offer direct_show_lamp: it is shown only with paging_display "
         "Direct",
         "direct_show_lamp",
         "(off)"},
        {{"direct_show_lamp=(on)"}, "", "direct_show_lamp", "(on)"},
        {{"direct_show_lamp=(on)"}, "", "paging_display", "Page Count"},
        {{"paging_display=Direct", "direct_show_lamp=(on)"}, "", "direct_show_lamp", "on"},
        {{"paging_display=Direct", "direct_show_lamp=on"}, "", "direct_show_lamp", "on"},
        {{"pair.0=long", "manual_write=on"},
         "the window does not offer manual_write: it is available only with all capcode pairs "
         "Short or all Long",
         "manual_write",
         "off"},
        {{"manual_write=off"}, "", "manual_write", "off"},
        {{"frequency_modification=off"}, "", "frequency_modification", "off"},
    };
    // A long pair hides its second slot: after pair.1=long, slot 3's priority is not offered, and
    // slot.02.pair=LONG makes slot 3's capcode and enabled show '-'. music_type trims blanks,
    // matches without regard to case and shows the list's own spelling, trailing blank included.
    checkKeyCases(cases);
}

// The whole table is compared with the factory image carrying only that field's value, so a write
// anywhere else fails the case.
TEST(SettingKeys, OptionKeysWriteTheirTaggedField) {
    const struct {
        const char* assignment;
        BitField field;
        int value;
    } cases[] = {
        {"frequency_modification=off", kFrequencyModificationOff, 1},
        {"password_required=off", kPasswordRequired, 0},
        {"alert_and_vibrate=on", kAlertVibrateOff, 0},
        {"read_time_out=20 sec", kReadTimeOut, 2},
        {"reminder_duration=60 minutes", kReminderDuration, 3},
        {"date_display=dd-mm-yy", kDateDisplay, 0},
        {"numeric_display=OEC(china)", kNumericDisplay, 1},
        {"logo_font=Small Font", kLogoFont, 2},
        {"mail_alert=on", kMailAlertOn, 1},
    };
    for (const auto& c : cases) {
        PagerTable t = factoryImage();
        EditSession s(t);
        ASSERT_EQ(applyKey(s, c.assignment), KeyMessages{}) << c.assignment;
        EXPECT_EQ(c.field.get(t), c.value) << c.assignment;
        PagerTable want = factoryImage();
        c.field.set(want, static_cast<std::uint8_t>(c.value));
        EXPECT_EQ(t, want) << c.assignment << ": nothing else changes";
    }
}

// Out-of-range slot and pair indices get messages naming the valid range, and an odd slot's pair
// points to the pair's first slot. A negative or overlong index, or an unknown prefix, falls back
// to the generic message.
TEST(SettingKeys, UnknownKeyMessages) {
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"capcode.16", "no slot 16; slots are 0 to 15"},
        {"slot.99.enabled", "no slot 99; slots are 0 to 15"},
        {"pair.8", "no pair 8; pairs are 0 to 7"},
        {"slot.03.pair", "slot 3 has no pair selector; pair 1 is set on its first slot"},
        {"capcode.-1", "unknown key 'capcode.-1' (tevra-cli edit --help lists the keys)"},
        {"colour.0", "unknown key 'colour.0' (tevra-cli edit --help lists the keys)"},
        {"slot.1234567890.type",
         "unknown key 'slot.1234567890.type' (tevra-cli edit --help "
         "lists the keys)"},
    };
    for (const auto& c : cases) EXPECT_EQ(unknownKeyMessage(c.name), c.message);
}

TEST(SettingKeys, DumpPrintsEveryKeyOnceAndLeavesOutWhatAShortFileLacks) {
    // Each dump line must be 'key: value' with a known key, and the n-th line must be the n-th
    // registry entry.
    std::ostringstream full;
    dumpTable(full, factoryImage());
    std::istringstream lines(full.str());
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
        const auto colon = line.find(": ");
        ASSERT_NE(colon, std::string::npos) << line;
        const SettingKey* k = settingKeys().find(line.substr(0, colon));
        ASSERT_NE(k, nullptr) << line;
        EXPECT_EQ(&settingKeys().all()[count], k) << "in registry order";
        ++count;
    }
    // With the counts equal as well, every key appears exactly once.
    EXPECT_EQ(count, settingKeys().all().size());

    std::ostringstream cut;
    // The table is cut to 242 bytes. config.240 shows its two present bytes and '--' for the two
    // past the end. band and slot.15.type still print, while frequency, base_frequency and
    // slot.01.mail_alert are left out.
    dumpTable(cut, factoryImage(), 242);
    const std::string out = cut.str();
    EXPECT_NE(out.find("config.240: 00 8D -- --"), std::string::npos);
    EXPECT_NE(out.find("band: 928-932MHz\n"), std::string::npos);
    EXPECT_NE(out.find("slot.15.type: "), std::string::npos);
    EXPECT_EQ(out.find("frequency:"), std::string::npos);
    EXPECT_EQ(out.find("base_frequency:"), std::string::npos);
    EXPECT_EQ(out.find("slot.01.mail_alert:"), std::string::npos);
}

}  // namespace
}  // namespace tevra::keys
