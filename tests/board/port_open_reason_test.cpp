#include "board/port_open_reason.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "support/die_with_parent.h"

namespace tevra {
namespace {

std::string ownName() {
    std::ifstream in("/proc/self/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Linux gives no process a pid at or above PID_MAX_LIMIT (2^22), whatever pid_max is set to,
// so a lock naming it is stale however busy the machine.
constexpr pid_t kNeverAPid = 4194304;

std::string binaryPid(std::int32_t pid) {
    return std::string(reinterpret_cast<const char*>(&pid), sizeof pid);
}

class PortOpenReason : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::string lockDir() const { return dir.path().toStdString(); }
    void writeLock(const std::string& name, const std::string& contents) {
        std::ofstream(lockDir() + "/" + name, std::ios::binary) << contents;
    }
};

TEST_F(PortOpenReason, EachErrorGetsItsHint) {
    const struct {
        int err;
        const char* holder;
        const char* text;
    } cases[] = {
        {EACCES, "",
         "cannot open: Permission denied (add yourself to the dialout group: sudo usermod -aG "
         "dialout $USER, then log in again)"},
        {EBUSY, "", "cannot open: Device or resource busy (in use by another program)"},
        {EBUSY, "process 42 (minicom)",
         "cannot open: Device or resource busy (in use by process 42 (minicom))"},
        {ENOENT, "",
         "cannot open: No such file or directory (the device is gone: unplugged, or no port "
         "behind it)"},
        {EIO, "", "cannot open: Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(describeOpenError(c.err, permissionHint("dialout"), c.holder), c.text);
    }
}

// What a user who may not open a device is told: the device's own group to join where that
// group may use it; else who may open it, never a group that would not help.
TEST_F(PortOpenReason, APermissionHintNamesWhoMayOpenTheDevice) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a device another owner";
    const group* dialout = ::getgrnam("dialout");
    const struct {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::string hint;
    } cases[] = {
        {"root only", 0, 0, 0600, "only root may open it"},
        {"root and root's group", 0, 0, 0660, "only root may open it"},
        {"a group that may not write", 0, 65534, 0640, "only root may open it"},
        {"another user's", 65534, 65534, 0600, "only the user nobody and root may open it"},
        {"dialout's", 0, dialout != nullptr ? dialout->gr_gid : 0, 0660,
         dialout != nullptr ? permissionHint("dialout") : "only root may open it"},
    };
    const std::string device = lockDir() + "/ttyY";
    std::ofstream(device) << "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chown(device.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(device.c_str(), c.mode), 0);
        EXPECT_EQ(accessHint(device, "dialout"), c.hint);
    }
    // Nothing to look at: the group such devices usually have.
    EXPECT_EQ(accessHint(lockDir() + "/none", "lp"), permissionHint("lp"));
}

// A program that keeps no lock file but locks the device it opened (flock) holds it as much
// as one with a lock file: the port is in use, and by whom.
TEST_F(PortOpenReason, AnFlockOnTheDeviceNamesItsHolder) {
    const std::string device = lockDir() + "/ttyZ";
    std::ofstream(device) << "";
    EXPECT_FALSE(flockHolding(device).has_value());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        test::dieWithParent(parent);
        const int fd = ::open(device.c_str(), O_RDWR);
        const char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const auto holder = flockHolding(device);
    const std::string diagnosis = diagnoseSerialOpen(device, "Qt says", {lockDir()});
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(c, '1');
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->pid, child);
    EXPECT_EQ(diagnosis, "cannot open: in use by another program: process " +
                             std::to_string(child) + " (" + holder->process +
                             ") holds a lock on it");
    EXPECT_FALSE(flockHolding(device).has_value());
}

// The pid is read from the contents alone: pids whose binary bytes are ASCII digits (13875 is
// "33 36 00 00", 0x30303030 is "0000") are binary, and text needs only digits and blanks.
TEST(LockFilePid, BinaryAndTextForms) {
    const struct {
        std::string contents;
        pid_t pid;
    } cases[] = {
        {binaryPid(13875), 13875},
        {binaryPid(0x30303030), 0x30303030},
        {binaryPid(0x0a313233), 0x0a313233},
        {binaryPid(42), 42},
        {binaryPid(0), 0},
        {binaryPid(-5), 0},
        {"     13875\n", 13875},
        {"13875", 13875},
        {"  36 \r\n", 36},
        {"123\n", 0x0a333231},  // four bytes are binary, even when they read as text
        {"13875\ntevra\nhost\n", 13875},
        {"", 0},
        {"\n", 0},
        {"garbage\n", 0},
        {"  36x\n", 0},
        {"12 34\n", 0},
        {"99999999999999999999\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.contents));
        EXPECT_EQ(lockFilePid(c.contents), c.pid);
    }
}

// Lock files as serial programs leave them: ten ASCII digits, Qt's pid-name-host lines, or an
// old binary pid; under the name below /dev or the device's last name. Only a lock whose
// process still runs counts.
TEST_F(PortOpenReason, ALiveLockFileNamesItsProcess) {
    const pid_t self = ::getpid();
    char hdb[16];
    std::snprintf(hdb, sizeof hdb, "%10d\n", static_cast<int>(self));
    const struct {
        const char* device;
        const char* lockName;
        std::string contents;
        bool live;
    } cases[] = {
        {"/dev/ttyUSB0", "LCK..ttyUSB0", hdb, true},
        {"/dev/pts/7", "LCK..pts_7", std::to_string(self) + "\ntevra\nhost\n", true},
        {"/dev/pts/7", "LCK..7", binaryPid(self), true},
        {"/dev/ttyUSB0", "LCK..ttyUSB0", std::to_string(kNeverAPid) + "\n", false},
        {"/dev/ttyUSB0", "LCK..ttyUSB0", binaryPid(kNeverAPid), false},
        {"/dev/ttyUSB0", "LCK..ttyUSB0", "garbage\n", false},
        {"/dev/ttyUSB0", "LCK..ttyUSB1", hdb, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.lockName);
        writeLock(c.lockName, c.contents);
        const auto holder = serialLockHolder(c.device, {lockDir()});
        ASSERT_EQ(holder.has_value(), c.live);
        if (c.live) {
            EXPECT_EQ(holder->pid, self);
            EXPECT_EQ(holder->process, ownName());
            EXPECT_EQ(holder->lockFile, lockDir() + "/" + c.lockName);
        }
        std::remove((lockDir() + "/" + c.lockName).c_str());
    }
}

// Lock files that serial programs leave when they are gone are cleared; one that a running
// program may still be writing or holding is kept.
TEST_F(PortOpenReason, OnlyTheLockFileOfAProgramThatIsGoneIsCleared) {
    const pid_t self = ::getpid();
    char hdb[16];
    std::snprintf(hdb, sizeof hdb, "%10d\n", static_cast<int>(self));
    const std::string qtForm = std::to_string(self) + "\n" + ownName() + "\nhost\n";
    const struct {
        const char* name;
        std::string contents;
        bool oldFile;  // made a minute ago, else just now
        bool flocked;  // its maker holds an flock on it
        bool removed;
    } cases[] = {
        {"empty: its maker was killed as it made it", "", true, false, true},
        {"empty and new: looked at again before it goes", "", false, false, true},
        {"a process that no longer runs", std::to_string(kNeverAPid) + "\n", true, false, true},
        {"Qt's form and no flock: the pid is another process's now", qtForm, true, false, true},
        {"Qt's form, held", qtForm, true, true, false},
        {"empty, held: Qt is about to write it", "", false, true, false},
        {"a running process, a program that keeps no flock", hdb, true, false, false},
    };
    const std::string device = "/dev/pts/77";
    const std::string path = lockDir() + "/LCK..pts_77";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeLock("LCK..pts_77", c.contents);
        if (c.oldFile) {
            const timespec minuteAgo{::time(nullptr) - 60, 0};
            const timespec times[2] = {minuteAgo, minuteAgo};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        if (c.flocked) {
            ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        }
        const StaleLockSweep sweep = clearStaleSerialLock(device, {lockDir()});
        ::close(holder);
        EXPECT_EQ(sweep.removed, c.removed);
        EXPECT_EQ(sweep.kept, "");
        EXPECT_EQ(::access(path.c_str(), F_OK) == 0, !c.removed);
        std::remove(path.c_str());
    }
    // Only the name Qt gives the device's lock file: the last part alone is another program's.
    writeLock("LCK..77", "");
    EXPECT_FALSE(clearStaleSerialLock(device, {lockDir()}).removed);
    EXPECT_EQ(::access((lockDir() + "/LCK..77").c_str(), F_OK), 0);
}

TEST_F(PortOpenReason, AProcessThatHasTheDeviceOpenIsFound) {
    const std::string device = lockDir() + "/device";
    std::ofstream(device) << "x";
    EXPECT_FALSE(processHolding(device).has_value());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        test::dieWithParent(parent);
        const int fd = ::open(device.c_str(), O_RDONLY);
        const char c = fd >= 0 ? '1' : '0';
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const auto holder = processHolding(device);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(c, '1');
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->pid, child);
}

TEST_F(PortOpenReason, DiagnosisOfADeviceThatWouldNotOpen) {
    const std::string device = lockDir() + "/ttyX";
    EXPECT_EQ(diagnoseSerialOpen(device, "Qt says", {lockDir()}),
              "cannot open: No such file or directory (the device is gone: unplugged, or no port "
              "behind it)");
    std::ofstream(device) << "";
    // Opens fine now: the serial library's own reason is all there is.
    EXPECT_EQ(diagnoseSerialOpen(device, "Qt says", {lockDir()}), "cannot open: Qt says");
    // The HDB form: a pid of three digits and a newline alone would be four bytes, a binary pid.
    char hdb[16];
    std::snprintf(hdb, sizeof hdb, "%10d\n", static_cast<int>(::getpid()));
    writeLock("LCK..ttyX", hdb);
    EXPECT_EQ(diagnoseSerialOpen(device, "Qt says", {lockDir()}),
              "cannot open: in use by another program: process " + std::to_string(::getpid()) +
                  " (" + ownName() + ") holds the lock file " + lockDir() + "/LCK..ttyX");
}

}  // namespace
}  // namespace tevra
