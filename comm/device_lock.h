// One program at a time per device: a settings write or a firmware upload
// holds the device's lock for its whole length, so that two programs (two
// windows, a window and a script) never interleave their requests to one
// device. The lock is advisory: every program of this system takes it.
//
// The contract, whatever the system:
// - device_lock_take never waits: it takes the lock at once or returns
//   ERROR_BUSY while any other holder, of this process or another, has it;
// - the lock is one per MAC address and machine, for every user: a lock
//   file named after the MAC in /run/lock, or in $XDG_RUNTIME_DIR where
//   /run/lock cannot be written;
// - the lock ends with device_lock_release, or with the process however it
//   ends, so a crash never leaves a device held;
// - any other failure (no folder for the lock file) is the system's code
//   (os_error), and the caller sends nothing.
#pragma once

#include <cstdint>

struct DeviceLock {
    int handle = -1;  // -1: not held
};

int device_lock_take(const uint8_t (&mac)[6], DeviceLock *lock);
// Ends a held lock; a lock not held is left as it is.
void device_lock_release(DeviceLock *lock);
