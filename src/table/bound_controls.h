#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tevra {

enum class BoundKind { CheckBox, ComboBox };

// One window control bound to a bit field of the table by its tag.
struct BoundControl {
    std::string_view array;  // control array name, or the control's name when index < 0
    int index = -1;
    BoundKind kind = BoundKind::CheckBox;
    std::string caption;                  // check boxes
    std::vector<std::string_view> items;  // combo boxes
    std::string tag;                      // "&Haddr,bit,length,kind"

    std::string name() const;  // "chkCtl(10)", "cbologo"
};

// The 68 bound controls of the main window, in layout order: capcode rows first
// (En, Pri, Type of each slot), then the option boxes and lists.
const std::vector<BoundControl>& boundControls();

// The list items of the capcode Type selectors.
inline constexpr std::string_view kTypePersonal = "Personal";
inline constexpr std::string_view kTypeMailDrop = "Mail drop";

}  // namespace tevra
