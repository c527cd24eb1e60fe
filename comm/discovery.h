// Finding every device of both generations by rounds of broadcast probes.
#pragma once

#include <cstdint>

#include "device_record.h"

// Called once for each new record; 0 goes on, anything else ends discovery
// with that code. The record stays owned by the device list.
using DeviceFoundCallback = int (*)(void *context, DeviceRecord *record);

constexpr int DISCOVERY_DEFAULT_ROUNDS = 4;
constexpr uint32_t DISCOVERY_DEFAULT_LISTEN_MS = 500;

int device_discover(const char *host, int rounds, uint32_t listen, uint32_t model, uint32_t serial,
                    DeviceFoundCallback callback, void *context);
int send_discovery_probes(const char *host);
int device_from_reply(int source_port, const uint8_t *message, int length, DeviceRecord **record);
