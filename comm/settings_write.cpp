// Sending the settings held in a record to its device: one request, one
// acknowledgement, no retry.
#include "comm/settings_write.h"

#include "comm/boot_frame.h"
#include "comm/option_message.h"
#include "comm/transport.h"

namespace {

// Where a first-generation acknowledgement carries its status byte; nonzero
// means the device refused the password. Frame version 3 carries none.
constexpr int ACK_V1_STATUS = 243;
constexpr int ACK_V2_STATUS = 44;

int judge_acknowledgement(const DeviceRecord *record, const uint8_t *reply, int length)
{
    if (record->generation != GENERATION_BOOT) {
        const unsigned status = option_status(reply, length);
        if (status == 0)
            return ERROR_SUCCESS;
        if (status == OPTION_STATUS_PASSWORD_REFUSED)
            return ERROR_INVALID_PASSWORD;
        return ERROR_INVALID_DATA;
    }
    if (record->frame_version == 1 && reply[ACK_V1_STATUS] != 0)
        return ERROR_INVALID_PASSWORD;
    if (record->frame_version == 2 && reply[ACK_V2_STATUS] != 0)
        return ERROR_INVALID_PASSWORD;
    return ERROR_SUCCESS;
}

}  // namespace

int send_settings(DeviceRecord *record)
{
    uint8_t request[UDP_BUFFER_SIZE];
    int length;
    if (record->port == BOOT_PORT)
        length = build_boot_settings(request, record);
    else if (record->port == OPTION_PORT)
        length = build_option_settings(request, record);
    else
        return ERROR_GEN_FAILURE;
    return udp_send_to_device(record, request, length, record->port);
}

int write_settings(DeviceRecord *record)
{
    int code = send_settings(record);
    if (code != ERROR_SUCCESS)
        return code;

    // Building the request drew the transaction id it carries. The reply
    // buffer starts cleared, so a status byte behind a short datagram reads 0.
    uint8_t reply[UDP_BUFFER_SIZE] = {};
    int source_port = 0, length = 0;
    uint32_t budget = SETTINGS_ACK_BUDGET_MS;
    // Only the port of the record's generation answers: an acknowledgement
    // of the other generation from a device or a program that was not asked
    // must not pass for the device's.
    code = udp_await_reply(record->port, &source_port, reply, &length, record->frame_version,
                           BOOT_COMMAND_SETTINGS, OPTION_TYPE_ACK,
                           record->boot_frame + BOOT_OFFSET_CHADDR, transaction_counter, &budget);
    if (code != ERROR_SUCCESS)
        return code;
    code = judge_acknowledgement(record, reply, length);
    if (code != ERROR_SUCCESS)
        return code;

    if (record->set_new_password != 0)
        record->password_protected = record->new_password[0] != '\0' ? 1 : 0;
    return ERROR_SUCCESS;
}
