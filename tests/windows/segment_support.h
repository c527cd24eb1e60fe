// What the Windows network tests share: the refusal to run outside the
// private network, and the segments tests/windows/segments made, whose
// files they reach through wine's drive Z: (the Linux root).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "comm/device_record.h"

// Returns inside a private network namespace of tools/testnet with the
// segments made; anywhere else (Windows itself included) it says why and
// ends the process before any socket is opened.
void require_private_network();

// Segment n's directory (from 1), as a Windows path ("Z:\tmp\...\seg1").
std::string segment_path(int n, const std::string &file = "");
// The number of segments, and the population segment n plays.
int segment_count();
nlohmann::json segment_population(int n);
// What devsim of segment n logged, one event a line.
std::vector<nlohmann::json> segment_log(int n);
// A file's bytes; empty when it cannot be read.
std::vector<uint8_t> file_bytes(const std::string &path);

// The six bytes of "02-54-52-00-10-01".
std::vector<uint8_t> mac_bytes(const std::string &text);
// A fresh search of the given rounds (listening 500 ms each) and the record
// of this MAC, or nullptr.
DeviceRecord *search_for(const std::string &mac, int rounds);
size_t listed_devices();
