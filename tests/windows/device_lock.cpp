// The device lock on Windows: a second holder of one device is refused at
// once with ERROR_BUSY, another device is free, and a release frees it.
#include <gtest/gtest.h>

#include "comm/device_lock.h"
#include "comm/errors.h"

namespace {

TEST(WindowsDeviceLock, OneHolderPerDeviceUntilReleased)
{
    const uint8_t mac[6] = {0x02, 0x54, 0x52, 0x00, 0x50, 0x01};
    const uint8_t other[6] = {0x02, 0x54, 0x52, 0x00, 0x50, 0x02};
    DeviceLock first, second, elsewhere;
    ASSERT_EQ(device_lock_take(mac, &first), ERROR_SUCCESS);
    EXPECT_EQ(device_lock_take(mac, &second), ERROR_BUSY);
    EXPECT_EQ(second.handle, -1);
    EXPECT_EQ(device_lock_take(other, &elsewhere), ERROR_SUCCESS);
    device_lock_release(&first);
    EXPECT_EQ(first.handle, -1);
    EXPECT_EQ(device_lock_take(mac, &second), ERROR_SUCCESS);
    device_lock_release(&second);
    device_lock_release(&elsewhere);
}

}  // namespace
