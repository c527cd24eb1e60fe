// Searches of the command-line front end: all devices, or until one MAC
// address has answered.
#pragma once

#include <cstdint>

#include "comm/device_record.h"

// The one socket of the communication layer, open for one command and
// closed (with the device list freed) at its end.
class TransportSession {
public:
    TransportSession();
    ~TransportSession();
    TransportSession(const TransportSession &) = delete;
    TransportSession &operator=(const TransportSession &) = delete;
    int code() const { return code_; }  // of opening it

private:
    int code_;
};

struct SearchParameters {
    int rounds = 0;        // 0: the tool's 4
    uint32_t listen = 0;   // ms a round; 0: the tool's 500
};

// A fresh search of the whole segment into the device list.
int search_devices(const SearchParameters &parameters);
// The search of a command over the whole segment in an open session: the
// session's code when it did not open, else the search's; after a search
// that succeeded, the dropped replies are said (report_dropped_replies).
int search_segment(const TransportSession &transport, const SearchParameters &parameters);
// A fresh search that ends as soon as the device with this MAC has answered;
// *found is its record, or nullptr when it did not answer.
int search_device(const SearchParameters &parameters, const uint8_t (&mac)[6],
                  DeviceRecord **found);
// The record of this MAC address in the device list, or nullptr.
DeviceRecord *listed_device(const uint8_t (&mac)[6]);
// Says once on standard error how many replies of further devices the
// search left out because the device list was full, and how many replies
// the system dropped for want of receive buffer; nothing when none.
void report_dropped_replies();
