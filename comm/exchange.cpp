#include "comm/exchange.h"

#include "comm/boot_frame.h"
#include "comm/option_message.h"
#include "comm/transport.h"

namespace {

constexpr int BOOT_V1_STATUS = 243;
constexpr int BOOT_V2_STATUS = 44;

}  // namespace

int exchange_send(const Exchange &exchange, uint32_t *transaction)
{
    uint8_t request[UDP_BUFFER_SIZE];
    const int length = exchange.build(exchange.context, request);
    *transaction = transaction_counter;
    return udp_send_to_device(exchange.record, request, length, exchange.port);
}

bool exchange_matches(const Exchange &exchange, uint32_t transaction, int source_port,
                      const uint8_t *reply, int length)
{
    const DeviceRecord *record = exchange.record;
    return udp_reply_matches(exchange.port, source_port, reply, length, record->frame_version,
                             exchange.command, exchange.reply_type,
                             record->boot_frame + BOOT_OFFSET_CHADDR, transaction);
}

int exchange_verdict(const Exchange &exchange, const uint8_t *reply, int length)
{
    if (exchange.port == OPTION_PORT) {
        const unsigned status = option_status(reply, length);
        if (status == 0)
            return ERROR_SUCCESS;
        if (status == OPTION_STATUS_PASSWORD_REFUSED)
            return ERROR_INVALID_PASSWORD;
        return ERROR_INVALID_DATA;
    }
    const int version = exchange.record->frame_version;
    // A matched first-generation reply is a whole frame of 300 bytes.
    if (version != 1 && version != 2)
        return ERROR_SUCCESS;
    const uint8_t status = reply[version == 1 ? BOOT_V1_STATUS : BOOT_V2_STATUS];
    const bool refused =
        exchange.refusal == BootRefusal::nonzero_status ? status != 0 : status == 1;
    return refused ? ERROR_INVALID_PASSWORD : ERROR_SUCCESS;
}

int exchange_run(const Exchange &exchange)
{
    for (int attempt = 0; attempt < exchange.attempts; ++attempt) {
        uint32_t transaction = 0;
        int code = exchange_send(exchange, &transaction);
        if (code != ERROR_SUCCESS)
            return code;
        // Cleared, so that nothing of an earlier exchange can be read as a status.
        uint8_t reply[UDP_BUFFER_SIZE] = {};
        int source_port = 0, length = 0;
        uint32_t budget = exchange.budget_ms;
        const DeviceRecord *record = exchange.record;
        code = udp_await_reply(exchange.port, &source_port, reply, &length, record->frame_version,
                               exchange.command, exchange.reply_type,
                               record->boot_frame + BOOT_OFFSET_CHADDR, transaction, &budget);
        if (code == ERROR_TIMEOUT)
            continue;
        if (code != ERROR_SUCCESS)
            return code;
        return exchange_verdict(exchange, reply, length);
    }
    return ERROR_TIMEOUT;
}
