/*
 * Tests replaceFile, checkReplaceable, lockFile, openFileForWriting, sameTarget and
 * readRegularFile against real files in scratch folders. The cases cover every kind of target,
 * other owners in shared sticky folders, planted temporary names, failures and signals during a
 * save, and locks held by other processes. Most cases compare a folder snapshot taken before and
 * after, proving that a refusal changes nothing and a save changes only its target. Save hooks set
 * through testing::setSaveHooks force a named temporary, choose temporary names or run code just
 * before the rename, and the fixture clears them after each test. Cases that need another user,
 * could block or must die from a signal run in a child via inChild, and cases that change owners
 * are skipped unless run as root.
 */
#include "files/safe_file.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "files/file_fixture.h"
#include "files/safe_file_testing.h"

namespace tevra {
namespace {

using test::Bytes;
using test::inChild;
using test::isRoot;
using test::kOtherGid;
using test::kOtherUid;
using test::lstatOf;
using test::pattern;
using test::readRaw;
using test::ScratchDir;
using test::writeRaw;

// Names an error for failure messages and for the text a child process reports back. "?" appears
// only for a value outside the enum.
const char* errorName(FileError e) {
    switch (e) {
        case FileError::None:
            return "None";
        case FileError::NotFound:
            return "NotFound";
        case FileError::NotRegularFile:
            return "NotRegularFile";
        case FileError::ReadOnly:
            return "ReadOnly";
        case FileError::AccessDenied:
            return "AccessDenied";
        case FileError::Unsafe:
            return "Unsafe";
        case FileError::Busy:
            return "Busy";
        case FileError::Io:
            return "Io";
    }
    return "?";
}

// What a folder holds, deep enough to see any change a save could make.
struct Entry {
    // Mode and owners come from lstat, so a link is recorded as a link. Contents are read only for
    // regular files, and link holds a symlink's target.
    mode_t mode;
    uid_t uid;
    gid_t gid;
    Bytes contents;
    std::string link;
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

Snapshot snapshot(const ScratchDir& d) {
    Snapshot s;
    for (const std::string& n : d.names()) {
        const std::string p = d / n;
        const struct stat st = lstatOf(p);
        Entry e{st.st_mode, st.st_uid, st.st_gid, readRaw(p), {}};
        if (S_ISLNK(st.st_mode)) {
            char buf[4096];
            const ssize_t k = ::readlink(p.c_str(), buf, sizeof buf);
            // readlink writes no terminating NUL and returns -1 on failure, so the returned length
            // decides what is kept, and a failure leaves link empty.
            e.link.assign(buf, k > 0 ? static_cast<std::size_t>(k) : 0);
        }
        s[n] = e;
    }
    return s;
}

// The umask can only be read by setting it, so it is set to 0 and put straight back.
mode_t currentUmask() {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// The old contents are longer than the new, so a save that wrote in place without truncating would
// leave a tail and fail the comparisons.
const Bytes kNew = pattern({912, 3});
const Bytes kOld = pattern({2000, 9});

class SafeFile : public ::testing::Test {
  protected:
    ScratchDir dir;
    // Hooks point at objects local to a test; clearing them keeps a later save from calling into a
    // dead object.
    void TearDown() override { testing::setSaveHooks(nullptr); }
};

// How every kind of target is treated: what is replaced, what is refused and why. A refusal
// changes nothing in the folder; a save changes only the file it was meant for.
TEST_F(SafeFile, TargetsOfEveryKind) {
    // A case names a target and the error expected. For a save that succeeds, it also names the
    // entry that receives the bytes and that entry's mode afterwards.
    struct Case {
        const char* what;
        std::function<std::string(const ScratchDir&)> make;  // the path to save to
        FileError expected;
        const char* written = nullptr;  // name of the file that gets the new bytes
        mode_t mode = 0;                // its mode afterwards
        bool needsRoot = false;
    };
    // The mode a newly made file should get: the save's mode for new files, less the process
    // umask.
    const mode_t fresh = kNewFileMode & ~currentUmask();
    const Case cases[] = {
        {"a new file", [](auto& d) { return d / "new.tbl"; }, FileError::None, "new.tbl", fresh},
        {"a 0600 file",
         [](auto& d) {
             writeRaw(d / "t.tbl", kOld, 0600);
             return d / "t.tbl";
         },
         FileError::None, "t.tbl", 0600},
        {"a 0640 file",
         [](auto& d) {
             writeRaw(d / "t.tbl", kOld, 0640);
             return d / "t.tbl";
         },
         FileError::None, "t.tbl", 0640},
        {"a symlink to a file",
         [](auto& d) {
             writeRaw(d / "real.tbl", kOld, 0640);
             ::symlink("real.tbl", (d / "link.tbl").c_str());
             // The save follows the link and replaces the file it names, keeping that file's mode.
             // The link itself stays as it was.
             return d / "link.tbl";
         },
         FileError::None, "real.tbl", 0640},
        {"a chain of symlinks, one absolute",
         [](auto& d) {
             ::mkdir((d / "sub").c_str(), 0755);
             writeRaw(d / "sub/real.tbl", kOld, 0604);
             ::symlink((d / "sub/real.tbl").c_str(), (d / "b").c_str());
             ::symlink("b", (d / "a").c_str());
             // a leads to b by a relative link, and b leads to sub/real.tbl by an absolute one;
             // both are followed.
             return d / "a";
         },
         FileError::None, "sub/real.tbl", 0604},
        {"a dangling symlink",
         [](auto& d) {
             ::symlink("absent.tbl", (d / "link.tbl").c_str());
             // A dangling link makes a new file under the name it points to, with the fresh mode.
             return d / "link.tbl";
         },
         FileError::None, "absent.tbl", fresh},
        {"a FIFO",
         [](auto& d) {
             ::mkfifo((d / "fifo").c_str(), 0644);
             return d / "fifo";
         },
         FileError::NotRegularFile},
        {"a symlink to a FIFO",
         [](auto& d) {
             ::mkfifo((d / "fifo").c_str(), 0644);
             ::symlink("fifo", (d / "link").c_str());
             return d / "link";
         },
         FileError::NotRegularFile},
        {"a character device",
         [](auto& d) {
             // Our own node for /dev/null: a broken writer replaces it and nothing else.
             ::mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3));
             return d / "null";
         },
         FileError::NotRegularFile, nullptr, 0, true},
        {"a folder",
         [](auto& d) {
             ::mkdir((d / "sub").c_str(), 0755);
             return d / "sub";
         },
         FileError::NotRegularFile},
        {"a folder named with a slash", [](auto& d) { return d.path() + "/"; },
         FileError::NotRegularFile},
        {"a symlink loop",
         [](auto& d) {
             ::symlink("b", (d / "a").c_str());
             ::symlink("a", (d / "b").c_str());
             // The loop cannot be resolved and is reported as Io, not NotFound.
             return d / "a";
         },
         FileError::Io},
        {"a read-only file",
         [](auto& d) {
             writeRaw(d / "t.tbl", kOld, 0444);
             // A file without write bits is refused even to root.
             return d / "t.tbl";
         },
         FileError::ReadOnly},
        {"a symlink to a read-only file",
         [](auto& d) {
             writeRaw(d / "t.tbl", kOld, 0400);
             ::symlink("t.tbl", (d / "link").c_str());
             return d / "link";
         },
         FileError::ReadOnly},
        {"a missing folder", [](auto& d) { return d / "none/t.tbl"; }, FileError::NotFound},
        {"a file as a folder",
         [](auto& d) {
             writeRaw(d / "f", kOld);
             // A path that passes through a regular file is reported as NotFound, like a missing
             // folder.
             return d / "f/t.tbl";
         },
         FileError::NotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !isRoot()) continue;
        ScratchDir d;
        const std::string target = c.make(d);
        const Snapshot before = snapshot(d);
        // The advance check must give the same answer as the save, for every case.
        ASSERT_EQ(checkReplaceable(target).error, c.expected) << errorName(c.expected);
        const FileStatus s = replaceFile(target, kNew);
        EXPECT_EQ(s.error, c.expected) << errorName(s.error) << ": " << s.reason;
        // A reason is given exactly when the save fails.
        EXPECT_EQ(s.reason.empty(), c.expected == FileError::None) << s.reason;
        Snapshot after = snapshot(d);
        if (c.written) {
            EXPECT_EQ(readRaw(d / c.written), kNew);
            EXPECT_EQ(lstatOf(d / c.written).st_mode, S_IFREG | c.mode);
            // Apart from the written file, the folder must match the earlier snapshot, which also
            // shows that no temporary file was left.
            after.erase(c.written);
            Snapshot expected = before;
            expected.erase(c.written);
            EXPECT_EQ(after, expected) << "only the target changed; no temporary file is left";
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

// Writing into a shared folder such as /tmp, as root: what somebody else put there is
// neither followed nor replaced, just as the kernel refuses to open it.
TEST_F(SafeFile, SharedStickyFolderAsRoot) {
    // In a sticky folder, an entry owned by neither the saver nor the folder's owner is refused as
    // Unsafe, whether it is a file or a link. An entry of the saver or of the folder owner is
    // used, and a link is then followed to the victim in another folder.
    if (!isRoot()) GTEST_SKIP() << "needs root to make files of another user";
    struct Case {
        const char* what;
        uid_t folderOwner;
        uid_t entryOwner;
        bool symlink;
        FileError expected;
    };
    const Case cases[] = {
        {"another user's symlink", 0, kOtherUid, true, FileError::Unsafe},
        {"another user's file", 0, kOtherUid, false, FileError::Unsafe},
        {"our own symlink", 0, 0, true, FileError::None},
        {"the folder owner's symlink", kOtherUid, kOtherUid, true, FileError::None},
        {"the folder owner's file", kOtherUid, kOtherUid, false, FileError::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir victims;
        writeRaw(victims / "victim", kOld, 0644);
        ScratchDir d;
        // 01777 makes the folder writable by everyone and sticky, like /tmp.
        ASSERT_EQ(::chmod(d.path().c_str(), 01777), 0);
        ASSERT_EQ(::chown(d.path().c_str(), c.folderOwner, kOtherGid), 0);
        const std::string entry = d / "out.tbl";
        if (c.symlink) {
            ASSERT_EQ(::symlink((victims / "victim").c_str(), entry.c_str()), 0);
        } else {
            writeRaw(entry, kOld, 0666);
        }
        ASSERT_EQ(::lchown(entry.c_str(), c.entryOwner, kOtherGid), 0);
        const Snapshot before = snapshot(d);
        const FileStatus s = replaceFile(entry, kNew);
        EXPECT_EQ(s.error, c.expected) << s.reason;
        // Only an accepted link carries the new bytes to the victim; every other case leaves it
        // old.
        const Bytes expectVictim = c.symlink && c.expected == FileError::None ? kNew : kOld;
        EXPECT_EQ(readRaw(victims / "victim"), expectVictim);
        if (c.expected != FileError::None) {
            EXPECT_EQ(snapshot(d), before);
        }
    }
}

// The temporary file's name is random; here it is made guessable, and somebody has put a
// symlink, a file or a FIFO of their own under it in a shared folder. Neither the planted
// entry nor what it points to changes, and the saved file is not theirs.
TEST_F(SafeFile, PlantedTemporaryNameIsNeverUsed) {
    if (!isRoot()) GTEST_SKIP() << "needs root to plant as another user";
    enum class Plant { SymlinkToVictim, OtherUsersFile, Fifo };
    // Every pairing of temporary kind and planted entry runs in fresh folders.
    for (const bool namedOnly : {false, true}) {
        for (const Plant plant : {Plant::SymlinkToVictim, Plant::OtherUsersFile, Plant::Fifo}) {
            SCOPED_TRACE(std::string(namedOnly ? "named temporary" : "unnamed temporary") +
                         ", plant " + std::to_string(static_cast<int>(plant)));
            ScratchDir victims;
            writeRaw(victims / "victim", kOld, 0600);
            ScratchDir d;
            ASSERT_EQ(::chmod(d.path().c_str(), 01777), 0);
            writeRaw(d / "out.tbl", kOld, 0600);
            // The name the hook offers first; the entry under it is owned by another user.
            const std::string planted = d / ".out.tbl.guess.tmp";
            switch (plant) {
                case Plant::SymlinkToVictim:
                    ASSERT_EQ(::symlink((victims / "victim").c_str(), planted.c_str()), 0);
                    break;
                case Plant::OtherUsersFile:
                    writeRaw(planted, Bytes{}, 0666);
                    break;
                case Plant::Fifo:
                    ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
                    break;
            }
            ASSERT_EQ(::lchown(planted.c_str(), kOtherUid, kOtherGid), 0);
            const Entry plantedBefore = snapshot(d)[".out.tbl.guess.tmp"];

            // In a child: a writer that opened the planted FIFO would block for good.
            const std::string report = inChild([&] {
                int calls = 0;
                testing::SaveHooks hooks;
                hooks.namedTempOnly = namedOnly;
                // The first call gives the planted name and later calls give a free one. Exactly
                // two calls means the planted name was tried and skipped, for both kinds of
                // temporary.
                hooks.tempName = [&calls] {
                    return ++calls == 1 ? std::string(".out.tbl.guess.tmp") : ".out.tbl.other.tmp";
                };
                testing::setSaveHooks(&hooks);
                const FileStatus s = replaceFile(d / "out.tbl", kNew);
                if (!s.ok()) return s.reason;
                // The planted name was tried and passed over.
                return calls == 2 ? std::string() : "names tried: " + std::to_string(calls);
            });
            EXPECT_EQ(report, "");
            EXPECT_EQ(readRaw(victims / "victim"), kOld);
            EXPECT_EQ(snapshot(d)[".out.tbl.guess.tmp"], plantedBefore);
            EXPECT_EQ(readRaw(d / "out.tbl"), kNew);
            // The saved file belongs to the saving process, root, not to whoever planted the
            // entry.
            EXPECT_EQ(lstatOf(d / "out.tbl").st_uid, 0u);
            // Only the planted entry and the saved file remain, so nothing is left under the
            // second name either.
            EXPECT_EQ(d.names(), (std::vector<std::string>{".out.tbl.guess.tmp", "out.tbl"}));
        }
    }
}

TEST_F(SafeFile, OwnerAndModeOfTheReplacedFileAreKept) {
    if (!isRoot()) GTEST_SKIP() << "needs root to give the file another owner";
    // Root replaces a file of another user, and the new file keeps the old one's permission bits
    // and both of its owners.
    for (const mode_t mode : {0600, 0640, 0664, 0604}) {
        SCOPED_TRACE(mode);
        ScratchDir d;
        writeRaw(d / "t.tbl", kOld, mode);
        ASSERT_EQ(::chown((d / "t.tbl").c_str(), kOtherUid, kOtherGid), 0);
        ASSERT_TRUE(replaceFile(d / "t.tbl", kNew).ok());
        const struct stat st = lstatOf(d / "t.tbl");
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(st.st_uid, kOtherUid);
        EXPECT_EQ(st.st_gid, kOtherGid);
        EXPECT_EQ(readRaw(d / "t.tbl"), kNew);
    }
}

// The same permission questions for a user without root's powers, in a child process that
// has given them up. Root itself is refused a file without any write bit (above).
TEST_F(SafeFile, AnOrdinaryUserIsRefusedWhatTheyCouldNotWrite) {
    if (!isRoot()) GTEST_SKIP() << "needs root to switch to an ordinary user";
    // 0755 lets the child reach the folders inside once it has become the other user.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ::mkdir((dir / "open").c_str(), 0777);
    ::chmod((dir / "open").c_str(), 0777);
    ::mkdir((dir / "closed").c_str(), 0755);
    // These files belong to root. open is writable by everyone, while closed is writable only by
    // root.
    writeRaw(dir / "open/theirs-0644.tbl", kOld, 0644);
    writeRaw(dir / "open/theirs-0666.tbl", kOld, 0666);
    writeRaw(dir / "closed/theirs-0666.tbl", kOld, 0666);
    // The advance check and the save must both give the expected error. Mismatches are gathered
    // into the report, which stays empty when all agree; the trailing true runs the child as
    // kOtherUid.
    const std::string report = inChild(
        [&] {
            struct Case {
                std::string path;
                FileError expected;
            };
            const Case cases[] = {
                {dir / "open/theirs-0644.tbl", FileError::ReadOnly},
                {dir / "open/theirs-0666.tbl", FileError::None},
                {dir / "open/new.tbl", FileError::None},
                {dir / "closed/new.tbl", FileError::AccessDenied},
                // Writable in place, but no new file can take its place in that folder.
                {dir / "closed/theirs-0666.tbl", FileError::AccessDenied},
            };
            std::string out;
            for (const auto& c : cases) {
                const FileError pre = checkReplaceable(c.path).error;
                const FileStatus s = replaceFile(c.path, kNew);
                if (s.error != c.expected || pre != c.expected) {
                    out += c.path + ": " + errorName(pre) + "/" + errorName(s.error) + " " +
                           s.reason + "\n";
                }
            }
            return out;
        },
        true);
    EXPECT_EQ(report, "");
    // The refused file keeps its bytes, the writable one is replaced with its 0666 mode kept, and
    // the file in the closed folder stays old.
    EXPECT_EQ(readRaw(dir / "open/theirs-0644.tbl"), kOld);
    EXPECT_EQ(readRaw(dir / "open/theirs-0666.tbl"), kNew);
    EXPECT_EQ(lstatOf(dir / "open/theirs-0666.tbl").st_mode & 07777, 0666u);
    EXPECT_EQ(readRaw(dir / "closed/theirs-0666.tbl"), kOld);
}

// A failure after the temporary file was made (here the file-size limit) and terminating
// signals at the last moment, on the saving thread or another: the old file stays whole and
// no temporary file is left behind.
TEST_F(SafeFile, FailuresAndSignalsLeaveNoTemporaryFile) {
    struct Case {
        const char* what;
        bool namedOnly;
        int signal;  // 0: the write fails
        bool otherThread;
    };
    const Case cases[] = {
        {"write fails, unnamed temporary", false, 0, false},
        {"write fails, named temporary", true, 0, false},
        {"SIGTERM on the saving thread, unnamed", false, SIGTERM, false},
        {"SIGTERM on the saving thread, named", true, SIGTERM, false},
        {"SIGINT on another thread, unnamed", false, SIGINT, true},
        {"SIGINT on another thread, named", true, SIGINT, true},
        {"SIGHUP on the saving thread, named", true, SIGHUP, false},
        // Any signal whose default ends the program, not only the usual four.
        {"SIGPIPE on the saving thread, named", true, SIGPIPE, false},
        {"SIGUSR1 on another thread, named", true, SIGUSR1, true},
        {"SIGALRM on the saving thread, unnamed", false, SIGALRM, false},
        {"SIGXFSZ on the saving thread, named", true, SIGXFSZ, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir d;
        writeRaw(d / "t.tbl", kOld, 0640);
        int died = 0;
        const std::string report = inChild(
            [&]() -> std::string {
                testing::SaveHooks hooks;
                hooks.namedTempOnly = c.namedOnly;
                std::thread other;
                std::atomic<bool> stop{false};
                // With SIGXFSZ ignored, writing the 912 bytes past the 100-byte limit fails with
                // an error instead of killing the child, so the save reports "File too large".
                if (c.signal == 0) {
                    ::signal(SIGXFSZ, SIG_IGN);
                    const rlimit small{100, 100};
                    ::setrlimit(RLIMIT_FSIZE, &small);
                } else if (!c.otherThread) {
                    // Raised just before the rename, the last moment the temporary file exists, on
                    // the thread doing the save.
                    hooks.beforeRename = [&c] { ::raise(c.signal); };
                } else {
                    // A thread that only sleeps until stopped, so that it can be the one the
                    // signal is sent to.
                    other = std::thread([&stop] {
                        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    });
                    hooks.beforeRename = [&c, &other] {
                        ::pthread_kill(other.native_handle(), c.signal);
                        // The long sleep holds the save back from the rename; the signal's default
                        // action must end the process first.
                        std::this_thread::sleep_for(std::chrono::seconds(20));
                    };
                }
                testing::setSaveHooks(&hooks);
                const FileStatus s = replaceFile(d / "t.tbl", kNew);
                stop = true;
                if (other.joinable()) other.join();
                return s.ok() ? "saved" : "failed: " + s.reason;
            },
            false, &died);
        // The child must die from exactly the signal sent, or exit normally when none was sent.
        EXPECT_EQ(died, c.signal);
        if (c.signal == 0) {
            EXPECT_EQ(report, "failed: File too large");
        }
        // Only the old file remains, with its old bytes and mode, whether the save failed or the
        // process died.
        EXPECT_EQ(d.names(), std::vector<std::string>{"t.tbl"});
        EXPECT_EQ(readRaw(d / "t.tbl"), kOld);
        EXPECT_EQ(lstatOf(d / "t.tbl").st_mode & 07777, 0640u);
    }
}

// A program that handles a signal itself (tevra-cli notes Ctrl+C and acts on it later) goes on
// after the handler, and so does the save: it completes, nothing is left behind, and the
// program still gets its signal.
TEST_F(SafeFile, ASignalTheProgramHandlesLetsTheSaveFinish) {
    for (const bool namedOnly : {false, true}) {
        SCOPED_TRACE(namedOnly ? "named temporary" : "unnamed temporary");
        ScratchDir d;
        writeRaw(d / "t.tbl", kOld, 0640);
        const std::string report = inChild([&]() -> std::string {
            // The handler touches only a volatile sig_atomic_t; the lambda has no captures, so it
            // converts to a plain handler function.
            static volatile sig_atomic_t noted = 0;
            struct sigaction note {};
            note.sa_handler = [](int) { noted = 1; };
            sigemptyset(&note.sa_mask);
            ::sigaction(SIGINT, &note, nullptr);
            testing::SaveHooks hooks;
            hooks.namedTempOnly = namedOnly;
            hooks.beforeRename = [] { ::raise(SIGINT); };
            testing::setSaveHooks(&hooks);
            const FileStatus st = replaceFile(d / "t.tbl", kNew);
            // Cleared before returning, because the hooks object dies with this lambda.
            testing::setSaveHooks(nullptr);
            if (!st.ok()) return "failed: " + st.reason;
            // The save must have replaced the file, and the handler must have run by the time the
            // child reports.
            return noted ? "" : "the program never got its signal";
        });
        EXPECT_EQ(report, "");
        EXPECT_EQ(d.names(), std::vector<std::string>{"t.tbl"});
        EXPECT_EQ(readRaw(d / "t.tbl"), kNew);
    }
}

// The lock of a file being changed: a save waits for another program that holds it, and then
// replaces the file that program left; a lock held too long is a failure that says so.
TEST_F(SafeFile, ASaveWaitsForAnotherProgramsLock) {
    // A child takes the file's lock, and the parent saves while it is held. A second part checks
    // that a lock held past the wait fails as Busy.
    writeRaw(dir / "t.tbl", kOld, 0640);
    int ready[2];
    int seen[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(seen), 0);
    const pid_t parent = ::getpid();
    const pid_t holder = ::fork();
    if (holder == 0) {
        test::dieWithParent(parent);
        FileLock lock;
        // Any failure in the child exits with 1, and the parent's read from the pipe then fails.
        if (!lockFile(dir / "t.tbl", &lock).ok() || !lock.held()) ::_exit(1);
        if (::write(ready[1], "r", 1) != 1) ::_exit(1);
        // Long enough for the save to be waiting; what the file holds then is reported.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const Bytes now = readRaw(dir / "t.tbl");
        // 'o' means the file was still old 300 ms into the hold, so the parent's save was waiting
        // for the lock.
        const char verdict = now == kOld ? 'o' : 'n';
        if (::write(seen[1], &verdict, 1) != 1) ::_exit(1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(seen[1]);
    char c = 0;
    // The save starts only once the child holds the lock.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const FileStatus saved = replaceFile(dir / "t.tbl", kNew);
    char verdict = 0;
    ASSERT_EQ(::read(seen[0], &verdict, 1), 1);
    ::close(ready[0]);
    ::close(seen[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(saved.ok()) << saved.reason;
    EXPECT_EQ(verdict, 'o') << "the save did not wait for the lock";
    EXPECT_EQ(readRaw(dir / "t.tbl"), kNew);

    // Held for longer than the wait.
    FileLock mine;
    ASSERT_TRUE(lockFile(dir / "t.tbl", &mine).ok());
    // Run in another process so that the attempt meets the lock this process holds until the test
    // ends; 200 ms is the whole wait.
    const std::string report = inChild([&]() -> std::string {
        FileLock other;
        const FileStatus st = lockFile(dir / "t.tbl", &other, std::chrono::milliseconds(200));
        return errorName(st.error) + std::string(": ") + st.reason;
    });
    EXPECT_EQ(report, "Busy: is locked by another program that is changing it");
}

// A program that waited for the lock while its holder replaced the file locks the new file.
TEST_F(SafeFile, ALockTakenAfterAReplacementCoversTheNewFile) {
    // The waiter blocks on the lock of the old file. The parent replaces the file while holding
    // its lock and then releases it. The waiter must end up with a lock covering the new file and
    // must see the new bytes.
    writeRaw(dir / "t.tbl", kOld, 0640);
    int go[2];
    int ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t parent = ::getpid();
    // Made before the lock is taken: a child would share the locked descriptor.
    const pid_t waiter = ::fork();
    if (waiter == 0) {
        test::dieWithParent(parent);
        char g = 0;
        // Exit 1 is pipe trouble, 2 means no lock, and 3 means the lock covers another inode or
        // the bytes are old.
        if (::read(go[0], &g, 1) != 1) ::_exit(1);
        if (::write(ready[1], "r", 1) != 1) ::_exit(1);
        FileLock lock;
        if (!lockFile(dir / "t.tbl", &lock).ok()) ::_exit(2);
        const struct stat now = lstatOf(dir / "t.tbl");
        ::_exit(lock.covers(now.st_dev, now.st_ino) && readRaw(dir / "t.tbl") == kNew ? 0 : 3);
    }
    ::close(ready[1]);
    ::close(go[0]);
    FileLock held;
    ASSERT_TRUE(lockFile(dir / "t.tbl", &held).ok());
    // Only now may the waiter try the lock, which this process already holds.
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    // Give the waiter time to be waiting on the old file; it comes right either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The save gets the lock this process holds, and the waiter stays blocked until the release
    // below.
    ASSERT_TRUE(replaceFile(dir / "t.tbl", kNew, &held).ok());
    held.release();
    int status = 0;
    ASSERT_EQ(::waitpid(waiter, &status, 0), waiter);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A file written as it goes (the trace): the rules of a save, and no open that can block.
TEST_F(SafeFile, OpeningAFileToWriteItAsItGoes) {
    struct Case {
        const char* what;
        std::function<std::string(const ScratchDir&)> make;
        FileError expected;
        const char* emptied = nullptr;  // the file that is opened, emptied
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"a new file", [](auto& d) { return d / "new.log"; }, FileError::None, "new.log"},
        {"an old file",
         [](auto& d) {
             writeRaw(d / "old.log", kOld, 0640);
             return d / "old.log";
         },
         FileError::None, "old.log"},
        {"a symlink to a file",
         [](auto& d) {
             writeRaw(d / "real.log", kOld, 0640);
             ::symlink("real.log", (d / "link.log").c_str());
             return d / "link.log";
         },
         FileError::None, "real.log"},
        {"a FIFO nobody reads",
         [](auto& d) {
             ::mkfifo((d / "fifo").c_str(), 0600);
             return d / "fifo";
         },
         FileError::NotRegularFile},
        {"a folder",
         [](auto& d) {
             ::mkdir((d / "sub").c_str(), 0755);
             return d / "sub";
         },
         FileError::NotRegularFile},
        {"no such folder", [](auto& d) { return d / "none/x.log"; }, FileError::NotFound},
        {"a file without write bits",
         [](auto& d) {
             writeRaw(d / "ro.log", kOld, 0444);
             return d / "ro.log";
         },
         FileError::ReadOnly},
        {"another user's link in a shared sticky folder",
         [](auto& d) {
             writeRaw(d / "victim", kOld, 0600);
             ::mkdir((d / "shared").c_str(), 01777);
             ::chmod((d / "shared").c_str(), 01777);
             ::symlink((d / "victim").c_str(), (d / "shared/t.log").c_str());
             ::lchown((d / "shared/t.log").c_str(), kOtherUid, kOtherGid);
             return d / "shared/t.log";
         },
         FileError::Unsafe, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !isRoot()) continue;
        ScratchDir d;
        const std::string target = c.make(d);
        const Snapshot before = snapshot(d);
        // In a child: an open that blocked would hang the test.
        const std::string report = inChild([&] {
            const OpenedFile f = openFileForWriting(target);
            if (f.fd >= 0) {
                // A descriptor that opens but cannot be written is reported apart from the error
                // name.
                const bool written = ::write(f.fd, "x", 1) == 1;
                ::close(f.fd);
                if (!written) return std::string("not writable");
            }
            return std::string(errorName(f.status.error));
        });
        EXPECT_EQ(report, errorName(c.expected));
        if (c.emptied != nullptr) {
            // Only the "x" written remains, so the old bytes were truncated on open.
            EXPECT_EQ(readRaw(d / c.emptied), Bytes{'x'});
        } else {
            EXPECT_EQ(snapshot(d), before);
        }
    }
    // A new file is the user's alone: a trace holds the pager's settings.
    ScratchDir d;
    const OpenedFile f = openFileForWriting(d / "fresh.log");
    ASSERT_GE(f.fd, 0);
    ::close(f.fd);
    // The fresh file gets the mode for new files less the umask, like a saved table.
    EXPECT_EQ(lstatOf(d / "fresh.log").st_mode & 07777, kNewFileMode & ~currentUmask());
}

// Whether two paths lead to one file: however spelt, through links, or not there yet.
TEST_F(SafeFile, SameTargetFollowsThePathsNotTheirSpelling) {
    // hard.tbl is a second name for a.tbl's inode and link.tbl is a symlink to it. The new.tbl
    // paths name no file yet and still match when they resolve to one place.
    writeRaw(dir / "a.tbl", kOld);
    writeRaw(dir / "b.tbl", kOld);
    ::symlink("a.tbl", (dir / "link.tbl").c_str());
    ::link((dir / "a.tbl").c_str(), (dir / "hard.tbl").c_str());
    ::mkdir((dir / "sub").c_str(), 0755);
    const struct {
        std::string a;
        std::string b;
        bool same;
    } cases[] = {
        {dir / "a.tbl", dir / "a.tbl", true},
        {dir / "a.tbl", dir / "./sub/../a.tbl", true},
        {dir / "a.tbl", dir / "link.tbl", true},
        {dir / "a.tbl", dir / "hard.tbl", true},
        {dir / "a.tbl", dir / "b.tbl", false},
        {dir / "new.tbl", dir / "sub/../new.tbl", true},
        {dir / "new.tbl", dir / "other.tbl", false},
        {dir / "new.tbl", dir / "a.tbl", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " " + c.b);
        EXPECT_EQ(sameTarget(c.a, c.b), c.same);
        // Checked both ways round, so the answer must not depend on the order of the arguments.
        EXPECT_EQ(sameTarget(c.b, c.a), c.same);
    }
}

// After a save, SIGTERM's handler and the calling thread's mask for SIGTERM and SIGINT must be
// what they were before it.
TEST_F(SafeFile, SignalHandlersAreGivenBack) {
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    sigset_t maskBefore;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);
    // t.tbl does not exist yet, so the save makes a new file.
    ASSERT_TRUE(replaceFile(dir / "t.tbl", kNew).ok());
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    sigset_t maskAfter;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
    EXPECT_EQ(sigismember(&maskAfter, SIGTERM), sigismember(&maskBefore, SIGTERM));
    EXPECT_EQ(sigismember(&maskAfter, SIGINT), sigismember(&maskBefore, SIGINT));
}

// Reading never opens anything but a regular file, so nothing can block it.
TEST_F(SafeFile, ReadsOnlyRegularFiles) {
    // Files shorter and longer than the 912-byte head, an empty file, a link to the long one, and
    // entries that are not regular files.
    writeRaw(dir / "short", pattern({100, 1}));
    writeRaw(dir / "long", pattern({3000, 2}));
    writeRaw(dir / "empty", Bytes{});
    ::symlink("long", (dir / "link").c_str());
    ::mkfifo((dir / "fifo").c_str(), 0644);
    ::symlink("fifo", (dir / "fifolink").c_str());
    ::mkdir((dir / "sub").c_str(), 0755);
    // Making a device node needs root; otherwise /dev/zero is used instead.
    if (isRoot()) ::mknod((dir / "zero").c_str(), S_IFCHR | 0666, makedev(1, 5));
    struct Case {
        std::string path;
        FileError expected;
        std::size_t headSize;
        std::uint64_t size;
    };
    const Case cases[] = {
        {dir / "short", FileError::None, 100, 100},
        {dir / "long", FileError::None, 912, 3000},
        {dir / "link", FileError::None, 912, 3000},
        {dir / "empty", FileError::None, 0, 0},
        {dir / "missing", FileError::NotFound, 0, 0},
        {dir / "fifo", FileError::NotRegularFile, 0, 0},
        {dir / "fifolink", FileError::NotRegularFile, 0, 0},
        {dir / "sub", FileError::NotRegularFile, 0, 0},
        {isRoot() ? dir / "zero" : "/dev/zero", FileError::NotRegularFile, 0, 0},
        {"/proc/self/stat", FileError::NotRegularFile, 0, 0},
        {"/proc/self/maps", FileError::NotRegularFile, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // head holds at most the 912 bytes asked for, while size is the whole length; refused
        // entries give 0 for both.
        const FileRead r = readRegularFile(c.path, 912);
        EXPECT_EQ(r.status.error, c.expected)
            << errorName(r.status.error) << " " << r.status.reason;
        EXPECT_EQ(r.head.size(), c.headSize);
        EXPECT_EQ(r.size, c.size);
    }
    const Bytes longFile = pattern({3000, 2});
    EXPECT_EQ(readRegularFile(dir / "long", 912).head,
              Bytes(longFile.begin(), longFile.begin() + 912));
    // The refusal's reason names the kind of entry found.
    EXPECT_EQ(readRegularFile(dir / "fifo", 912).status.reason, "is not a regular file (a FIFO)");
}

TEST_F(SafeFile, ReadRefusedToAnOrdinaryUser) {
    // An ordinary user reading a root-owned 0600 file gets AccessDenied, not NotFound or Io.
    if (!isRoot()) GTEST_SKIP() << "needs root to switch to an ordinary user";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    writeRaw(dir / "secret.tbl", kOld, 0600);
    const std::string report = inChild(
        [&]() -> std::string {
            return errorName(readRegularFile(dir / "secret.tbl", 912).status.error);
        },
        true);
    EXPECT_EQ(report, "AccessDenied");
}

TEST_F(SafeFile, NamesThatAreNotUtf8AreKept) {
    // The bytes 0xff and 0xfe are not valid UTF-8. The file must be made and listed under exactly
    // these bytes and read back through the same name.
    const std::string name = std::string("nf\xff\xfe.tbl");
    ASSERT_TRUE(replaceFile(dir / name, kNew).ok());
    EXPECT_EQ(dir.names(), std::vector<std::string>{name});
    const FileRead r = readRegularFile(dir / name, 912);
    EXPECT_TRUE(r.status.ok());
    EXPECT_EQ(r.head, kNew);
}

}  // namespace
}  // namespace tevra
