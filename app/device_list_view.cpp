#include "app/device_list_view.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <wx/artprov.h>
#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include "app/command_ids.h"
#include "comm/discovery.h"
#include "comm/errors.h"
#include "rules/device_remarks.h"
#include "rules/device_table.h"
#include "rules/display_text.h"
#include "rules/field_rules.h"
#include "rules/file_save.h"

namespace {

// The widest text each column is expected to hold; the columns are sized to
// it. Remarks are often longer: their column takes the width the window
// leaves, and the row's tooltip shows them whole.
const char *const COLUMN_TEMPLATE[LIST_COLUMN_COUNT] = {
    "XXXXXX",          "XXXXX",     "XXXXXXXXXXXXXXXX",        "VXX.XX.XX", "XX-XX-XX-XX-XX-XX",
    "XXX.XXX.XXX.XXX", "XXXXXXXXX", "XXXXXXXXXXXXXXXXXXXXXXXX"};
constexpr int COLUMN_PADDING = 10;
// The tint of a row with a problem: amber, a fifth over the list's background.
const wxColour PROBLEM_TINT(255, 176, 0);
constexpr double PROBLEM_TINT_SHARE = 0.22;

wxString utf8(const char *text)
{
    return wxString::FromUTF8(text);
}

uint32_t ip_of(const DeviceRecord &record)
{
    uint32_t ip;
    std::memcpy(&ip, record.ip_address, sizeof ip);
    return ip;
}

// The toolkit's warning sign, at the list's small size.
wxBitmapBundle warning_mark()
{
    const wxSize size(16, 16);
#ifdef __WXMSW__
    // The message boxes' own sign: the system's stock picture that the
    // toolkit asks for first is a plain document's under wine.
    wxBitmap sign(wxIcon(wxASCII_STR("wxICON_WARNING")));
    if (sign.IsOk()) {
        wxImage image = sign.ConvertToImage();
        if (!image.HasAlpha())
            image.InitAlpha();
        return wxBitmapBundle(wxBitmap(image.Scale(size.x, size.y, wxIMAGE_QUALITY_HIGH)));
    }
#endif
    return wxArtProvider::GetBitmapBundle(wxASCII_STR(wxART_WARNING), wxASCII_STR(wxART_LIST),
                                          size);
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
                 wxLC_REPORT | wxLC_VIRTUAL, wxDefaultValidator, wxS("listCtrl"))
{
    // Asked for once: the system's settings are slow to query.
    problem_attr.SetBackgroundColour(
        problem_tint(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)));
    const wxBitmapBundle warning = warning_mark();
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
    Row sample{nullptr, {}, 0, true};
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column)
        sample.cells[size_t(column)] = wxASCII_STR(COLUMN_TEMPLATE[column]);
    rows.push_back(sample);
    SetItemCount(1);
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column) {
        SetColumnWidth(column, wxLIST_AUTOSIZE);
        const int width = GetColumnWidth(column) + COLUMN_PADDING;
        SetColumnWidth(column, width);
        template_width_ += width;
    }
    remarks_template_width = GetColumnWidth(LIST_COLUMN_REMARKS);
    rows.clear();
    SetItemCount(0);

    wxWindow *area = row_area();
    area->Bind(wxEVT_SIZE, &DeviceListView::on_row_area_size, this);
    area->Bind(wxEVT_MOTION, &DeviceListView::on_row_area_motion, this);
    area->Bind(wxEVT_LEAVE_WINDOW, &DeviceListView::on_row_area_leave, this);
}

wxString DeviceListView::OnGetItemText(long item, long column) const
{
    if (item < 0 || size_t(item) >= rows.size() || column < 0 || column >= LIST_COLUMN_COUNT)
        return wxString();
    return rows[size_t(item)].cells[size_t(column)];
}

int DeviceListView::OnGetItemImage(long item) const
{
    return OnGetItemColumnImage(item, 0);
}

int DeviceListView::OnGetItemColumnImage(long item, long column) const
{
    if (column != 0 || item < 0 || size_t(item) >= rows.size())
        return -1;
    return rows[size_t(item)].problem ? ROW_MARK_PROBLEM : ROW_MARK_NONE;
}

