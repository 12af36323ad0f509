/*
 * Checks the table helpers behind the personal alert, lockout, contrast and password settings,
 * each on a fresh factory image with chosen bytes poked in. Reads are tested by storing a raw byte
 * and asking for the index or text it shows. Writes are tested by calling the setter and checking
 * the same byte, and choices outside the list must leave it untouched. The password tests also
 * drive passwordKeyReleased with typed text, checking the EntryOutcome flags and that no byte
 * outside 876 to 879 moves.
 */
#include <gtest/gtest.h>

#include "settings/alerts.h"
#include "settings/entry_outcome.h"
#include "settings/frequency.h"
#include "table/factory.h"

namespace tevra {
namespace {

TEST(Alerts, PersonalAlertCodes) {
    const struct {
        std::uint8_t code;
        std::optional<int> index;
    } cases[] = {{0, 0}, {2, 1}, {8, 2}, {16, 3}, {32, 4}, {5, std::nullopt}, {255, std::nullopt}};
    for (const auto& c : cases) {
        PagerTable t = factoryImage();
        t[899] = c.code;
        EXPECT_EQ(personalAlertIndex(t), c.index) << int(c.code);
        if (c.index) {
            // 99 is not one of the codes, so the check that follows proves setPersonalAlert wrote
            // the byte.
            t[899] = 99;
            setPersonalAlert(t, *c.index);
            EXPECT_EQ(t[899], c.code);
        }
    }
    PagerTable t = factoryImage();
    t[899] = 5;
    // -1 and 5 fall outside the five items, and both leave the stored 5 as it was.
    for (int noItem : {-1, 5}) setPersonalAlert(t, noItem);
    EXPECT_EQ(t[899], 5);
}

TEST(Alerts, LockoutKeepsItsPeriodWhenSwitchedOff) {
    PagerTable t = factoryImage();
    t[60] = 0x40;  // reminder "2 minutes", lockout off
    EXPECT_EQ(lockoutIndex(t), 0);
    setLockout(t, 3);  // "120 seconds"
    EXPECT_EQ(t[60], 0x4A);
    EXPECT_EQ(lockoutIndex(t), 3);
    // Traced from the expected bytes: index 3 gives 0x4A and disabling gives 0x42. Switching off
    // clears only 0x08, and the period in the low bits stays; 0x40 is never touched.
    setLockout(t, 0);  // "disable"
    EXPECT_EQ(t[60], 0x42);
    EXPECT_EQ(lockoutIndex(t), 0);
    setLockout(t, 1);  // "30 seconds"
    EXPECT_EQ(t[60], 0x48);
    setLockout(t, 4);
    EXPECT_EQ(t[60], 0x4B);
    // 5 and -1 are not in the list, so the byte stays 0x4B.
    setLockout(t, 5);
    setLockout(t, -1);
    EXPECT_EQ(t[60], 0x4B);
}

TEST(Alerts, ContrastLoadAndGreys) {
    const struct {
        std::uint8_t stored;
        int toLoad;
    } cases[] = {{0, 0}, {1, 1}, {8, 8}, {9, 4}, {200, 4}};
    for (const auto& c : cases) {
        PagerTable t = factoryImage();
        t[873] = c.stored;
        EXPECT_EQ(contrastToLoad(t), c.toLoad) << int(c.stored);
    }
    EXPECT_EQ(contrastGrey(1), 70);
    EXPECT_EQ(contrastGrey(8), 0);
    EXPECT_EQ(loadedContrastGrey(4), 20);
    PagerTable t = factoryImage();
    // setContrast stores the step itself, with no offset.
    setContrast(t, 6);
    EXPECT_EQ(t[873], 6);
}

TEST(Alerts, PasswordShownFirstDigitFirst) {
    const struct {
        // Bytes 876 to 879 hold the digits last digit first, so {4, 3, 2, 1} reads "1234".
        std::array<std::uint8_t, 4> bytes876to879;
        const char* shown;
    } cases[] = {
        {{4, 3, 2, 1}, "1234"},
        {{7, 0, 0, 0}, "0007"},
        {{0, 12, 0, 9}, "90120"},  // a byte above 9 shows two characters
    };
    for (const auto& c : cases) {
        PagerTable t = factoryImage();
        for (int i = 0; i < 4; ++i) t[static_cast<std::size_t>(876 + i)] = c.bytes876to879[i];
        EXPECT_EQ(passwordText(t), c.shown);
    }
}

TEST(Alerts, PasswordFollowsEveryKeyAndRefusesWhatIsNoPlainNumber) {
    const std::string numeric(kDecimalNumericMessage);
    const std::string range = "Please insert a number between 0000 to 9999";
    const struct {
        const char* text;
        const char* message;  // nullptr: stored
        const char* shown;    // read_pass afterwards; the factory 1234 when refused
    } cases[] = {
        {"", nullptr, "1234"},  // an empty box does nothing
        {"7", nullptr, "0007"},
        {"25", nullptr, "0025"},
        {"258", nullptr, "0258"},
        {"2580", nullptr, "2580"},
        {"0000", nullptr, "0000"},
        {" 12", nullptr, "0012"},  // blanks around the digits do not count
        {"9 ", nullptr, "0009"},
        {"-", "numeric", "1234"},  // a lone sign is no number
        {" ", "numeric", "1234"},
        {"12a", "numeric", "1234"},
        {"1.5", "numeric", "1234"},  // numbers that are no plain digits
        {"+3", "numeric", "1234"},
        {"1e3", "numeric", "1234"},
        {"-0", "numeric", "1234"},
        {"-5", "range", "1234"},  // pasted: a number below 0
        {"12345", "range", "1234"},
        {" 123 ", "range", "1234"},
        {"9e99", "range", "1234"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PagerTable t = factoryImage();
        // The whole box text is checked on every key release. Text that is not plain digits, such
        // as "12a" or "+3", gets the numeric message. "-5", "12345", " 123 " and "9e99" get the
        // range message instead.
        const EntryOutcome out = passwordKeyReleased(t, c.text);
        // An accepted entry must not pull the focus back. A refused one asks for a warning, a
        // reload and a refocus, but does not set the validation-failed state, and the table stays
        // the factory one.
        if (!c.message) {
            EXPECT_TRUE(out.accepted());
            EXPECT_FALSE(out.refocus);
        } else {
            EXPECT_EQ(out.messages, std::vector<std::string>{
                                        c.message == std::string("range") ? range : numeric});
            EXPECT_TRUE(out.warning);
            EXPECT_TRUE(out.reload);
            EXPECT_TRUE(out.refocus);
            EXPECT_FALSE(out.setValidationFailed);
            EXPECT_EQ(t, factoryImage());
        }
        EXPECT_EQ(passwordText(t), c.shown);
        const PagerTable factory = factoryImage();
        // Byte by byte over the 912 checked, only the four password bytes may differ from the
        // factory image.
        for (std::size_t i = 0; i < 912; ++i) {
            if (i < 876 || i > 879) {
                ASSERT_EQ(t[i], factory[i]) << "byte " << i;
            }
        }
    }
}

}  // namespace
}  // namespace tevra
