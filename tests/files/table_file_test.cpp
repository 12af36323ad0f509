/*
 * Checks the table file reader and writer against the raw bytes on disk. writeTableFile must store
 * a PagerTable byte for byte. readTableFile copies at most a table's worth of a file into a
 * caller's table and reports both bytes read and file size. checkTableFileWritable must predict a
 * save's error without creating anything. Each test works in its own ScratchDir, and tables are
 * pre-filled with a marker byte so any byte a read left alone shows up.
 */
#include "files/table_file.h"

#include <gtest/gtest.h>

#include "files/file_fixture.h"
#include "table/factory.h"

namespace tevra {
namespace {

using test::Bytes;
using test::pattern;
using test::readRaw;
using test::ScratchDir;
using test::writeRaw;

// Sets every byte to v, so any byte a read does not reach keeps a known value.
PagerTable filled(std::uint8_t v) {
    PagerTable t;
    t.bytes().fill(v);
    return t;
}

TEST(TableFile, SaveThenOpenGivesTheSameTable) {
    ScratchDir d;
    const PagerTable f = factoryImage();
    ASSERT_TRUE(writeTableFile(d / "f.tbl", f).ok());
    EXPECT_EQ(readRaw(d / "f.tbl"), Bytes(f.data(), f.data() + f.size()));
    // Pre-filling with 0xAA means the equality below only holds if the read overwrote every byte
    // where the factory image differs from 0xAA.
    PagerTable back = filled(0xAA);
    const TableFileRead r = readTableFile(d / "f.tbl", back);
    ASSERT_TRUE(r.ok()) << r.status.reason;
    EXPECT_EQ(r.bytesRead, kTableSize);
    EXPECT_EQ(r.fileSize, kTableSize);
    EXPECT_EQ(back, f);
}

// A short file fills the start of the table and leaves the rest; a long one gives its first
// 912 bytes.
TEST(TableFile, ShortAndLongFiles) {
    struct Case {
        std::size_t length;
        std::size_t used;
    };
    // The lengths sit on both sides of the 912-byte table size. fileSize always reports the real
    // length while bytesRead caps at 912, so 5000 reads 912.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{100, 100}, Case{911, 911}, Case{913, 912},
                         Case{5000, 912}}) {
        SCOPED_TRACE(c.length);
        ScratchDir d;
        const Bytes bytes = pattern({c.length, 5});
        writeRaw(d / "t.tbl", bytes);
        PagerTable t = filled(0xAA);
        const TableFileRead r = readTableFile(d / "t.tbl", t);
        ASSERT_TRUE(r.ok()) << r.status.reason;
        EXPECT_EQ(r.bytesRead, c.used);
        EXPECT_EQ(r.fileSize, c.length);
        for (std::size_t i = 0; i < kTableSize; ++i) {
            // With length 100, bytes 0 to 99 come from the file and bytes 100 to 911 must still be
            // 0xAA.
            ASSERT_EQ(t[i], i < c.used ? bytes[i] : 0xAA) << "byte " << i;
        }
    }
}

TEST(TableFile, FailedOpenLeavesTheTableAsItWas) {
    ScratchDir d;
    ::mkfifo((d / "fifo").c_str(), 0644);
    // A missing file, a FIFO, a directory and a procfs file, each of which readTableFile must
    // refuse with a non-empty reason.
    for (const std::string& path :
         {d / "missing.tbl", d / "fifo", d.path(), std::string("/proc/self/status")}) {
        SCOPED_TRACE(path);
        PagerTable t = filled(0x5A);
        const TableFileRead r = readTableFile(path, t);
        EXPECT_FALSE(r.ok());
        EXPECT_FALSE(r.status.reason.empty());
        // Comparing with a freshly filled table shows a failed read wrote nothing into t.
        EXPECT_EQ(t, filled(0x5A));
    }
}

TEST(TableFile, SaveOverALongerFileLeavesExactlyTheTable) {
    ScratchDir d;
    // The 3000-byte file with mode 0600 shows that a save truncates to exactly the table size and
    // keeps the existing permission bits.
    writeRaw(d / "t.tbl", pattern({3000, 1}), 0600);
    ASSERT_TRUE(writeTableFile(d / "t.tbl", filled(7)).ok());
    EXPECT_EQ(readRaw(d / "t.tbl"), Bytes(kTableSize, 7));
    EXPECT_EQ(test::lstatOf(d / "t.tbl").st_mode & 07777, 0600u);
}

TEST(TableFile, CheckBeforeWritingSaysWhatTheSaveWould) {
    ScratchDir d;
    writeRaw(d / "ro.tbl", pattern({912, 1}), 0444);
    EXPECT_EQ(checkTableFileWritable(d / "ro.tbl").error, FileError::ReadOnly);
    EXPECT_EQ(writeTableFile(d / "ro.tbl", filled(1)).error, FileError::ReadOnly);
    // A missing parent directory gives NotFound, while a new name in an existing directory passes
    // the check.
    EXPECT_EQ(checkTableFileWritable(d / "no/such.tbl").error, FileError::NotFound);
    EXPECT_TRUE(checkTableFileWritable(d / "new.tbl").ok());
    EXPECT_EQ(d.names(), std::vector<std::string>{"ro.tbl"}) << "a check creates nothing";
}

}  // namespace
}  // namespace tevra
