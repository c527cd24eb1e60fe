#include "app/main_frame.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include <wx/accel.h>
#include <wx/clipbrd.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "app/config/dialog_conf.h"
#include "rules/display_text.h"
#include "rules/file_path.h"
#include "rules/file_save.h"
#include "rules/password_text.h"
#include "comm/discovery.h"
#include "comm/errors.h"
#include "comm/firmware.h"
#include "comm/settings_write.h"
#include "comm/transport.h"

#include "app/icons/app.xpm"
#include "app/icons/computer.xpm"
#include "app/icons/life_buoy.xpm"
#include "app/icons/magnifier.xpm"
#include "app/icons/tools.xpm"

namespace {

constexpr int COLUMN_COUNT = LIST_COLUMN_COUNT;
// The widest text each column is expected to hold; the columns are sized to
// it. Remarks are often longer: the column shows the first of them.
const char *const COLUMN_TEMPLATE[COLUMN_COUNT] = {
    "XXXXXX",          "XXXXX",     "XXXXXXXXXXXXXXXX",        "VXX.XX.XX", "XX-XX-XX-XX-XX-XX",
    "XXX.XXX.XXX.XXX", "XXXXXXXXX", "XXXXXXXXXXXXXXXXXXXXXXXX"};
constexpr int COLUMN_PADDING = 10;
constexpr int FRAME_EXTRA_WIDTH = 20;
// How often an upload lets the toolkit run: to redraw the progress dialog
// with a new figure, or to look for a press of Cancel.
constexpr std::chrono::milliseconds PROGRESS_INTERVAL(100);
const char PROGRESS_MESSAGE[] = "Trwa ładowanie firmware ... %u%%";
// How often a search lets the window handle exposure and resizing.
constexpr std::chrono::milliseconds WINDOW_UPDATE_INTERVAL(100);
// The short search for a device restarting after an upload: it answers at
// once when it is up, and is given some four seconds to come up.
constexpr int RESTART_SEARCH_ROUNDS = 8;
constexpr uint32_t RESTART_SEARCH_LISTEN_MS = 500;
// The status bar: the count (or the help of a menu item), then where the last search looked.
constexpr int STATUS_FIELD_SEARCHED = 1;

wxString utf8(const char *text) { return wxString::FromUTF8(text); }

uint32_t ip_of(const DeviceRecord &record)
{
    uint32_t ip;
    std::memcpy(&ip, record.ip_address, sizeof ip);
    return ip;
}

// "TR615 nr 1234 - firmware". A second-generation device has no model and
// serial numbers, only its own texts, which stand in for them.
wxString firmware_progress_title(const DeviceRecord &record)
{
    if (record.model == 0)
        return shown_record_text(record.model_name) + wxS(" nr ") +
               shown_record_text(record.serial_text) + wxS(" - firmware");
    return wxString::Format(wxS("TR%u nr %u - firmware"), unsigned(record.model), record.serial);
}

// The progress dialog's gauge and message, so that a new figure changes
// them alone; nullptr where the dialog is not made as expected (it then
// takes every figure through its own Update). The message is held at the
// width of the widest one ("... 100%"), so that a new figure does not make
// the toolkit lay the dialog out again.
void find_progress_controls(wxProgressDialog &dialog, wxGauge **gauge, wxStaticText **message)
{
    *gauge = nullptr;
    *message = nullptr;
    for (wxWindow *child : dialog.GetChildren()) {
        if (*gauge == nullptr)
            *gauge = dynamic_cast<wxGauge *>(child);
        if (*message == nullptr)
            *message = dynamic_cast<wxStaticText *>(child);
    }
    if (*message == nullptr)
        return;
    wxStaticText &text = **message;
    const wxString widest = wxString::Format(utf8(PROGRESS_MESSAGE), 100u);
    text.SetWindowStyleFlag(text.GetWindowStyleFlag() | wxST_NO_AUTORESIZE);
    text.SetMinSize(wxSize(text.GetTextExtent(widest).x, -1));
    dialog.Fit();
    dialog.Layout();
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_MENU(wxID_EXIT, MainFrame::on_exit)
    EVT_MENU(wxID_ABOUT, MainFrame::on_about)
    EVT_MENU(ID_SEARCH, MainFrame::on_search)
    EVT_MENU(ID_CONFIGURE, MainFrame::on_configure)
    EVT_LIST_ITEM_ACTIVATED(ID_DEVICE_LIST, MainFrame::on_device_activated)
    EVT_UPDATE_UI(ID_CONFIGURE, MainFrame::on_update_needs_selection)
    EVT_UPDATE_UI(ID_FIRMWARE, MainFrame::on_update_needs_selection)
    EVT_MENU(ID_FIRMWARE, MainFrame::on_firmware)
    EVT_LIST_COL_CLICK(ID_DEVICE_LIST, MainFrame::on_column_click)
    EVT_LIST_DELETE_ALL_ITEMS(ID_DEVICE_LIST, MainFrame::on_rows_deleted)
    EVT_CONTEXT_MENU(MainFrame::on_list_context_menu)
    EVT_MENU(wxID_COPY, MainFrame::on_copy)
    EVT_MENU(ID_SAVE_LIST, MainFrame::on_save_list)
wxEND_EVENT_TABLE()
// clang-format on

MainFrame::MainFrame(const wxString &title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              wxS("frame"))
{
    SetIcon(wxICON(app));

    const wxString search_help = utf8("Wyszukaj wszystkie urządzenia w lokalnym segmencie sieci");
    const wxString configure_help = utf8("Konfiguruj urządzenie wybrane z listy");
    const wxString firmware_help = utf8("Ładowanie firmware do wybranego urządzenia");
    const wxString about_help = utf8("Informacje o programie");

    wxMenu *menu = new wxMenu;
    menu->Append(ID_SEARCH, utf8("&Szukaj\tAlt-S"), search_help);
    menu->Append(ID_CONFIGURE, utf8("&Konfiguracja\tAlt-C"), configure_help);
    menu->Append(ID_FIRMWARE, utf8("&Firmware\tAlt-F"), firmware_help);
    menu->AppendSeparator();
    menu->Append(wxID_EXIT, utf8("&Wyjście\tAlt-X"), utf8("Zakończ działanie programu"));
    wxMenu *help = new wxMenu;
    help->Append(wxID_ABOUT, utf8("&O programie\tF1"), about_help);
    wxMenuBar *menu_bar = new wxMenuBar;
    menu_bar->Append(menu, utf8("&Menu"));
    menu_bar->Append(help, utf8("&Pomoc"));
    SetMenuBar(menu_bar);

    wxToolBar *tool_bar =
        CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT, wxID_ANY, wxS("toolbar"));
    tool_bar->SetToolBitmapSize(wxSize(16, 15));
    tool_bar->AddTool(ID_SEARCH, utf8("Szukaj"), wxBitmap(magnifier_xpm), wxNullBitmap,
                      wxITEM_NORMAL, search_help, search_help);
    tool_bar->AddTool(ID_CONFIGURE, utf8("Konfiguracja"), wxBitmap(tools_xpm), wxNullBitmap,
                      wxITEM_NORMAL, configure_help, configure_help);
    tool_bar->AddTool(ID_FIRMWARE, utf8("Firmware"), wxBitmap(computer_xpm), wxNullBitmap,
                      wxITEM_NORMAL, firmware_help, firmware_help);
    tool_bar->AddSeparator();
    tool_bar->AddTool(wxID_ABOUT, utf8("Pomoc"), wxBitmap(life_buoy_xpm), wxNullBitmap,
                      wxITEM_NORMAL, about_help, about_help);
    tool_bar->Realize();

    CreateStatusBar(2, wxSTB_DEFAULT_STYLE);

    // The toolkit's colours for a note that asks to be read, asked for once:
    // the system's settings are slow to query.
    warning_background = wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK);
    warning_text = wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT);

    // Ctrl+C copies the list's rows; the menus keep their items.
    wxAcceleratorEntry copy_key(wxACCEL_CTRL, 'C', wxID_COPY);
    SetAcceleratorTable(wxAcceleratorTable(1, &copy_key));

    // The window opens just wide enough for all the columns.
    const int width = build_device_list() + FRAME_EXTRA_WIDTH;
    SetSize(width, 3 * width / 4);

    SetStatusText(wxS("Ready"));
}