wxItemAttr *DeviceListView::OnGetItemAttr(long item) const
{
    // The text keeps the list's colour: the tint under it follows the theme.
    if (item < 0 || size_t(item) >= rows.size() || !rows[size_t(item)].problem)
        return nullptr;
    return const_cast<wxItemAttr *>(&problem_attr);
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
    const wxString remarks = row == -1 ? wxString() : rows[size_t(row)].cells[LIST_COLUMN_REMARKS];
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

void DeviceListView::add_rows(const std::vector<DeviceRecord *> &records)
{
    if (records.empty())
        return;
    const size_t first = rows.size();
    for (DeviceRecord *record : records) {
        const size_t row = rows.size();
        Row added{record, {}, row, false};
        added.cells[LIST_COLUMN_MODEL] = list_cell_text({record, wxString()}, LIST_COLUMN_MODEL);
        rows.push_back(added);
        row_index.emplace(record, row);
        show_cells(row);
    }
    SetItemCount(long(rows.size()));
    for (size_t row = first; row < rows.size(); ++row) {
        wxListEvent inserted(wxEVT_LIST_INSERT_ITEM, GetId());
        inserted.SetEventObject(this);
        inserted.m_itemIndex = long(row);
        GetEventHandler()->ProcessEvent(inserted);
    }
    // The event loop does not run during a search: the list is painted now,
    // once for the whole batch.
    Update();
}

bool DeviceListView::refresh_row(const DeviceRecord *record)
{
    const long row = row_of(record);
    if (row == -1)
        return false;
    show_cells(size_t(row));
    Update();
    return true;
}

void DeviceListView::show_cells(size_t row)
{
    Row &shown = rows[row];
    // The remarks have a cell of their own, set with the row's marking.
    for (int column = LIST_COLUMN_MODEL + 1; column < LIST_COLUMN_COUNT; ++column)
        if (column != LIST_COLUMN_REMARKS)
            shown.cells[size_t(column)] = list_cell_text({shown.record, wxString()}, column);
    update_remarks(row);
    if (long(row) < GetItemCount())
        RefreshItem(long(row));
}

void DeviceListView::clear_rows()
{
    forget_rows();  // also for an empty list: a search starts in the order of first reply
    // The selection goes with the rows: the toolkit keeps "every row" as a
    // state of its own, which would select the rows of the next search.
    if (GetItemCount() > 0)
        SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    SetItemCount(0);
    Refresh();
    Update();
}

void DeviceListView::on_rows_deleted(wxListEvent &event)
{
    // The rows go with the control's, whoever deleted them.
    forget_rows();
    event.Skip();
}

void DeviceListView::forget_rows()
{
    // The records go with their rows (a search frees them next).
    rows.clear();
    row_index.clear();
    records_by_ip.clear();
    shown_ip.clear();
    silent_after_upload.clear();
    tooltip_row = -1;
    row_area()->UnsetToolTip();
    sort_column = -1;
    sort_ascending = true;
    RemoveSortIndicator();
}

DeviceRecord *DeviceListView::record_at(long row) const
{
    return row >= 0 && size_t(row) < rows.size() ? rows[size_t(row)].record : nullptr;
}

long DeviceListView::row_of(const DeviceRecord *record) const
{
    const auto found = row_index.find(record);
    return found == row_index.end() ? -1 : long(found->second);
}

DeviceRecord *DeviceListView::selected_record() const
{
    if (GetSelectedItemCount() != 1)
        return nullptr;
    return record_at(GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void DeviceListView::select_all()
{
    // Row -1 stands for every row.
    if (GetItemCount() > 0)
        SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

std::vector<DeviceRecord *> DeviceListView::selected_records() const
{
    std::vector<DeviceRecord *> records;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        if (DeviceRecord *record = record_at(row))
            records.push_back(record);
    return records;
}

std::vector<DeviceRecord *> DeviceListView::records_in_order() const
{
    std::vector<DeviceRecord *> records;
    for (const Row &row : rows)
        records.push_back(row.record);
    return records;
}

wxString DeviceListView::remarks_of(const DeviceRecord *record) const
{
    const long row = row_of(record);
    return row == -1 ? wxString() : rows[size_t(row)].cells[LIST_COLUMN_REMARKS];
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

void DeviceListView::update_remarks(size_t row)
{
    // The rows of an address, in the order of first reply: only they are
    // looked at, so that a large segment costs the same for each row.
    const DeviceRecord *record = rows[row].record;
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
    const size_t position = rows[row].first_reply;
    group.insert(std::upper_bound(group.begin(), group.end(), position,
                                  [this](size_t place, const DeviceRecord *other) {
                                      return place < rows[row_index.at(other)].first_reply;
                                  }),
                 record);
    show_remarks(row);

    // A shared address marks every row that has it, and a row that leaves
    // an address may leave a lone device there.
    auto show_others = [this, record](uint32_t address) {
        if (address == 0)
            return;
        for (const DeviceRecord *other : records_by_ip[address]) {
            if (other == record)
                continue;
            const size_t other_row = row_index.at(other);
            show_remarks(other_row);
            if (long(other_row) < GetItemCount())
                RefreshItem(long(other_row));
        }
    };
    show_others(ip);
    if (previous_ip != ip)
        show_others(previous_ip);
}

void DeviceListView::show_remarks(size_t row)
{
    Row &shown = rows[row];
    DeviceRemarks remarks =
        device_remarks(*shown.record, records_by_ip[ip_of(*shown.record)], discovery_interfaces());
    remarks.silent_after_upload = silent_after_upload.count(shown.record) != 0;
    shown.cells[LIST_COLUMN_REMARKS] = remarks_text(remarks);
    shown.problem = remarks.names_problem();
    if (long(row) == tooltip_row) {
        if (shown.cells[LIST_COLUMN_REMARKS].empty())
            row_area()->UnsetToolTip();
        else
            row_area()->SetToolTip(shown.cells[LIST_COLUMN_REMARKS]);
    }
}

void DeviceListView::select_only(long row)
{
    // Row -1 stands for every row.
    SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    if (row != -1)
        SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void DeviceListView::sort_rows()
{
    // The selection follows its devices to their new rows, the keyboard the first of them.
    const std::vector<DeviceRecord *> selected = selected_records();
    std::stable_sort(rows.begin(), rows.end(), [this](const Row &a, const Row &b) {
        int order = 0;
        if (sort_column >= 0) {
            order = compare_entries(sort_column, {a.record, a.cells[LIST_COLUMN_REMARKS]},
                                    {b.record, b.cells[LIST_COLUMN_REMARKS]});
            if (!sort_ascending)
                order = -order;
        }
        // Equal cells, and no column chosen: the order of first reply.
        return order != 0 ? order < 0 : a.first_reply < b.first_reply;
    });
    for (size_t row = 0; row < rows.size(); ++row)
        row_index[rows[row].record] = row;
    // Another row is under the pointer now: the next move names it.
    tooltip_row = -1;
    row_area()->UnsetToolTip();
    if (sort_column >= 0)
        ShowSortIndicator(sort_column, sort_ascending);
    else
        RemoveSortIndicator();
    SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    long first = -1;
    for (const DeviceRecord *record : selected) {
        const long row = row_of(record);
        if (row == -1)
            continue;
        SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        if (first == -1 || row < first)
            first = row;
    }
    if (first != -1) {
        SetItemState(first, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        EnsureVisible(first);
    }
    Refresh();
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
    std::vector<ListRowText> texts;
    for (const DeviceRecord *record : selected_only ? selected_records() : records_in_order())
        texts.push_back(rows[size_t(row_of(record))].cells);
    return texts;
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
    menu->Append(ID_SAVE_ALL_SETTINGS, translated("Zapisz ustawienia…"));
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
    if (GetItemState(row, wxLIST_STATE_SELECTED) == 0)
        select_only(row);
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
    return save_file_whole(dialog.GetPath(), list_csv_file(row_texts(false)));
}
