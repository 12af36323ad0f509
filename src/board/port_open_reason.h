#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tevra {

// Why a port device could not be opened, as the technician reads it: one line that starts
// "cannot open: ", the system's reason and, where there is one, what to do about it.

// The hint for a device the user may not open; `group` is the group to join.
std::string permissionHint(const std::string& group);

// What a user who may not open `device` can do: join the device's own group when that group
// may read and write it; else who may open it ("only root may open it"). `fallback` is the
// group the system gives such devices, for a device that cannot be looked at.
std::string accessHint(const std::string& device, const std::string& fallback);

// A UUCP lock file (LCK..NAME) naming a process that still runs.
struct LockHolder {
    pid_t pid = 0;
    std::string process;  // its command name; empty when the system does not say
    std::string lockFile;
};

// The pid a lock file's contents name: a 4-byte file is a binary pid, anything else ASCII
// digits with optional blanks and a newline; 0 when they name none.
pid_t lockFilePid(const std::string& contents);

// The folders a serial port's lock file may be in, as serial programs keep them.
const std::vector<std::string>& serialLockDirs();
// The live holder of `device`'s lock file in one of `dirs`; none for a stale or absent lock.
std::optional<LockHolder> serialLockHolder(const std::string& device,
                                           const std::vector<std::string>& dirs);
// What clearStaleSerialLock did: removed a stale lock file, or found one it could not remove
// (`kept`: the file and the system's reason).
struct StaleLockSweep {
    bool removed = false;
    std::string kept;
};
// Removes `device`'s lock file, under the name Qt gives it, from each of `dirs` when the
// program that made it is gone: nobody holds an flock on the file, and it names no process (a
// program killed while it made the file leaves it empty, which Qt honours for half a minute),
// a process that no longer runs, or it is Qt's (pid, program and host lines: Qt keeps an flock
// on its lock file for as long as it holds the port, so a process now running under that pid
// is another one).
StaleLockSweep clearStaleSerialLock(const std::string& device,
                                    const std::vector<std::string>& dirs = serialLockDirs());
// A process (other than this one) that has `device` open; none when no process this user may
// look at does.
std::optional<LockHolder> processHolding(const std::string& device);
// The process that holds an flock on `device` (as serial programs lock the port they opened,
// whatever path they opened it by); none when no process does.
std::optional<LockHolder> flockHolding(const std::string& device);

// The reason for an open of `device` that failed with `err`, with the hint that fits.
// `accessHint` is what to do about a refusal (accessHint() above); none when empty.
std::string describeOpenError(int err, const std::string& accessHint,
                              const std::string& holder = {});

// Finds out why `device`, a serial port, could not be opened: gone, locked by another
// program (its lock file, or an flock on the device), held exclusively, or not allowed.
// `fallback` is the reason the serial library gave, used when the device opens fine now.
std::string diagnoseSerialOpen(const std::string& device, const std::string& fallback,
                               const std::vector<std::string>& lockDirs = serialLockDirs());

}  // namespace tevra
