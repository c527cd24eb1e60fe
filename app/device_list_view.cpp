#include "app/device_list_view.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <wx/artprov.h>
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "app/command_ids.h"
#include "comm/discovery.h"
#include "comm/errors.h"
#include "rules/device_remarks.h"
#include "rules/display_text.h"
#include "rules/field_rules.h"

namespace {

// The widest text each column is expected to hold; the columns are sized to
// it. Remarks are often longer: the column shows the first of them.
const char *const COLUMN_TEMPLATE[LIST_COLUMN_COUNT] = {
    "XXXXXX",          "XXXXX",     "XXXXXXXXXXXXXXXX",        "VXX.XX.XX", "XX-XX-XX-XX-XX-XX",
    "XXX.XXX.XXX.XXX", "XXXXXXXXX", "XXXXXXXXXXXXXXXXXXXXXXXX"};
constexpr int COLUMN_PADDING = 10;
// The tint of a row with a problem: amber, a fifth over the list's background.
const wxColour PROBLEM_TINT(255, 176, 0);
constexpr double PROBLEM_TINT_SHARE = 0.22;

wxString utf8(const char *text) { return wxString::FromUTF8(text); }

uint32_t ip_of(const DeviceRecord &record)
{
    uint32_t ip;
    std::memcpy(&ip, record.ip_address, sizeof ip);
    return ip;
}

}  // namespace

wxColour problem_tint(const wxColour &background)
{
    auto blend = [](unsigned char tint, unsigned char base) {
        return wxColour::AlphaBlend(tint, base, PROBLEM_TINT_SHARE);
    };
    return wxColour(blend(PROBLEM_TINT.Red(), background.Red()),
                    blend(PROBLEM_TINT.Green(), background.Green()),
                    blend(PROBLEM_TINT.Blue(), background.Blue()));
}

// clang-format off
wxBEGIN_EVENT_TABLE(DeviceListView, wxListCtrl)
    EVT_LIST_COL_CLICK(ID_DEVICE_LIST, DeviceListView::on_column_click)
    EVT_LIST_DELETE_ALL_ITEMS(ID_DEVICE_LIST, DeviceListView::on_rows_deleted)
    EVT_CONTEXT_MENU(DeviceListView::on_context_menu)
    EVT_LIST_COL_END_DRAG(ID_DEVICE_LIST, DeviceListView::on_column_dragged)
wxEND_EVENT_TABLE()
// clang-format on

DeviceListView::DeviceListView(wxWindow *parent)
    : wxListCtrl(parent, ID_DEVICE_LIST, wxDefaultPosition, wxDefaultSize,
                 wxLC_REPORT, wxDefaultValidator, wxS("listCtrl"))
{
    // Asked for once: the system's settings are slow to query.
    problem_background = problem_tint(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    const wxBitmapBundle warning = wxArtProvider::GetBitmapBundle(wxASCII_STR(wxART_WARNING), wxASCII_STR(wxART_LIST));
    wxBitmap no_mark(warning.GetDefaultSize(), 32);
    no_mark.UseAlpha();
    {
        wxMemoryDC dc(no_mark);
        dc.SetBackground(*wxTRANSPARENT_BRUSH);
        dc.Clear();
    }
    wxVector<wxBitmapBundle> marks(2);
    marks[ROW_MARK_NONE] = wxBitmapBundle(no_mark);
    marks[ROW_MARK_PROBLEM] = warning;
    SetSmallImages(marks);

    for (int column = 0; column < LIST_COLUMN_COUNT; ++column)
        InsertColumn(column, utf8(LIST_COLUMN_HEADERS[column]), wxLIST_FORMAT_LEFT);
    // Each column fits a template row's text, not its header, plus a margin;
    // the first one its mark too.
    const long row = InsertItem(0, wxASCII_STR(COLUMN_TEMPLATE[0]), ROW_MARK_PROBLEM);
    for (int column = 1; column < LIST_COLUMN_COUNT; ++column)
        SetItem(row, column, wxASCII_STR(COLUMN_TEMPLATE[column]));
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column) {
        SetColumnWidth(column, wxLIST_AUTOSIZE);
        const int width = GetColumnWidth(column) + COLUMN_PADDING;
        SetColumnWidth(column, width);
        template_width_ += width;
    }
    remarks_template_width = GetColumnWidth(LIST_COLUMN_REMARKS);
    DeleteItem(row);

    wxWindow *area = row_area();
    area->Bind(wxEVT_SIZE, &DeviceListView::on_row_area_size, this);
    area->Bind(wxEVT_MOTION, &DeviceListView::on_row_area_motion, this);
    area->Bind(wxEVT_LEAVE_WINDOW, &DeviceListView::on_row_area_leave, this);
}

