#include "files/table_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace tevra {

TableFileRead readTableFile(const std::filesystem::path& path, PagerTable& table) {
    TableFileRead r;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        r.error = "no such file";
        return r;
    }
    if (std::filesystem::is_directory(path, ec)) {
        r.error = "is a directory";
        return r;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        r.error = std::strerror(errno);
        return r;
    }
    r.opened = true;
    in.read(reinterpret_cast<char*>(table.data()), static_cast<std::streamsize>(table.size()));
    r.bytesRead = static_cast<std::size_t>(in.gcount());
    if (in.bad()) {
        r.opened = false;
        r.error = "read failed";
        return r;
    }
    const auto size = std::filesystem::file_size(path, ec);
    r.fileSize = ec ? r.bytesRead : static_cast<std::size_t>(size);
    return r;
}

bool writeTableFile(const std::filesystem::path& path, const PagerTable& table,
                    std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::filesystem::path tmp = path;
    tmp += ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return fail(std::strerror(errno));
        out.write(reinterpret_cast<const char*>(table.data()),
                  static_cast<std::streamsize>(table.size()));
        out.flush();
        if (!out) {
            const std::string why = std::strerror(errno);
            out.close();
            std::error_code ignored;
            std::filesystem::remove(tmp, ignored);
            return fail(why.empty() ? "write failed" : why);
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        return fail(ec.message());
    }
    return true;
}

}  // namespace tevra
