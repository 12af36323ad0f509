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

// The group a user joins to open `device`: the device's own group when that group may read
// and write it, else `fallback` (the group the system gives such devices).
std::string deviceGroup(const std::string& device, const std::string& fallback);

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
// A process (other than this one) that has `device` open; none when no process this user may
// look at does.
std::optional<LockHolder> processHolding(const std::string& device);

// The reason for an open of `device` that failed with `err`, with the hint that fits.
// `group` is the group that owns the device ("dialout" for a serial port when unknown).
std::string describeOpenError(int err, const std::string& group, const std::string& holder = {});

// Finds out why `device`, a serial port, could not be opened: gone, locked by another
// program, held exclusively, or not allowed. `fallback` is the reason the serial library
// gave, used when the device opens fine now.
std::string diagnoseSerialOpen(const std::string& device, const std::string& fallback,
                               const std::vector<std::string>& lockDirs = serialLockDirs());

}  // namespace tevra
