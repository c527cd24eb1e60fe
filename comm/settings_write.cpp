// Sending the settings held in a record to its device: one request, one
// acknowledgement, no retry.
#include "comm/settings_write.h"

#include "comm/boot_frame.h"
#include "comm/device_lock.h"
#include "comm/exchange.h"
#include "comm/option_message.h"
#include "comm/transport.h"

namespace {

// The request of the record's generation; building it draws its transaction id.
int build_settings(const void *context, uint8_t *request)
{
    const auto *record = static_cast<const DeviceRecord *>(context);
    return record->port == BOOT_PORT ? build_boot_settings(request, record)
                                     : build_option_settings(request, record);
}

// Only the port of the record's generation answers: an acknowledgement of
// the other generation from a device or a program that was not asked must
// not pass for the device's.
Exchange settings_exchange(const DeviceRecord *record)
{
    return Exchange{record,
                    record->port,
                    BOOT_COMMAND_SETTINGS,
                    OPTION_TYPE_ACK,
                    BootRefusal::nonzero_status,
                    SETTINGS_ACK_BUDGET_MS,
                    1,
                    build_settings,
                    record};
}

}  // namespace

int send_settings(DeviceRecord *record)
{
    if (record->port != BOOT_PORT && record->port != OPTION_PORT)
        return ERROR_GEN_FAILURE;
    uint32_t transaction = 0;
    return exchange_send(settings_exchange(record), &transaction);
}

int write_settings(DeviceRecord *record)
{
    if (record->port != BOOT_PORT && record->port != OPTION_PORT)
        return ERROR_GEN_FAILURE;
    // No other program writes to the device or loads it meanwhile.
    DeviceLock lock;
    int code = lock.take(record->mac);
    if (code == ERROR_SUCCESS)
        code = exchange_run(settings_exchange(record));
    if (code != ERROR_SUCCESS)
        return code;
    if (record->set_new_password != 0)
        record->password_protected = record->new_password[0] != '\0' ? 1 : 0;
    return ERROR_SUCCESS;
}
