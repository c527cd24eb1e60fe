// Finding every device of both generations by rounds of broadcast probes.
#pragma once

#include <cstdint>

#include <vector>

#include "device_record.h"
#include "interfaces.h"

// Called once for each new record; 0 goes on, anything else ends discovery
// with that code. The record stays owned by the device list.
using DeviceFoundCallback = int (*)(void *context, DeviceRecord *record);

constexpr int DISCOVERY_DEFAULT_ROUNDS = 4;
constexpr uint32_t DISCOVERY_DEFAULT_LISTEN_MS = 500;

int device_discover(const char *host, int rounds, uint32_t listen, uint32_t model, uint32_t serial,
                    DeviceFoundCallback callback, void *context);
int send_discovery_probes(const char *host);
int device_from_reply(int source_port, const uint8_t *message, int length, DeviceRecord **record);

// The machine's interfaces as the last round of probes found them, those the
// probes went out of marked probed; empty before the first search, or after
// a search to a named host. The front ends tell from them where a search
// looked and in which subnet each device answered.
const std::vector<NetInterface> &discovery_interfaces();

// A short search for one device already listed (after a firmware upload the
// device restarts with its new program): probes every round until the device
// with the record's MAC answers, then the record takes what that reply
// reports. Its place in the list, the interface and the passwords typed for
// it stay. ERROR_TIMEOUT when it did not answer in rounds x listen ms; the
// record is then unchanged. Other devices' replies are ignored.
int device_refresh(DeviceRecord *record, int rounds, uint32_t listen);