int MainFrame::build_device_list()
{
    device_list_ctrl = new wxListCtrl(this, ID_DEVICE_LIST, wxDefaultPosition, wxDefaultSize,
                                      wxLC_REPORT | wxLC_SINGLE_SEL, wxDefaultValidator, wxS("listCtrl"));
    for (int column = 0; column < COLUMN_COUNT; ++column)
        device_list_ctrl->InsertColumn(column, wxString::FromUTF8(LIST_COLUMN_HEADERS[column]),
                                       wxLIST_FORMAT_LEFT);

    // Each column fits a template row's text, not its header, plus a margin.
    const long row = device_list_ctrl->InsertItem(0, wxASCII_STR(COLUMN_TEMPLATE[0]));
    for (int column = 1; column < COLUMN_COUNT; ++column)
        device_list_ctrl->SetItem(row, column, wxASCII_STR(COLUMN_TEMPLATE[column]));
    int total_width = 0;
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        device_list_ctrl->SetColumnWidth(column, wxLIST_AUTOSIZE);
        const int width = device_list_ctrl->GetColumnWidth(column) + COLUMN_PADDING;
        device_list_ctrl->SetColumnWidth(column, width);
        total_width += width;
    }
    device_list_ctrl->DeleteItem(row);
    device_count = 0;
    return total_width;
}

