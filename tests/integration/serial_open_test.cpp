#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "board/qt_serial_ports.h"

namespace tevra {
namespace {

// The real serial port back end on a pseudo-terminal: a second open while the first holds the
// port names the holder instead of Qt's generic error.
TEST(SerialOpen, ABusyPseudoTerminalNamesItsHolder) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    PortRegistry registry;
    QtSerialPorts first(registry);
    QtSerialPorts second(registry);
    const int port = first.numberOf(slave);
    ASSERT_TRUE(first.open(port)) << first.openError(port);
    EXPECT_EQ(first.openError(port), "");
    EXPECT_FALSE(second.open(port));
    const std::string why = second.openError(port);
    EXPECT_EQ(why.rfind("cannot open: in use by another program: process " +
                            std::to_string(::getpid()) + " (",
                        0),
              0u)
        << why;
    EXPECT_NE(why.find("holds the lock file"), std::string::npos) << why;
    EXPECT_FALSE(first.open(port));
    EXPECT_EQ(first.openError(port), "cannot open: it is already open in this program");
    first.close(port);
    EXPECT_TRUE(second.open(port)) << second.openError(port);
    EXPECT_EQ(second.openError(port), "");
    second.close(port);
    ::close(master);
}

}  // namespace
}  // namespace tevra
