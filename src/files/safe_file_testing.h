#pragma once

// Seams of replaceFile for tests only: guessable temporary names, the fallback for file
// systems without unnamed temporary files, and a pause before the new file takes its place.

#include <functional>
#include <string>

namespace tevra::testing {

struct SaveHooks {
    std::function<std::string()> tempName;  // whole names in the target's folder, tried in turn
    bool namedTempOnly = false;             // as on a file system without O_TMPFILE
    std::function<void()> beforeRename;
};

// Null restores the normal behaviour. Not thread-safe: set it while nothing saves.
void setSaveHooks(const SaveHooks* hooks);

}  // namespace tevra::testing