void MainFrame::show_error(int code)
{
    wxMessageBox(error_text(code), utf8("Błąd"), wxOK | wxICON_ERROR, this);
}

DeviceRecord *MainFrame::selected_device() const
{
    const long row = device_list_ctrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row == -1)
        return nullptr;
    return reinterpret_cast<DeviceRecord *>(device_list_ctrl->GetItemData(row));
}

int MainFrame::show_device(DeviceRecord *record, bool update)
{
    long row;
    if (update) {
        row = device_list_ctrl->FindItem(-1, wxPtrToUInt(record));
        if (row == wxNOT_FOUND)
            return 0;
    } else {
        // Text and item data in one insertion: the list measures every cell
        // it is given, so each call counts in a large segment.
        wxListItem item;
        item.SetId(device_count++);
        item.SetText(shown_record_text(record->model_name));
        item.SetData(record);
        row = device_list_ctrl->InsertItem(item);
    }
    device_list_ctrl->SetItem(row, 1, shown_record_text(record->serial_text));
    device_list_ctrl->SetItem(row, 2, shown_record_text(record->name));
    device_list_ctrl->SetItem(row, 3, shown_record_text(record->firmware_text));
    device_list_ctrl->SetItem(row, 4, mac_text(record->mac));
    device_list_ctrl->SetItem(row, 5, ip_text(record->ip_address));
    if (!update)
        first_reply_position.emplace(record, first_reply_position.size());
    device_list_ctrl->SetItem(row, LIST_COLUMN_INTERFACE,
                              list_cell_text({record, wxString()}, LIST_COLUMN_INTERFACE));
    update_remarks(row, record);
    // The event loop does not run during a search, so a row in the visible
    // part of the list is painted now. A row below it would only cost a
    // repaint of rows that did not change: it is painted when scrolled to.
    const long last_visible = device_list_ctrl->GetTopItem() + device_list_ctrl->GetCountPerPage();
    if (row <= last_visible)
        device_list_ctrl->Update();
    return 0;
}

int MainFrame::on_device_found(void *context, DeviceRecord *record)
{
    MainFrame *frame = static_cast<MainFrame *>(context);
    frame->show_device(record, false);
    // A search blocks the event loop for seconds; now and then the window
    // handles what keeps it drawn (exposure, resizing), so that a window
    // resized during the search is not left unpainted. Clicks and keys wait
    // for the end of the search, as before.
    static std::chrono::steady_clock::time_point last_window_update;
    const auto now = std::chrono::steady_clock::now();
    wxEventLoopBase *const loop = wxEventLoopBase::GetActive();
    if (loop != nullptr && now - last_window_update >= WINDOW_UPDATE_INTERVAL) {
        last_window_update = now;
        loop->YieldFor(wxEVT_CATEGORY_UI);
    }
    return 0;
}

