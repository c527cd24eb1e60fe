// The device lock on Windows: a second holder of one device is refused at
// once with ERROR_BUSY, another device is free, and a release frees it; a
// lock file that another user made (readable, not writable, for this one)
// is locked through as it is.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "comm/device_lock.h"
#include "comm/errors.h"

namespace {

TEST(WindowsDeviceLock, OneHolderPerDeviceUntilReleased)
{
    const uint8_t mac[6] = {0x02, 0x54, 0x52, 0x00, 0x50, 0x01};
    const uint8_t other[6] = {0x02, 0x54, 0x52, 0x00, 0x50, 0x02};
    DeviceLock first, second, elsewhere;
    ASSERT_EQ(first.take(mac), ERROR_SUCCESS);
    EXPECT_EQ(second.take(mac), ERROR_BUSY);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(elsewhere.take(other), ERROR_SUCCESS);
    first.release();
    EXPECT_FALSE(first.held());
    EXPECT_EQ(second.take(mac), ERROR_SUCCESS);
    {
        DeviceLock scoped;
        EXPECT_EQ(scoped.take(other), ERROR_BUSY);
    }
    elsewhere = DeviceLock();  // the object's end ends its lock
    DeviceLock scoped;
    EXPECT_EQ(scoped.take(other), ERROR_SUCCESS);
}

// A lock file that this user may read but not write, as one another user
// made in %ProgramData%\trnetcfg is: a second holder finds the lock held
// instead of taking one elsewhere.
TEST(WindowsDeviceLock, ReadOnlyLockFileOfAnotherUserStillLocks)
{
    const uint8_t mac[6] = {0x02, 0x54, 0x52, 0x00, 0x50, 0x03};
    const char *shared = std::getenv("ProgramData");
    ASSERT_NE(shared, nullptr);
    const std::string path =
        std::string(shared) + "\\trnetcfg\\trnetcfg-02-54-52-00-50-03.lock";
    DeviceLock first, second;
    ASSERT_EQ(first.take(mac), ERROR_SUCCESS);
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(second.take(mac), ERROR_BUSY);
    first.release();
    EXPECT_EQ(second.take(mac), ERROR_SUCCESS);
    second.release();
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
