// The main window's list of the devices found by the last search: one row
// per record (its item data is the record's address), the columns of
// rules/device_table.h, each row's remarks and their marking, sorting by a
// column, copying and saving the rows, and the list's context menu. The
// rows point into the device list; clear_rows() goes before the records.
#pragma once

#include <wx/listctrl.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "comm/device_record.h"
#include "rules/device_table.h"

class wxMenu;

class DeviceListView : public wxListCtrl {
public:
    // A report list with window id ID_DEVICE_LIST and the name "listCtrl",
    // each column sized to its template text.
    explicit DeviceListView(wxWindow *parent);
    // The sum of the column widths it was made with.
    int template_width() const { return template_width_; }

    // Adds a row at the end for the record.
    void add_row(DeviceRecord *record);
    // Shows the record anew in its row (the model cell stays); false when
    // the record has no row.
    bool refresh_row(const DeviceRecord *record);
    // Deletes every row, before the records they point to are freed; a new
    // list shows the order of first reply.
    void clear_rows();

    // The record of the first selected row, or nullptr.
    DeviceRecord *selected_record() const;
    // The records of the selected rows and of every row, in the list's order.
    std::vector<DeviceRecord *> selected_records() const;
    std::vector<DeviceRecord *> records_in_order() const;
    // The remarks shown on the record's row ("uwagi"); empty when it has none.
    wxString remarks_of(const DeviceRecord *record) const;
    // Marks (or unmarks) the record as silent since its firmware upload and
    // shows its row anew.
    void set_silent_after_upload(const DeviceRecord *record, bool silent);

    // The context menu: Configure, Firmware, copy and save.
    wxMenu *make_menu() const;
    // Copies the selected row, or every row when none is selected, to the
    // clipboard as tab-separated text; an error code.
    int copy_rows() const;
    // Asks for a file and saves every row in it as CSV; 0 also when the user
    // cancelled, else an error code.
    int save_rows();

private:
    // The row's cells from column 1 on; the model cell is set when the row is made.
    void show_cells(long row, const DeviceRecord *record);
    // The remarks of a row are recomputed for every row of the same address
    // when a row is added or changed.
    void update_remarks(long row, const DeviceRecord *record);
    void show_remarks(long row, const DeviceRecord *record);
    void forget_rows();
    void sort_rows();
    static int compare_rows(wxIntPtr first, wxIntPtr second, wxIntPtr view);
    // The rows as shown: the selected ones only, or all of them.
    std::vector<ListRowText> row_texts(bool selected_only) const;
    DeviceRecord *record_of(long row) const;

    void on_column_click(wxListEvent &event);
    void on_rows_deleted(wxListEvent &event);
    void on_context_menu(wxContextMenuEvent &event);

    int template_width_ = 0;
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

    wxDECLARE_EVENT_TABLE();
};
