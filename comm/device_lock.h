// One program at a time per device: a settings write or a firmware upload
// holds the device's lock for its whole length, so that two programs (two
// windows, a window and a script, two users) never interleave their requests
// to one device. The lock is advisory: every program of this system takes it,
// in write_settings and for each device of an upload.
//
// The contract, whatever the system:
// - take never waits: it takes the lock at once or returns ERROR_BUSY while
//   any other holder, of this process or another, of this user or another,
//   has it;
// - the lock is one per MAC address and machine: a lock file named after the
//   MAC in one folder that every user shares (/run/lock where every user may
//   make files in it, else /tmp; on Windows %ProgramData%\trnetcfg). An
//   existing file is opened for reading only, never created again; a new one
//   is created exclusively, readable by every user; the lock is taken on a
//   read-only descriptor or handle. So whoever made the file, every user's
//   programs see the lock;
// - the lock ends with release, with the object, or with the process however
//   it ends, so a crash never leaves a device held;
// - any other failure (no such folder, a file no user can read) is the
//   system's code (os_error; on Windows GetLastError's), and the caller sends
//   nothing.
#pragma once

#include <cstdint>

class DeviceLock {
public:
    DeviceLock() = default;
    ~DeviceLock() { release(); }
    DeviceLock(DeviceLock &&other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    DeviceLock &operator=(DeviceLock &&other) noexcept
    {
        if (this != &other) {
            release();
            handle_ = other.handle_;
            other.handle_ = -1;
        }
        return *this;
    }
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;

    // Takes the lock of the device with this MAC, ending the one this object
    // held: 0, ERROR_BUSY, or the system's code.
    int take(const uint8_t (&mac)[6]);
    void release();
    bool held() const { return handle_ != -1; }

private:
    intptr_t handle_ = -1;  // the lock file's descriptor or handle
};

// The folder of the lock files (UTF-8), for tests that play several users
// in a folder of their own; nullptr restores the system's.
void set_device_lock_folder(const char *folder);
