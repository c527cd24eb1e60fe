// The main window's list of the devices found by the last search: one row
// per record, the columns of rules/device_table.h, each row's remarks and
// their marking, sorting by a column, copying and saving the rows, and the
// list's context menu. The rows point into the device list; clear_rows()
// goes before the records.
//
// The list is virtual: the rows are this class's own, and the toolkit asks
// for the cells of the rows it draws only. Adding rows costs the same on
// every system however many there are, so a search can add hundreds at
// once with one repaint.
#pragma once

#include <wx/listctrl.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "comm/device_record.h"
#include "rules/device_table.h"

class wxMenu;

// The picture at the start of each row: the toolkit's warning icon on a row
// whose remarks name a problem, an empty one of the same size on the others
// (so that the model texts stay in line).
enum RowMark { ROW_MARK_NONE, ROW_MARK_PROBLEM };

// The background of a row whose remarks name a problem: the list's own,
// tinted amber. Light on a light theme, dark on a dark one, so the list's
// text colour stays legible on it, and unlike the selection's colour.
wxColour problem_tint(const wxColour &background);

class DeviceListView : public wxListCtrl {
public:
    // A report list with window id ID_DEVICE_LIST and the name "listCtrl",
    // each column sized to its template text.
    explicit DeviceListView(wxWindow *parent);
    // The sum of the column widths it was made with.
    int template_width() const { return template_width_; }

    // Adds rows at the end for the records, in their order, and paints the
    // list once. Each row added is announced as a list that holds its own
    // rows announces it (wxEVT_LIST_INSERT_ITEM), for whoever watches.
    void add_rows(const std::vector<DeviceRecord *> &records);
    // Shows the record anew in its row (the model cell stays); false when
    // the record has no row.
    bool refresh_row(const DeviceRecord *record);
    // Deletes every row, before the records they point to are freed; a new
    // list shows the order of first reply.
    void clear_rows();

    // The record a row shows, or nullptr past the last row.
    DeviceRecord *record_at(long row) const;
    // The row that shows the record, or -1.
    long row_of(const DeviceRecord *record) const;
    // The record of the one selected row; nullptr when none or several are
    // selected (Configure and Firmware act on one device).
    DeviceRecord *selected_record() const;
    // The records of the selected rows and of every row, in the list's order.
    std::vector<DeviceRecord *> selected_records() const;
    std::vector<DeviceRecord *> records_in_order() const;
    // The remarks shown on the record's row ("uwagi"); empty when it has none.
    wxString remarks_of(const DeviceRecord *record) const;
    // Marks (or unmarks) the record as silent since its firmware upload and
    // shows its row anew.
    void set_silent_after_upload(const DeviceRecord *record, bool silent);
    // Selects every row (Ctrl+A).
    void select_all();

    // Gives the keyboard to the list, at the selected row, so that the next
    // arrow key moves from it: a dialog that closed (or a window disabled
    // under a progress dialog) leaves the keyboard nowhere.
    void take_keyboard();

    // The context menu of the rows: Configure, Firmware, copy, save, the
    // settings saved and the addresses in sequence.
    wxMenu *make_menu() const;
    // The context menu of the list itself: copy every row, save, every row's settings saved.
    wxMenu *make_list_menu() const;
    // The context menu for a right click at this point of the screen, or
    // from the keyboard (wxDefaultPosition): a click on a row that is not
    // selected selects that row alone first, and gets the rows' menu (a
    // click on a selected row keeps the selection); a click elsewhere the list's.
    std::unique_ptr<wxMenu> context_menu_at(const wxPoint &screen_position);
    // Copies the selected row (every row when none is selected, or with
    // every_row) to the clipboard as tab-separated text; an error code.
    int copy_rows(bool every_row) const;
    // Asks for a file and saves every row in it as CSV; 0 also when the user
    // cancelled, else an error code.
    int save_rows();

protected:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;
    int OnGetItemColumnImage(long item, long column) const override;
    wxItemAttr *OnGetItemAttr(long item) const override;

private:
    struct Row {
        DeviceRecord *record;
        // The cells as last shown: a record changes before its row is
        // refreshed (the settings dialog's edits), and the model cell is
        // set once.
        ListRowText cells;
        size_t first_reply;  // the place in the order of first reply
        bool problem = false;
    };

    // The window that holds the rows and takes the mouse over them: the
    // toolkit's own list draws them in a child window.
    wxWindow *row_area() const;
    // The last column ("uwagi") takes the width the others leave.
    void fit_last_column();
    // The row under a point of row_area(), or -1.
    long row_at(const wxPoint &point) const;

    // The row's cells from column 1 on, and the remarks of every row of
    // the record's address, old and new.
    void show_cells(size_t row);
    void update_remarks(size_t row);
    void show_remarks(size_t row);
    void forget_rows();
    void sort_rows();
    void select_only(long row);
    // The rows as shown: the selected ones only, or all of them.
    std::vector<ListRowText> row_texts(bool selected_only) const;

    void on_column_click(wxListEvent &event);
    void on_rows_deleted(wxListEvent &event);
    void on_context_menu(wxContextMenuEvent &event);
    void on_column_dragged(wxListEvent &event);
    void on_row_area_size(wxSizeEvent &event);
    // The whole remarks of the row under the pointer, as its tooltip.
    void on_row_area_motion(wxMouseEvent &event);
    void on_row_area_leave(wxMouseEvent &event);

    int template_width_ = 0;
    int remarks_template_width = 0;
    long tooltip_row = -1;
    // In the list's order.
    std::vector<Row> rows;
    std::unordered_map<const DeviceRecord *, size_t> row_index;
    // The records of each address shown, in the order of first reply.
    std::unordered_map<uint32_t, std::vector<const DeviceRecord *>> records_by_ip;
    std::unordered_map<const DeviceRecord *, uint32_t> shown_ip;  // network order
    std::unordered_set<const DeviceRecord *> silent_after_upload;
    wxItemAttr problem_attr;
    int sort_column = -1;  // -1: the order of first reply
    bool sort_ascending = true;

    wxDECLARE_EVENT_TABLE();
};
