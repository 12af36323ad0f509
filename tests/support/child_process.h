#pragma once

#include <QProcess>

#include <unistd.h>

#include "support/die_with_parent.h"

namespace tevra::test {

// A QProcess whose program ends with the test that started it.
class ChildProcess : public QProcess {
  public:
    ChildProcess() {
        const pid_t parent = ::getpid();
        setChildProcessModifier([parent] { dieWithParent(parent); });
    }
};

}  // namespace tevra::test