wxWindow *DeviceListView::row_area() const
{
#ifdef __WXMSW__
    return const_cast<DeviceListView *>(this);
#else
    // The toolkit's list names its row window only by a type it keeps to
    // itself: it is the child that is that object.
    for (wxWindow *child : GetChildren())
        if (dynamic_cast<void *>(child) == static_cast<void *>(m_mainWin))
            return child;
    return const_cast<DeviceListView *>(this);
#endif
}

long DeviceListView::row_at(const wxPoint &point) const
{
    int flags = 0;
    const long row = HitTest(point, flags);
    return row >= 0 && (flags & wxLIST_HITTEST_ONITEM) != 0 ? row : -1;
}

void DeviceListView::fit_last_column()
{
    int others = 0;
    for (int column = 0; column < LIST_COLUMN_REMARKS; ++column)
        others += GetColumnWidth(column);
    const int width = std::max(remarks_template_width, row_area()->GetClientSize().x - others);
    if (width != GetColumnWidth(LIST_COLUMN_REMARKS))
        SetColumnWidth(LIST_COLUMN_REMARKS, width);
}

void DeviceListView::on_row_area_size(wxSizeEvent &event)
{
    fit_last_column();
    event.Skip();
}

void DeviceListView::on_column_dragged(wxListEvent &event)
{
    // After the toolkit has taken the column's new width.
    CallAfter(&DeviceListView::fit_last_column);
    event.Skip();
}

void DeviceListView::on_row_area_motion(wxMouseEvent &event)
{
    event.Skip();
    const long row = row_at(event.GetPosition());
    if (row == tooltip_row)
        return;
    tooltip_row = row;
    const wxString remarks = row == -1 ? wxString() : remarks_of(record_of(row));
    if (remarks.empty())
        row_area()->UnsetToolTip();
    else
        row_area()->SetToolTip(remarks);
}

void DeviceListView::on_row_area_leave(wxMouseEvent &event)
{
    event.Skip();
    tooltip_row = -1;
    row_area()->UnsetToolTip();
}

DeviceRecord *DeviceListView::record_of(long row) const
{
    return reinterpret_cast<DeviceRecord *>(GetItemData(row));
}

void DeviceListView::add_row(DeviceRecord *record)
{
    // Text and item data in one insertion: the list measures every cell it
    // is given, so each call counts in a large segment.
    wxListItem item;
    item.SetId(GetItemCount());
    item.SetText(list_cell_text({record, wxString()}, LIST_COLUMN_MODEL));
    item.SetData(record);
    item.SetImage(ROW_MARK_NONE);
    const long row = InsertItem(item);
    first_reply_position.emplace(record, first_reply_position.size());
    show_cells(row, record);
}

bool DeviceListView::refresh_row(const DeviceRecord *record)
{
    const long row = FindItem(-1, wxPtrToUInt(record));
    if (row == wxNOT_FOUND)
        return false;
    show_cells(row, record);
    return true;
}

void DeviceListView::show_cells(long row, const DeviceRecord *record)
{
    // The remarks have a cell of their own, set with the row's marking.
    for (int column = LIST_COLUMN_MODEL + 1; column < LIST_COLUMN_COUNT; ++column)
        if (column != LIST_COLUMN_REMARKS)
            SetItem(row, column, list_cell_text({record, wxString()}, column));
    update_remarks(row, record);
    // The event loop does not run during a search, so a row in the visible
    // part of the list is painted now. A row below it would only cost a
    // repaint of rows that did not change: it is painted when scrolled to.
    if (row <= GetTopItem() + GetCountPerPage())
        Update();
}

void DeviceListView::clear_rows()
{
    DeleteAllItems();
    forget_rows();  // also for an empty list: a search starts in the order of first reply
    Update();
}

void DeviceListView::on_rows_deleted(wxListEvent &event)
{
    forget_rows();
    event.Skip();
}

void DeviceListView::forget_rows()
{
    // The records go with their rows (a search frees them next).
    records_by_ip.clear();
    first_reply_position.clear();
    row_remarks.clear();
    shown_ip.clear();
    silent_after_upload.clear();
    sort_column = -1;
    sort_ascending = true;
    RemoveSortIndicator();
}

DeviceRecord *DeviceListView::selected_record() const
{
    if (GetSelectedItemCount() != 1)
        return nullptr;
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return row == -1 ? nullptr : record_of(row);
}

