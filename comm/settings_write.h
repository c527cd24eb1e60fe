// Sending the settings held in a record to its device.
#pragma once

#include "device_record.h"

constexpr uint32_t SETTINGS_ACK_BUDGET_MS = 5000;

int send_settings(DeviceRecord *record);
// The whole exchange, holding the device's lock (device_lock.h) for it:
// ERROR_BUSY, with nothing sent, while another program holds the device.
int write_settings(DeviceRecord *record);
