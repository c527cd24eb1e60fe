// The main window: menu, toolbar, the list of devices found by the last
// search, and the status bar.
#pragma once

#include <wx/frame.h>
#include <wx/listctrl.h>

#include "comm/device_record.h"

// Command ids shared by menu items, tools and the event table.
constexpr int ID_DEVICE_LIST = 1;  // the list control's window id; row activation runs Configure
constexpr int ID_SEARCH = 2;
constexpr int ID_CONFIGURE = 3;
constexpr int ID_FIRMWARE = 5;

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

    void on_exit(wxCommandEvent &event);
    void on_about(wxCommandEvent &event);
    void on_search(wxCommandEvent &event);
    // Configure: the dialog on the selected row's record, then the settings write.
    void on_configure(wxCommandEvent &event);
    // A double click or Enter on a row: Configure on that row.
    void on_device_activated(wxListEvent &event);
    void on_update_needs_selection(wxUpdateUIEvent &event);

    // The DeviceFoundCallback of a search; the context is the MainFrame.
    static int on_device_found(void *context, DeviceRecord *record);

    wxListCtrl *device_list_ctrl = nullptr;
    // Rows added since the last search began, which is also the next row's index.
    int device_count = 0;

    wxDECLARE_EVENT_TABLE();
};
