// Write Mode keeps every editing control locked, whatever else runs while it is selected.
#include <QRadioButton>

#include <functional>

#include "table/factory.h"
#include "ui/form1_fixture.h"

namespace tevra::test {
namespace {

// Picks out the controls the Write Mode rule covers by the first three characters of their array
// name; an array name shorter than three characters matches none of the prefixes.
bool isModeRuleControl(const ControlSpec& s) {
    const QString prefix = s.array.left(3);
    return prefix == "opt" || prefix == "txt" || prefix == "cbo" || prefix == "chk" ||
           prefix == "Tex";
}

// A named action run on the form while Write Mode is selected; the name becomes the test's
// parameter name through PrintTo and the instantiation's lambda.
struct Step {
    const char* name;
    std::function<void(Form1&)> run;
};

void PrintTo(const Step& s, std::ostream* os) {
    *os << s.name;
}

// Every pair Short, so that the list layout makes "Manual Write Enable" available.
const Step kSteps[] = {
    {"ReadReload",
     [](Form1& f) {
         f.table() = factoryImage();
         f.reloadWindow();
     }},
    {"BatchIncrease", [](Form1& f) { ASSERT_FALSE(f.increaseFirstCapcode()); }},
    {"Resize", [](Form1& f) { f.resize(f.width() * 3 / 2, f.height() * 3 / 2); }},
    {"FrameMask", [](Form1& f) { f.set_frame(); }},
};

class WriteModeLock : public Form1Fixture, public ::testing::WithParamInterface<Step> {};

// Write Mode is selected before the step so that the step runs against the locked window; events
// are flushed before checking so that deferred layout and enabling have already taken place.
TEST_P(WriteModeLock, EditingControlsStayLocked) {
    form->selectWriteMode();
    GetParam().run(*form);
    QApplication::processEvents();
    QStringList enabled;
    for (const ControlSpec& s : form->controlSpecs()) {
        if (isModeRuleControl(s) && form->control(s.name())->isEnabled()) enabled << s.name();
    }
    EXPECT_TRUE(enabled.isEmpty()) << enabled.join(' ').toStdString();
    EXPECT_TRUE(form->control("Slider1")->isHidden());

    // Going back to Modify Mode must enable the address entry and a check box again, so the lock
    // is tied to the mode and is not a permanent disabling.
    form->selectModifyMode();
    EXPECT_TRUE(form->txtAddr(0)->isEnabled());
    EXPECT_TRUE(form->chkCtl(9)->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Steps, WriteModeLock, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tevra::test
