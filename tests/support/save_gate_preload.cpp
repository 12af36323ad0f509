// Preloaded (LD_PRELOAD) into a program a test starts, to reach the moments of a save from
// outside:
//   TEVRA_TEST_NO_TMPFILE=1    openat() with O_TMPFILE fails with EOPNOTSUPP, as on a file
//                              system without unnamed temporary files (vfat, NFS);
//   TEVRA_TEST_SAVE_GATE=FD    before the first rename of a temporary file (a name ending in
//                              ".tmp") into place, one byte goes out on the socket FD and the
//                              rename waits for one byte back: the test sends its signal while
//                              the new contents wait under their temporary name.
// Never instrumented: it is loaded ahead of the sanitizer runtime.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool noTmpfile() {
    const char* v = std::getenv("TEVRA_TEST_NO_TMPFILE");
    return v != nullptr && *v == '1';
}

bool isTmpfile(int flags) {
    return (flags & O_TMPFILE) == O_TMPFILE;
}

mode_t modeOf(int flags, va_list ap) {
    return (flags & O_CREAT) != 0 || isTmpfile(flags) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

using OpenAt = int (*)(int, const char*, int, ...);
using RenameAt = int (*)(int, const char*, int, const char*);

bool endsWithTmp(const char* name) {
    const std::size_t n = std::strlen(name);
    return n >= 4 && std::strcmp(name + n - 4, ".tmp") == 0;
}

void waitAtGate() {
    static bool passed = false;
    const char* v = std::getenv("TEVRA_TEST_SAVE_GATE");
    if (passed || v == nullptr) return;
    passed = true;
    const int fd = std::atoi(v);
    const char ready = 'r';
    if (::write(fd, &ready, 1) != 1) return;
    char go = 0;
    ssize_t n = 0;
    do {
        n = ::read(fd, &go, 1);
    } while (n < 0 && errno == EINTR);
}

}  // namespace

extern "C" {

int openat(int dir, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    if (isTmpfile(flags) && noTmpfile()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static const OpenAt real = next<OpenAt>("openat");
    return real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    if (isTmpfile(flags) && noTmpfile()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static const OpenAt real = next<OpenAt>("openat64");
    return real(dir, path, flags, mode);
}

int renameat(int oldDir, const char* oldPath, int newDir, const char* newPath) {
    if (endsWithTmp(oldPath)) waitAtGate();
    static const RenameAt real = next<RenameAt>("renameat");
    return real(oldDir, oldPath, newDir, newPath);
}

}  // extern "C"