void MainFrame::on_exit(wxCommandEvent &)
{
    Close(true);
}

void MainFrame::on_about(wxCommandEvent &)
{
    wxMessageBox(about_text(), utf8("O programie"), wxOK | wxCENTRE, nullptr);
}

void MainFrame::on_search(wxCommandEvent &)
{
    // The rows go before the records they point to.
    device_list_ctrl->DeleteAllItems();
    forget_rows();  // also for an empty list: a search starts in the order of first reply
    device_list_ctrl->Update();
    device_count = 0;
    device_list_free();
    SetStatusText(wxEmptyString, STATUS_FIELD_SEARCHED);

    int code;
    {
        wxBusyCursor busy;
        SetStatusText(utf8("Czekaj, trwa wyszukiwanie ..."));
        GetStatusBar()->Update();
        // The window is kept drawn during the search (on_device_found); the
        // help of a tool under the pointer must not replace the status text.
        SetStatusBarPane(-1);
        code = device_discover(nullptr, 0, 0, 0, 0, on_device_found, this);
        SetStatusBarPane(0);
    }
    if (code != 0)
        show_error(code);
    wxString found = wxString::Format(utf8("Ilość znalezionych urządzeń: %u"), unsigned(device_count));
    // A full list says once how many replies of further devices it left out.
    if (device_list_dropped() != 0)
        found += wxString::Format(utf8(" (lista pełna, pominięte odpowiedzi: %lu)"),
                                  device_list_dropped());
    SetStatusText(found);
    SetStatusText(searched_interfaces_text(discovery_interfaces()), STATUS_FIELD_SEARCHED);
}

void MainFrame::on_configure(wxCommandEvent &)
{
    // A click queued while a search emptied the list finds no row.
    DeviceRecord *record = selected_device();
    if (record == nullptr)
        return;
    if (needs_newer_program(*record)) {
        wxMessageBox(translated(TEXT_NEEDS_NEWER_PROGRAM), translated(TEXT_ERROR_CAPTION),
                     wxOK | wxICON_ERROR, nullptr);
        return;
    }

    DialogConf dialog(this, record);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The write blocks the window for up to 5 s: it shows that it works, and
    // what the closed dialog covered is drawn again first.
    int code;
    {
        wxBusyCursor busy;
        repaint_now();
        // The record holds the edits from here on, whatever the write's
        // outcome. Another program writing to or loading this device makes
        // it wait its turn.
        code = write_settings(record);
    }
    if (code != 0) {
        show_error(code);
        return;
    }
    wxMessageBox(translated("Ustawienia zostały zmienione"), translated("Zmiana ustawień"),
                 wxOK | wxICON_INFORMATION, this);
    show_device(record, true);
}

void MainFrame::repaint_now()
{
    // The server reports what a closed window uncovered as exposure; the
    // window handles it (and nothing of the user's input) and paints at once.
    Update();
    if (wxEventLoopBase *const loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_UI);
    Update();
}

void MainFrame::on_device_activated(wxListEvent &)
{
    wxCommandEvent command;
    on_configure(command);
}

void MainFrame::on_update_needs_selection(wxUpdateUIEvent &event)
{
    event.Enable(device_list_ctrl->GetSelectedItemCount() > 0);
}

