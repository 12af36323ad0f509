#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace tevra::test {

// Called in a child between fork and exec: the child gets SIGKILL when the test process ends,
// however it ends (a crash, a ctest time-out, kill -9), so no simulator or programmer outlives
// its test. The parent may have died before the call; then the child goes at once. A child
// that changes its user afterwards loses the setting (the kernel clears it).
inline void dieWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
}

}  // namespace tevra::test
