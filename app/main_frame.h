// The main window: menu, toolbar, the list of devices found by the last
// search, and the status bar.
#pragma once

#include <wx/frame.h>
#include <wx/listctrl.h>

#include <chrono>

#include "comm/device_record.h"

// Command ids shared by menu items, tools and the event table.
constexpr int ID_DEVICE_LIST = 1;  // the list control's window id; row activation runs Configure
constexpr int ID_SEARCH = 2;
constexpr int ID_CONFIGURE = 3;
constexpr int ID_FIRMWARE = 5;

class wxGauge;
class wxProgressDialog;
class wxStaticText;

class MainFrame : public wxFrame {
public:
    explicit MainFrame(const wxString &title);

    // Shows the message for an error code in the one error message box.
    void show_error(int code);
    // The record of the selected row, or nullptr when no row is selected.
    DeviceRecord *selected_device() const;
    // Adds a row for the record (update false) or refreshes the record's
    // row from column 1 on (update true). Returns 0.
    int show_device(DeviceRecord *record, bool update);

private:
    // Builds the device list sized to its template row; returns the sum of
    // the column widths.
    int build_device_list();
    // Paints now what needs it, such as what a dialog just closed covered,
    // before a blocking exchange.
    void repaint_now();

    void on_exit(wxCommandEvent &event);
    void on_about(wxCommandEvent &event);
    void on_search(wxCommandEvent &event);
    // Configure: the dialog on the selected row's record, then the settings write.
    void on_configure(wxCommandEvent &event);
    // A double click or Enter on a row: Configure on that row.
    void on_device_activated(wxListEvent &event);
    void on_update_needs_selection(wxUpdateUIEvent &event);
    void on_firmware(wxCommandEvent &event);

    // The DeviceFoundCallback of a search; the context is the MainFrame.
    static int on_device_found(void *context, DeviceRecord *record);
    // The FirmwareProgress of an upload; the context is the MainFrame.
    static int on_firmware_progress(void *context, unsigned percent);

    wxListCtrl *device_list_ctrl = nullptr;
    // Rows added since the last search began, which is also the next row's index.
    int device_count = 0;
    // The firmware progress dialog while an upload runs, nullptr otherwise.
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

    wxDECLARE_EVENT_TABLE();
};