void MainFrame::on_firmware(wxCommandEvent &)
{
    DeviceRecord *record = selected_device();
    if (record == nullptr)
        return;

    wxFileDialog file_dialog(this, utf8("Wybierz plik firmware do załadowania"), wxEmptyString,
                             wxEmptyString, wxS("Pliki firmware (*.fw)|*.fw|Wszystkie pliki|*.*"),
                             wxFD_OPEN);
    if (file_dialog.ShowModal() != wxID_OK)
        return;
    // Read once, here: the bytes checked are the bytes sent, whatever comes
    // to stand at the path while the password is asked for.
    std::string firmware;
    const int read_code = firmware_read_file(system_path(file_dialog.GetPath()).c_str(), &firmware);
    if (read_code != ERROR_SUCCESS) {
        show_error(read_code);
        return;
    }

    if (record->password_protected) {
        wxPasswordEntryDialog password_dialog(
            this, utf8("Dostęp do urządzenia jest zabezpieczony hasłem:"), utf8("Podaj hasło"),
            wxEmptyString, wxOK | wxCANCEL | wxCENTRE);
        if (password_dialog.ShowModal() != wxID_OK)
            return;
        // A character without a byte or a password no device holds would
        // send something else than was typed.
        wxString refused;
        const PasswordFit fit =
            store_password(password_dialog.GetValue(), record->current_password, &refused);
        if (fit == PasswordFit::refused_character) {
            wxMessageBox(translated(TEXT_PASSWORD_CHARACTER, password_character_label(refused)),
                         translated(TEXT_ERROR_CAPTION), wxOK | wxICON_ERROR, this);
            return;
        }
        if (fit == PasswordFit::too_long) {
            show_error(ERROR_INVALID_PASSWORD);
            return;
        }
    }

    wxProgressDialog progress(firmware_progress_title(*record), wxEmptyString, 100, this,
                              wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    progress_dialog = &progress;
    find_progress_controls(progress, &progress_gauge, &progress_message);
    progress_percent = -1;
    progress_polled = std::chrono::steady_clock::now();
    progress_stop_confirmed = false;
    int code;
    {
        // Each block's wait blocks the window, up to 4 s on a silent device.
        wxBusyCursor busy;
        code = firmware_load_data(record, reinterpret_cast<const uint8_t *>(firmware.data()),
                                  firmware.size(), on_firmware_progress, this);
    }
    progress_dialog = nullptr;
    progress_gauge = nullptr;
    progress_message = nullptr;

    if (code == ERROR_SUCCESS)
        refresh_after_upload(record);
    if (code == ERROR_SUCCESS)
        wxMessageBox(utf8("Program został załadowany"), utf8("Ładowanie firmware"),
                     wxOK | wxICON_INFORMATION, this);
    else
        show_error(code);
}

int MainFrame::on_firmware_progress(void *context, unsigned percent)
{
    MainFrame *frame = static_cast<MainFrame *>(context);
    wxProgressDialog *dialog = frame->progress_dialog;
    // A stop once confirmed holds for every later call: the upload does not
    // look at the result of its first and last calls.
    if (frame->progress_stop_confirmed)
        return ERROR_OPERATION_ABORTED;

    // Redrawing the dialog costs far more than a block exchange, so it is
    // redrawn only for a new figure and at most every PROGRESS_INTERVAL,
    // the first and the last figure always. Between two redraws the toolkit
    // looks for a press of Cancel as often.
    const auto now = std::chrono::steady_clock::now();
    const bool due = now - frame->progress_polled >= PROGRESS_INTERVAL;
    auto message = [percent] {
        return wxString::Format(utf8(PROGRESS_MESSAGE), percent);
    };
    bool go_on;
    if (int(percent) != frame->progress_percent &&
        (due || frame->progress_percent < 0 || percent == 100)) {
        const bool first_or_last = frame->progress_percent < 0 || percent == 100;
        frame->progress_percent = int(percent);
        frame->progress_polled = now;
        if (first_or_last || frame->progress_gauge == nullptr ||
            frame->progress_message == nullptr) {
            go_on = dialog->Update(int(percent), message());
        } else {
            // The dialog's own Update lets the toolkit run three times and
            // forces a repaint before it changes anything. Between
            // the first figure (which puts the dialog on the screen) and the
            // last (which hides it) only the gauge and the message change:
            // they are set here, and the toolkit runs once, to paint them and
            // to take a press of Cancel.
            frame->progress_gauge->SetValue(int(percent));
            frame->progress_message->SetLabel(message());
            wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
            go_on = !dialog->WasCancelled();
        }
    } else {
        if (due) {
            frame->progress_polled = now;
            wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
        }
        go_on = !dialog->WasCancelled();
    }
    if (go_on)
        return 0;

    // The question waits for the user, not for the device: no busy cursor
    // (on_firmware's) over it.
    const bool busy = wxIsBusy();
    if (busy)
        wxEndBusyCursor();
    const int answer = wxMessageBox(
        utf8("Czy na pewno chcesz przerwać operację\nładowania firmware do urządzenia ?"),
        dialog->GetTitle(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr);
    if (busy)
        wxBeginBusyCursor();
    if (answer == wxYES) {
        frame->progress_stop_confirmed = true;
        return ERROR_OPERATION_ABORTED;
    }
    // Cancel works again and has the keyboard back, so that a second Space
    // or Return reaches it; the figure that the press held back is shown.
    dialog->Resume();
    if (wxWindow *cancel = dialog->FindWindow(wxID_CANCEL))
        cancel->SetFocus();
    dialog->Update(int(percent), message());
    return 0;
}

// ---- The list beyond the six columns: remarks, order, copy and save ----

void MainFrame::on_rows_deleted(wxListEvent &event)
{
    forget_rows();
    event.Skip();
}

void MainFrame::forget_rows()
{
    // The records go with their rows (a search frees them next), and a new
    // search shows the order of first reply.
    records_by_ip.clear();
    first_reply_position.clear();
    row_remarks.clear();
    shown_ip.clear();
    silent_after_upload.clear();
    sort_column = -1;
    sort_ascending = true;
    device_list_ctrl->RemoveSortIndicator();
}

wxString MainFrame::remarks_of(const DeviceRecord *record) const
{
    const auto found = row_remarks.find(record);
    return found == row_remarks.end() ? wxString() : found->second;
}

void MainFrame::update_remarks(long row, const DeviceRecord *record)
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
            const long other_row = device_list_ctrl->FindItem(-1, wxPtrToUInt(other));
            if (other_row != wxNOT_FOUND)
                show_remarks(other_row, other);
        }
    };
    show_others(ip);
    if (previous_ip != ip)
        show_others(previous_ip);
}

