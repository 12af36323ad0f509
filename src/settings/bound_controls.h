#pragma once

// The window controls that show a bit field of the table through their field tag: the
// generic load and change handlers of the window walk this list, and tevra-cli dump names
// the fields after it. Captions and list items are the window's texts.

#include <string>
#include <string_view>
#include <vector>

#include "table/table_map.h"

namespace tevra {

enum class BoundKind { CheckBox, ComboBox };

// One window control bound to a bit field of the table by its tag.
struct BoundControl {
    std::string_view array;  // control array name, or the control's name when index < 0
    int index = -1;
    BoundKind kind = BoundKind::CheckBox;
    std::string caption;                  // check boxes
    std::vector<std::string_view> items;  // combo boxes
    BitField field;
    std::string tag;  // "&Haddr,bit,length,kind"
    // A readable name of the setting for tools: "slot.03.enabled", "read_time_out".
    std::string key;

    std::string name() const;  // "chkCtl(10)", "cbologo"
};

// The 68 bound controls of the main window, in layout order: capcode rows first
// (En, Pri, Type of each slot), then the option boxes and lists.
const std::vector<BoundControl>& boundControls();

// The list items of the capcode Type selectors.
inline constexpr std::string_view kTypePersonal = "Personal";
inline constexpr std::string_view kTypeMailDrop = "Mail drop";

// The list items of the logo font list, by the field values 0 and 2.
inline constexpr std::string_view kLogoFontLarge = "Large Font";
inline constexpr std::string_view kLogoFontSmall = "Small Font";

}  // namespace tevra
