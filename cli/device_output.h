// What the search command prints of the devices found: the list's six
// columns as a table, or one JSON object per device.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "comm/device_record.h"
#include "comm/interfaces.h"

// remarks: the keys of the list's remarks for the device (remark_keys).
nlohmann::ordered_json device_json(const DeviceRecord &record,
                                   const std::vector<std::string> &remarks);
// "static", "bootp", "dhcp", or the number when the device reports another.
nlohmann::ordered_json address_mode_json(int32_t address_mode);
// The six columns of the list ("typ", "nr", "nazwa", "firmware", "MAC", "IP")
// with a header line, lined up; texts from the devices are made terminal-safe.
std::string device_table(const std::vector<const DeviceRecord *> &records);
// What --verbose adds on standard error after where the search looked: a
// line "02-54-52-00-00-01: inna podsieć niż eth0 (192.168.1.5/24, ...)" with
// the window's remarks for each device that has any, in list order.
std::string remarks_lines(const std::vector<const DeviceRecord *> &records,
                          const std::vector<NetInterface> &interfaces);