void MainFrame::show_remarks(long row, const DeviceRecord *record)
{
    DeviceRemarks remarks =
        device_remarks(*record, records_by_ip[ip_of(*record)], discovery_interfaces());
    remarks.silent_after_upload = silent_after_upload.count(record) != 0;
    const wxString text = remarks_text(remarks);
    row_remarks[record] = text;
    device_list_ctrl->SetItem(row, LIST_COLUMN_REMARKS, text);
    if (remarks.names_problem()) {
        device_list_ctrl->SetItemBackgroundColour(row, warning_background);
        device_list_ctrl->SetItemTextColour(row, warning_text);
    } else if (device_list_ctrl->GetItemBackgroundColour(row).IsOk()) {
        // A row's colours cannot be unset, only set back to the list's.
        device_list_ctrl->SetItemBackgroundColour(row, device_list_ctrl->GetBackgroundColour());
        device_list_ctrl->SetItemTextColour(row, device_list_ctrl->GetForegroundColour());
    }
}

int MainFrame::compare_rows(wxIntPtr first, wxIntPtr second, wxIntPtr context)
{
    const MainFrame *frame = reinterpret_cast<const MainFrame *>(context);
    const auto *a = reinterpret_cast<const DeviceRecord *>(first);
    const auto *b = reinterpret_cast<const DeviceRecord *>(second);
    int order = 0;
    if (frame->sort_column >= 0) {
        order = compare_entries(frame->sort_column, {a, frame->remarks_of(a)},
                                {b, frame->remarks_of(b)});
        if (!frame->sort_ascending)
            order = -order;
    }
    if (order != 0)
        return order;
    // Equal cells, and no column chosen: the order of first reply.
    const size_t position_a = frame->first_reply_position.at(a);
    const size_t position_b = frame->first_reply_position.at(b);
    return position_a < position_b ? -1 : position_a > position_b ? 1 : 0;
}