void DeviceListView::select_all()
{
    for (long row = 0; row < GetItemCount(); ++row)
        SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

std::vector<DeviceRecord *> DeviceListView::selected_records() const
{
    std::vector<DeviceRecord *> records;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        records.push_back(record_of(row));
    return records;
}

std::vector<DeviceRecord *> DeviceListView::records_in_order() const
{
    std::vector<DeviceRecord *> records;
    for (long row = 0; row < GetItemCount(); ++row)
        records.push_back(record_of(row));
    return records;
}

wxString DeviceListView::remarks_of(const DeviceRecord *record) const
{
    const auto found = row_remarks.find(record);
    return found == row_remarks.end() ? wxString() : found->second;
}

void DeviceListView::set_silent_after_upload(const DeviceRecord *record, bool silent)
{
    if (silent)
        silent_after_upload.insert(record);
    else
        silent_after_upload.erase(record);
    refresh_row(record);
}

void DeviceListView::take_keyboard()
{
    SetFocus();
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row != -1)
        SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
}

void DeviceListView::update_remarks(long row, const DeviceRecord *record)
{
    // The rows of an address, in the order of first reply: only they are
    // looked at, so that a large segment costs the same for each row.
    const uint32_t ip = ip_of(*record);
    uint32_t previous_ip = ip;
    const auto shown = shown_ip.find(record);
    if (shown != shown_ip.end()) {
        previous_ip = shown->second;
        std::vector<const DeviceRecord *> &left = records_by_ip[previous_ip];
        left.erase(std::find(left.begin(), left.end(), record));
    }
    shown_ip[record] = ip;
    std::vector<const DeviceRecord *> &group = records_by_ip[ip];
    const size_t position = first_reply_position.at(record);
    group.insert(std::upper_bound(group.begin(), group.end(), position,
                                  [this](size_t place, const DeviceRecord *other) {
                                      return place < first_reply_position.at(other);
                                  }),
                 record);
    show_remarks(row, record);

    // A shared address marks every row that has it, and a row that leaves
    // an address may leave a lone device there.
    auto show_others = [this, record](uint32_t address) {
        if (address == 0)
            return;
        for (const DeviceRecord *other : records_by_ip[address]) {
            if (other == record)
                continue;
            const long other_row = FindItem(-1, wxPtrToUInt(other));
            if (other_row != wxNOT_FOUND)
                show_remarks(other_row, other);
        }
    };
    show_others(ip);
    if (previous_ip != ip)
        show_others(previous_ip);
}

void DeviceListView::show_remarks(long row, const DeviceRecord *record)
{
    DeviceRemarks remarks =
        device_remarks(*record, records_by_ip[ip_of(*record)], discovery_interfaces());
    remarks.silent_after_upload = silent_after_upload.count(record) != 0;
    const wxString text = remarks_text(remarks);
    row_remarks[record] = text;
    SetItem(row, LIST_COLUMN_REMARKS, text);
    if (row == tooltip_row) {
        if (text.empty())
            row_area()->UnsetToolTip();
        else
            row_area()->SetToolTip(text);
    }
    // The text keeps the list's colour: the tint under it follows the theme.
    const bool problem = remarks.names_problem();
    SetItemImage(row, problem ? ROW_MARK_PROBLEM : ROW_MARK_NONE);
    if (problem)
        SetItemBackgroundColour(row, problem_background);
    else if (GetItemBackgroundColour(row).IsOk())
        // A row's colour cannot be unset, only set back to the list's.
        SetItemBackgroundColour(row, GetBackgroundColour());
}

int DeviceListView::compare_rows(wxIntPtr first, wxIntPtr second, wxIntPtr context)
{
    const DeviceListView *view = reinterpret_cast<const DeviceListView *>(context);
    const auto *a = reinterpret_cast<const DeviceRecord *>(first);
    const auto *b = reinterpret_cast<const DeviceRecord *>(second);
    int order = 0;
    if (view->sort_column >= 0) {
        order = compare_entries(view->sort_column, {a, view->remarks_of(a)},
                                {b, view->remarks_of(b)});
        if (!view->sort_ascending)
            order = -order;
    }
    if (order != 0)
        return order;
    // Equal cells, and no column chosen: the order of first reply.
    const size_t position_a = view->first_reply_position.at(a);
    const size_t position_b = view->first_reply_position.at(b);
    return position_a < position_b ? -1 : position_a > position_b ? 1 : 0;
}

