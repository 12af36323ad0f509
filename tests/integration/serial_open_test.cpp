#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <fstream>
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

// Lock files that Qt would honour for half a minute after their program is gone: the port
// opens at once. Qt keeps its lock files in /var/lock wherever that may be written.
TEST(SerialOpen, ALockFileLeftByAProgramThatIsGoneDoesNotKeepThePort) {
    if (::access("/var/lock", W_OK) != 0) GTEST_SKIP() << "/var/lock may not be written";
    const std::string program =
        QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    const struct {
        const char* name;
        std::string contents;
    } cases[] = {
        {"empty: its program was killed as it made it", ""},
        {"its pid now belongs to a process of the same name",
         std::to_string(::getpid()) + "\n" + program + "\nhost\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const std::string slave = ::ptsname(master);
        const std::string lock = "/var/lock/LCK.." + slave.substr(5).replace(3, 1, "_");
        std::ofstream(lock, std::ios::binary) << c.contents;
        PortRegistry registry;
        QtSerialPorts ports(registry);
        const int port = ports.numberOf(slave);
        EXPECT_TRUE(ports.open(port)) << ports.openError(port);
        ports.close(port);
        std::remove(lock.c_str());
        ::close(master);
    }
}

}  // namespace
}  // namespace tevra
