// The main window: menu, toolbar, the list of devices found by the last
// search, and the status bar.
#pragma once

#include <wx/frame.h>
#include <wx/listctrl.h>

#include <chrono>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "comm/device_record.h"
#include "rules/device_remarks.h"
#include "rules/device_table.h"

// Command ids shared by menu items, tools and the event table.
constexpr int ID_DEVICE_LIST = 1;  // the list control's window id; row activation runs Configure
constexpr int ID_SEARCH = 2;
constexpr int ID_CONFIGURE = 3;
constexpr int ID_FIRMWARE = 5;
constexpr int ID_SAVE_LIST = 6;  // the list's context menu: save the list as CSV
// The language menu's items: the choice is remembered for the next start.
constexpr int ID_LANGUAGE_POLISH = 7;
constexpr int ID_LANGUAGE_ENGLISH = 8;

class wxMenu;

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

    // The list's context menu: Configure, Firmware, copy and save.
    wxMenu *make_list_menu() const;
    // The remarks shown on the record's row ("uwagi"); empty when it has none.
    wxString remarks_of(const DeviceRecord *record) const;

private:
    // Builds the device list sized to its template row; returns the sum of
    // the column widths.
    int build_device_list();
    // Paints now what needs it, such as what a dialog just closed covered,
    // before a blocking exchange.
    void repaint_now();

    void on_exit(wxCommandEvent &event);
    void on_about(wxCommandEvent &event);
    void on_language(wxCommandEvent &event);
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

    // The list beyond the six columns: the remarks of each row (recomputed
    // for every row of the same address when a row is added or changed),
    // sorting by a column, copying and saving the rows.
    void update_remarks(long row, const DeviceRecord *record);
    void show_remarks(long row, const DeviceRecord *record);
    void forget_rows();
    void sort_rows();
    // The rows as shown: the selected one only, or all of them.
    std::vector<ListRowText> row_texts(bool selected_only) const;
    void on_column_click(wxListEvent &event);
    void on_rows_deleted(wxListEvent &event);
    void on_list_context_menu(wxContextMenuEvent &event);
    void on_copy(wxCommandEvent &event);
    void on_save_list(wxCommandEvent &event);
    // After an upload the device restarts: a short search for it refreshes
    // its row, or marks it as silent.
    void refresh_after_upload(DeviceRecord *record);
    static int compare_rows(wxIntPtr first, wxIntPtr second, wxIntPtr frame);

    wxListCtrl *device_list_ctrl = nullptr;
    // The place of each row's record in the order of first reply.
    std::unordered_map<const DeviceRecord *, size_t> first_reply_position;
    // The records of each address shown, in the order of first reply.
    std::unordered_map<uint32_t, std::vector<const DeviceRecord *>> records_by_ip;
    std::unordered_map<const DeviceRecord *, wxString> row_remarks;
    std::unordered_map<const DeviceRecord *, uint32_t> shown_ip;  // network order
    std::unordered_set<const DeviceRecord *> silent_after_upload;
    wxColour warning_background, warning_text;
    int sort_column = -1;  // -1: the order of first reply
    bool sort_ascending = true;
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
