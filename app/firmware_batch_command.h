// The Firmware command on several devices at once: the file once (its
// dialog is the confirmation), one password for every protected device, then
// the uploads side by side (firmware_batch) behind FirmwareBatchDialog, a
// short search for each loaded device, and the window left open with the
// outcome. Also the setting of how many devices are loaded at once.
#pragma once

#include <chrono>
#include <vector>

#include "comm/device_record.h"
#include "comm/firmware_batch.h"
#include "rules/firmware_batch_text.h"

class DeviceListView;
class FirmwareBatchDialog;
class MainFrame;
class wxWindow;

class FirmwareBatchCommand {
public:
    // The records in the list's order. Errors go to the frame's show_error;
    // the rows of the loaded devices are refreshed.
    FirmwareBatchCommand(MainFrame &frame, DeviceListView &list,
                         std::vector<DeviceRecord *> records);
    FirmwareBatchCommand(const FirmwareBatchCommand &) = delete;
    FirmwareBatchCommand &operator=(const FirmwareBatchCommand &) = delete;

    // Runs the command to its end, every dialog closed.
    void run();

private:
    // The BatchProgress of the uploads; the context is the FirmwareBatchCommand.
    static int on_batch_progress(void *context, const UploadJob *jobs, size_t count);
    // The engine's jobs into the rows they stand for.
    void take_jobs(const UploadJob *jobs, size_t count);

    MainFrame &frame;
    DeviceListView &list;
    std::vector<DeviceRecord *> records;
    // A row per record; those the file does not fit are failed from the start.
    std::vector<BatchRow> rows;
    // The row of each job given to the uploads.
    std::vector<size_t> row_of_job;
    FirmwareBatchDialog *dialog = nullptr;
    // When the rows were last shown and the toolkit last ran, and whether
    // the user has confirmed stopping.
    std::chrono::steady_clock::time_point rows_shown, toolkit_ran;
    bool stop_confirmed = false;
};

// How many devices the window loads at once: the remembered setting
// (wxConfig), FIRMWARE_PARALLEL_DEFAULT until one is made.
unsigned firmware_parallel_setting();
void set_firmware_parallel_setting(unsigned parallel);
// Asks for that number (1 to FIRMWARE_PARALLEL_MOST) and remembers it.
void ask_firmware_parallel(wxWindow *parent);