void MainFrame::sort_rows()
{
    // The selection follows its device to the device's new row.
    const DeviceRecord *selected = selected_device();
    device_list_ctrl->SortItems(compare_rows, reinterpret_cast<wxIntPtr>(this));
    if (sort_column >= 0)
        device_list_ctrl->ShowSortIndicator(sort_column, sort_ascending);
    else
        device_list_ctrl->RemoveSortIndicator();
    if (selected != nullptr) {
        const long row = device_list_ctrl->FindItem(-1, wxPtrToUInt(selected));
        if (row != wxNOT_FOUND) {
            device_list_ctrl->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            device_list_ctrl->EnsureVisible(row);
        }
    }
}

void MainFrame::on_column_click(wxListEvent &event)
{
    const int column = event.GetColumn();
    if (column < 0 || column >= COLUMN_COUNT)
        return;
    sort_ascending = column == sort_column ? !sort_ascending : true;
    sort_column = column;
    sort_rows();
}

std::vector<ListRowText> MainFrame::row_texts(bool selected_only) const
{
    std::vector<ListRowText> rows;
    for (long row = 0; row < device_list_ctrl->GetItemCount(); ++row) {
        if (selected_only && device_list_ctrl->GetItemState(row, wxLIST_STATE_SELECTED) == 0)
            continue;
        const auto *record = reinterpret_cast<const DeviceRecord *>(device_list_ctrl->GetItemData(row));
        rows.push_back(list_row_text({record, remarks_of(record)}));
    }
    return rows;
}

wxMenu *MainFrame::make_list_menu() const
{
    wxMenu *menu = new wxMenu;
    menu->Append(ID_CONFIGURE, utf8("Konfiguracja"));
    menu->Append(ID_FIRMWARE, utf8("Firmware"));
    menu->Append(wxID_COPY, utf8("Kopiuj\tCtrl+C"));
    menu->Append(ID_SAVE_LIST, utf8("Zapisz listę…"));
    return menu;
}

void MainFrame::on_list_context_menu(wxContextMenuEvent &event)
{
    if (event.GetEventObject() != device_list_ctrl) {
        event.Skip();
        return;
    }
    // From the keyboard the menu opens at the selected row, or the list's corner.
    wxPoint position = event.GetPosition();
    if (position == wxDefaultPosition) {
        const long row = device_list_ctrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        wxRect rect;
        position = row != -1 && device_list_ctrl->GetItemRect(row, rect) ? rect.GetBottomLeft()
                                                                         : wxPoint(0, 0);
    } else {
        position = device_list_ctrl->ScreenToClient(position);
    }
    std::unique_ptr<wxMenu> menu(make_list_menu());
    // The menu's commands come to the frame; Configure and Firmware are
    // enabled as in the main menu.
    device_list_ctrl->PopupMenu(menu.get(), position);
}

void MainFrame::on_copy(wxCommandEvent &)
{
    const bool one_row = device_list_ctrl->GetSelectedItemCount() > 0;
    const wxString text = list_tsv(row_texts(one_row));
    wxClipboardLocker clipboard;
    if (!clipboard) {
        show_error(ERROR_GEN_FAILURE);
        return;
    }
    wxTheClipboard->SetData(new wxTextDataObject(text));
    // The text stays on the clipboard after the tool has ended.
    wxTheClipboard->Flush();
}

void MainFrame::on_save_list(wxCommandEvent &)
{
    wxFileDialog dialog(this, utf8("Zapisz listę urządzeń"), wxEmptyString, wxS("urzadzenia.csv"),
                        wxS("Pliki CSV (*.csv)|*.csv|Wszystkie pliki|*.*"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const int code = save_file_whole(dialog.GetPath(), list_csv_file(row_texts(false)));
    if (code != ERROR_SUCCESS)
        wxMessageBox(save_error_text(code), utf8("Błąd"), wxOK | wxICON_ERROR, this);
}

void MainFrame::refresh_after_upload(DeviceRecord *record)
{
    int code;
    {
        wxBusyCursor busy;
        code = device_refresh(record, RESTART_SEARCH_ROUNDS, RESTART_SEARCH_LISTEN_MS);
    }
    if (code == ERROR_SUCCESS)
        silent_after_upload.erase(record);
    else
        silent_after_upload.insert(record);
    show_device(record, true);
}
