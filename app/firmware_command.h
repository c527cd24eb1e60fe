// The Firmware command on one device: the file, the password of a protected
// device, the upload behind a progress dialog that can be cancelled (with a
// confirmation), a short search for the restarted device, and the outcome.
#pragma once

#include <chrono>
#include <string>

#include <wx/string.h>

#include "comm/device_record.h"

class DeviceListView;
class MainFrame;
class wxGauge;
class wxProgressDialog;
class wxStaticText;

// Asks for the firmware file and reads it once, whole: the bytes checked are
// the bytes sent, whatever comes to stand at the path afterwards. False when
// the user cancelled or the file was refused (the frame has shown why).
bool choose_firmware_file(MainFrame &frame, wxString *path, std::string *firmware);
// Asks for the password of a protected device and stores it as the device
// takes it. A character without a byte or a password no device holds would
// send something else than was typed: false then, with the reason shown and
// nothing stored, as when the user cancelled.
bool ask_firmware_password(MainFrame &frame, char (&stored)[RECORD_TEXT_SIZE]);

class FirmwareCommand {
public:
    // Errors go to the frame's show_error; the record's row is refreshed
    // after an upload.
    FirmwareCommand(MainFrame &frame, DeviceListView &list, DeviceRecord &record);
    FirmwareCommand(const FirmwareCommand &) = delete;
    FirmwareCommand &operator=(const FirmwareCommand &) = delete;

    // Runs the command to its end, every dialog closed.
    void run();

private:
    // The FirmwareProgress of the upload; the context is the FirmwareCommand.
    static int on_firmware_progress(void *context, unsigned percent);
    // After an upload the device restarts: a short search for it refreshes
    // its row, or marks it as silent.
    void refresh_after_upload();

    MainFrame &frame;
    DeviceListView &list;
    DeviceRecord &record;
    // The progress dialog while the upload runs, nullptr otherwise.
    wxProgressDialog *progress_dialog = nullptr;
    // Its gauge and message, which a new figure changes (nullptr when not found).
    wxGauge *progress_gauge = nullptr;
    wxStaticText *progress_message = nullptr;
    // The upload so far: the percentage the dialog shows, when the toolkit
    // last ran (to redraw it or to look for a press of Cancel), and whether
    // the user has confirmed stopping.
    int progress_percent = -1;
    std::chrono::steady_clock::time_point progress_polled;
    bool progress_stop_confirmed = false;
};
