#pragma once

// A path of this build tree, given relative to it (TEVRA_CLI_PATH is "bin/tevra-cli"), made whole:
// the tree is the folder above the running program's bin/. The build compiles in no absolute path
// of the checkout, so that a clone in another folder hits the compiler cache.

#include <QString>

#include <filesystem>
#include <string>

namespace tevra::testing {

inline std::filesystem::path treeRoot() {
    static const std::filesystem::path root =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    return root;
}

inline std::string treePath(const char* relative) {
    return (treeRoot() / relative).lexically_normal().string();
}

inline QString treeFile(const char* relative) {
    return QString::fromStdString(treePath(relative));
}

}  // namespace tevra::testing
