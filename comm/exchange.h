// One request to one device and the reply that judges it: the step that the
// settings write, every firmware block and the upload engine share. Each
// attempt builds the request afresh with a new transaction id, sends it out
// of the device's interface, and waits for the reply that matches it; a
// reply that came decides the outcome by the device's status in it.
#pragma once

#include <cstdint>

#include "device_record.h"

// Where a first-generation reply carries the device's status: byte 243 of
// frame version 1, byte 44 of frame version 2 (version 3 carries none).
// A settings acknowledgement refuses the password with any nonzero status,
// a firmware block's reply only with 1.
enum class BootRefusal { nonzero_status, status_one };

struct Exchange {
    const DeviceRecord *record;
    // BOOT_PORT or OPTION_PORT: the request's, and the only one its reply comes from.
    int port;
    int command;     // the command byte of a first-generation reply
    int reply_type;  // the type of a second-generation reply
    BootRefusal refusal;
    uint32_t budget_ms;  // how long each attempt waits
    int attempts;        // at least 1
    // Builds one attempt's request into request (UDP_BUFFER_SIZE bytes),
    // drawing its transaction id from transaction_counter; returns its length.
    int (*build)(const void *context, uint8_t *request);
    const void *context;
};

// Builds and sends one attempt; *transaction is the id it carries. A failed
// send is the socket layer's code.
int exchange_send(const Exchange &exchange, uint32_t *transaction);
// Whether a datagram is the reply to the attempt with this transaction id.
bool exchange_matches(const Exchange &exchange, uint32_t transaction, int source_port,
                      const uint8_t *reply, int length);
// The device's verdict in a reply that matched: 0; ERROR_INVALID_PASSWORD
// when it refused the password; ERROR_INVALID_DATA for a second-generation
// status other than 0 and 100, or no status option first.
int exchange_verdict(const Exchange &exchange, const uint8_t *reply, int length);
// The whole exchange, blocking: attempt after attempt until one is answered
// (its verdict is the result) or the last one was not (ERROR_TIMEOUT). A
// failed send or receive ends it at once with its code.
int exchange_run(const Exchange &exchange);