void DeviceListView::sort_rows()
{
    // The selection follows its devices to their new rows, the keyboard the first of them.
    const std::vector<DeviceRecord *> selected = selected_records();
    SortItems(compare_rows, reinterpret_cast<wxIntPtr>(this));
    if (sort_column >= 0)
        ShowSortIndicator(sort_column, sort_ascending);
    else
        RemoveSortIndicator();
    for (long row = 0; row < GetItemCount(); ++row)
        SetItemState(row, 0, wxLIST_STATE_SELECTED);
    long first = -1;
    for (const DeviceRecord *record : selected) {
        const long row = FindItem(-1, wxPtrToUInt(record));
        if (row == wxNOT_FOUND)
            continue;
        SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        if (first == -1 || row < first)
            first = row;
    }
    if (first != -1) {
        SetItemState(first, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        EnsureVisible(first);
    }
}

void DeviceListView::on_column_click(wxListEvent &event)
{
    const int column = event.GetColumn();
    if (column < 0 || column >= LIST_COLUMN_COUNT)
        return;
    sort_ascending = column == sort_column ? !sort_ascending : true;
    sort_column = column;
    sort_rows();
}

std::vector<ListRowText> DeviceListView::row_texts(bool selected_only) const
{
    std::vector<ListRowText> rows;
    for (const DeviceRecord *record : selected_only ? selected_records() : records_in_order())
        rows.push_back(list_row_text({record, remarks_of(record)}));
    return rows;
}

wxMenu *DeviceListView::make_menu() const
{
    wxMenu *menu = new wxMenu;
    menu->Append(ID_CONFIGURE, utf8("Konfiguracja"));
    menu->Append(ID_FIRMWARE, utf8("Firmware"));
    menu->Append(wxID_COPY, utf8("Kopiuj\tCtrl+C"));
    menu->Append(ID_SAVE_LIST, utf8("Zapisz listę…"));
    menu->AppendSeparator();
    menu->Append(ID_SAVE_SETTINGS, translated("Zapisz ustawienia…"));
    menu->Append(ID_NUMBER_ADDRESSES, translated("Adresy po kolei…"));
    return menu;
}

wxMenu *DeviceListView::make_list_menu() const
{
    wxMenu *menu = new wxMenu;
    menu->Append(ID_COPY_ALL, utf8("Kopiuj"));
    menu->Append(ID_SAVE_LIST, utf8("Zapisz listę…"));
    menu->AppendSeparator();
    menu->Append(ID_SAVE_SETTINGS, translated("Zapisz ustawienia…"));
    return menu;
}

std::unique_ptr<wxMenu> DeviceListView::context_menu_at(const wxPoint &screen_position)
{
    // From the keyboard: the menu of the selected row, if there is one.
    if (screen_position == wxDefaultPosition)
        return std::unique_ptr<wxMenu>(GetSelectedItemCount() > 0 ? make_menu() : make_list_menu());
    // The commands act on the selected rows: a row clicked outside them becomes the selection.
    const long row = row_at(row_area()->ScreenToClient(screen_position));
    if (row == -1)
        return std::unique_ptr<wxMenu>(make_list_menu());
    if (GetItemState(row, wxLIST_STATE_SELECTED) == 0) {
        for (long other = 0; other < GetItemCount(); ++other)
            SetItemState(other, 0, wxLIST_STATE_SELECTED);
        SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    return std::unique_ptr<wxMenu>(make_menu());
}

void DeviceListView::on_context_menu(wxContextMenuEvent &event)
{
    const std::unique_ptr<wxMenu> menu = context_menu_at(event.GetPosition());
    // From the keyboard the menu opens at the selected row, or the list's corner.
    wxPoint position = event.GetPosition();
    if (position == wxDefaultPosition) {
        const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        wxRect rect;
        position = row != -1 && GetItemRect(row, rect) ? rect.GetBottomLeft() : wxPoint(0, 0);
    } else {
        position = ScreenToClient(position);
    }
    // The menu's commands go up to the frame; Configure and Firmware are
    // enabled as in the main menu.
    PopupMenu(menu.get(), position);
}

int DeviceListView::copy_rows(bool every_row) const
{
    const bool selected_only = !every_row && GetSelectedItemCount() > 0;
    const wxString text = list_tsv(row_texts(selected_only));
    wxClipboardLocker clipboard;
    if (!clipboard)
        return ERROR_GEN_FAILURE;
    wxTheClipboard->SetData(new wxTextDataObject(text));
    // The text stays on the clipboard after the tool has ended.
    wxTheClipboard->Flush();
    return ERROR_SUCCESS;
}

int DeviceListView::save_rows()
{
    wxFileDialog dialog(wxGetTopLevelParent(this), utf8("Zapisz listę urządzeń"), wxEmptyString,
                        wxS("urzadzenia.csv"), wxS("Pliki CSV (*.csv)|*.csv|Wszystkie pliki|*.*"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return ERROR_SUCCESS;
    // The bytes belong to the strings, which must outlive them.
    const wxString csv = list_csv(row_texts(false));
    const wxScopedCharBuffer text = csv.utf8_str();
    errno = 0;
    // The toolkit's fopen takes the path as the system names files (wide on Windows).
    std::FILE *file = wxFopen(dialog.GetPath(), wxS("wb"));
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.length(), file) == text.length();
    if (file != nullptr && std::fclose(file) != 0)
        written = false;
    if (!written)
        return errno != 0 ? os_error(errno) : ERROR_GEN_FAILURE;
    return ERROR_SUCCESS;
}
