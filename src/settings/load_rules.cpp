/*
 * Reloads the capcode rows through the editor, then stores the contrast clamped into the slider's
 * range.
 */
#include "settings/load_rules.h"

#include <algorithm>

#include "settings/alerts.h"
#include "settings/capcode_editor.h"

namespace tevra {

void applyLoadRules(PagerTable& table, CapcodeEditor& capcodes) {
    capcodes.reloadCapcodeRows();
    setContrast(table, std::clamp(contrastToLoad(table), kContrastMin, kContrastMax));
}

}  // namespace tevra
