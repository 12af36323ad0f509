// A table file of any length and content, loaded and shown as dump shows it (every capcode,
// frequency, prompt, alert and the password the window would show).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files/table_file.h"
#include "fuzz_harness.h"
#include "keys/table_dump.h"

namespace tevra::fuzz {

int tableFile(const std::uint8_t* data, std::size_t size) {
    // One scratch file per process, rewritten for every input.
    static const ScratchPath scratch = [] {
        std::string name = (std::filesystem::temp_directory_path() / "tevra-fuzz-XXXXXX").string();
        const int fd = mkstemp(name.data());
        require(fd >= 0, "a scratch file");
        ::close(fd);
        return ScratchPath(name);
    }();
    const std::filesystem::path& path = scratch.path;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        require(static_cast<bool>(out), "the scratch file takes the input");
    }
    PagerTable table;
    table.bytes().fill(0xA5);
    const TableFileRead r = readTableFile(path, table);
    require(r.ok(), "an existing file is read");
    require(r.fileSize == size, "file size");
    require(r.bytesRead == std::min(size, kTableSize), "bytes read");
    require(std::equal(table.bytes().begin(), table.bytes().begin() + r.bytesRead, data),
            "the table holds the file's bytes");
    require(std::all_of(table.bytes().begin() + r.bytesRead, table.bytes().end(),
                        [](std::uint8_t b) { return b == 0xA5; }),
            "bytes past a short file stay untouched");

    std::ostringstream out;
    keys::dumpTable(out, table, r.bytesRead);
    require(!out.str().empty(), "dump shows something");
    return 0;
}

}  // namespace tevra::fuzz

TEVRA_FUZZ_TARGET(tableFile)
