// The main window: menu, toolbar, the list of devices found by the last
// search (DeviceListView), the status bar, and the dispatch of the commands.
#pragma once

#include <wx/frame.h>
#include <wx/listctrl.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "comm/device_record.h"

class DeviceListView;

// The change log's report of a log that cannot be written: once, in the
// main window's status bar (the work goes on).
void show_change_log_failure(const std::string &message);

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

    DeviceListView &device_list() const { return *device_list_ctrl; }

    // Paints now what needs it, such as what a dialog just closed covered,
    // before a blocking exchange.
    void repaint_now();

    // The change log could not be written: said in the status bar, and kept
    // for a command whose own status texts would cover it.
    void note_change_log_failure(const wxString &text);
    const wxString &change_log_failure() const { return change_log_failure_text; }

private:
    void on_exit(wxCommandEvent &event);
    void on_about(wxCommandEvent &event);
    void on_search(wxCommandEvent &event);
    // Configure: the dialog on the selected row's record, then the settings write.
    void on_configure(wxCommandEvent &event);
    // A double click or Enter on a row: Configure on that row.
    void on_device_activated(wxListEvent &event);
    // Configure acts on exactly one selected row.
    void on_update_needs_selection(wxUpdateUIEvent &event);
    // Firmware and "Adresy po kolei…" on one selected row or more.
    void on_update_needs_any_selection(wxUpdateUIEvent &event);
    // "Zapisz ustawienia…" while the list has rows.
    void on_update_needs_rows(wxUpdateUIEvent &event);
    // Ctrl+A: every row selected.
    void on_select_all(wxCommandEvent &event);
    // The commands on many devices (PlanCommands).
    void on_save_settings(wxCommandEvent &event);
    void on_load_settings(wxCommandEvent &event);
    void on_number_addresses(wxCommandEvent &event);
    void on_change_log(wxCommandEvent &event);
    // Firmware: FirmwareCommand on the selected row's record, or
    // FirmwareBatchCommand on every selected row's when there are several.
    void on_firmware(wxCommandEvent &event);
    // How many devices Firmware loads at once.
    void on_firmware_parallel(wxCommandEvent &event);
    void on_copy(wxCommandEvent &event);
    void on_save_list(wxCommandEvent &event);

    // The DeviceFoundCallback of a search; the context is the MainFrame.
    // It only queues the record: the rows are added in batches, a few times
    // a second, so that what a row costs on a system never holds up the
    // discovery round (the socket would overflow meanwhile).
    static int on_device_found(void *context, DeviceRecord *record);
    // Adds the queued records' rows, and lets the window handle what keeps
    // it drawn (exposure, resizing).
    void add_found_rows();
    // What the status bar says when a search has ended.
    wxString search_outcome_text(unsigned long replies_lost) const;

    DeviceListView *device_list_ctrl = nullptr;
    wxString change_log_failure_text;
    // Devices found since the last search began, rows or queued.
    int device_count = 0;
    // Found and not yet a row, and when rows were last added.
    std::vector<DeviceRecord *> found_queue;
    std::chrono::steady_clock::time_point rows_added;

    wxDECLARE_EVENT_TABLE();
};
