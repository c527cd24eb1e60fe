#include "app/main_frame.h"

#include <chrono>
#include <utility>

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "app/config/dialog_conf.h"
#include "app/device_list_view.h"
#include "app/firmware_batch_command.h"
#include "app/firmware_command.h"
#include "app/plan_commands.h"
#include "comm/discovery.h"
#include "comm/errors.h"
#include "comm/settings_write.h"
#include "comm/transport.h"
#include "plan/audit_log.h"
#include "rules/device_remarks.h"
#include "rules/display_text.h"
#include "rules/file_save.h"

#include "app/icons/app.xpm"
#include "app/icons/computer.xpm"
#include "app/icons/life_buoy.xpm"
#include "app/icons/magnifier.xpm"
#include "app/icons/tools.xpm"

namespace {

constexpr int FRAME_EXTRA_WIDTH = 20;
// How often a search adds the rows found meanwhile and lets the window
// handle exposure and resizing: a few repaints a second.
constexpr std::chrono::milliseconds ROWS_INTERVAL(250);
// The status bar: the count (or the help of a menu item), then where the last search looked.
constexpr int STATUS_FIELD_SEARCHED = 1;

wxString utf8(const char *text) { return wxString::FromUTF8(text); }

// A command's dialogs take the keyboard, and GTK does not give it back to
// the window's list when they close: the first key press would only find the
// list again. The list gets it when the command ends, however it ends.
class KeyboardBackToList {
public:
    explicit KeyboardBackToList(DeviceListView &list) : list(list) {}
    KeyboardBackToList(const KeyboardBackToList &) = delete;
    KeyboardBackToList &operator=(const KeyboardBackToList &) = delete;
    ~KeyboardBackToList() { list.take_keyboard(); }

private:
    DeviceListView &list;
};

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_MENU(wxID_EXIT, MainFrame::on_exit)
    EVT_MENU(wxID_ABOUT, MainFrame::on_about)
    EVT_MENU(ID_SEARCH, MainFrame::on_search)
    EVT_MENU(ID_CONFIGURE, MainFrame::on_configure)
    EVT_LIST_ITEM_ACTIVATED(ID_DEVICE_LIST, MainFrame::on_device_activated)
    EVT_UPDATE_UI(ID_CONFIGURE, MainFrame::on_update_needs_selection)
    EVT_UPDATE_UI(ID_FIRMWARE, MainFrame::on_update_needs_any_selection)
    EVT_MENU(ID_FIRMWARE, MainFrame::on_firmware)
    EVT_MENU(ID_FIRMWARE_PARALLEL, MainFrame::on_firmware_parallel)
    EVT_MENU(wxID_COPY, MainFrame::on_copy)
    EVT_MENU(ID_COPY_ALL, MainFrame::on_copy)
    EVT_MENU(ID_SAVE_LIST, MainFrame::on_save_list)
    EVT_MENU(wxID_SELECTALL, MainFrame::on_select_all)
    EVT_UPDATE_UI(ID_SAVE_SETTINGS, MainFrame::on_update_needs_rows)
    EVT_MENU(ID_SAVE_SETTINGS, MainFrame::on_save_settings)
    EVT_MENU(ID_SAVE_ALL_SETTINGS, MainFrame::on_save_settings)
    EVT_MENU(ID_LOAD_SETTINGS, MainFrame::on_load_settings)
    EVT_UPDATE_UI(ID_NUMBER_ADDRESSES, MainFrame::on_update_needs_any_selection)
    EVT_MENU(ID_NUMBER_ADDRESSES, MainFrame::on_number_addresses)
    EVT_MENU(ID_CHANGE_LOG, MainFrame::on_change_log)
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
    menu->Append(ID_FIRMWARE_PARALLEL, translated("Ładowanie &równoległe…"),
                 translated("Do ilu urządzeń naraz ładować firmware"));
    menu->AppendSeparator();
    menu->Append(ID_SAVE_SETTINGS, translated("&Zapisz ustawienia…"),
                 translated("Zapisz do pliku ustawienia wybranych urządzeń (wszystkich, gdy "
                            "nie wybrano żadnego)"));
    menu->Append(ID_LOAD_SETTINGS, translated("W&czytaj ustawienia…"),
                 translated("Wczytaj ustawienia urządzeń z pliku i zmień te, które się różnią"));
    menu->Append(ID_NUMBER_ADDRESSES, translated("&Adresy po kolei…"),
                 translated("Nadaj wybranym urządzeniom kolejne statyczne adresy IP"));
    menu->Append(ID_CHANGE_LOG, translated("&Dziennik zmian…"),
                 translated("Pokaż dziennik zmian ustawień i ładowania firmware"));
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

    // Ctrl+C copies the list's rows, Ctrl+A selects them all; the menus keep their items.
    wxAcceleratorEntry keys[] = {{wxACCEL_CTRL, 'C', wxID_COPY},
                                 {wxACCEL_CTRL, 'A', wxID_SELECTALL}};
    SetAcceleratorTable(wxAcceleratorTable(int(WXSIZEOF(keys)), keys));

    // The window opens just wide enough for all the columns.
    device_list_ctrl = new DeviceListView(this);
    const int width = device_list_ctrl->template_width() + FRAME_EXTRA_WIDTH;
    SetSize(width, 3 * width / 4);

    SetStatusText(wxS("Ready"));
}

void MainFrame::show_error(int code)
{
    wxMessageBox(error_text(code), utf8("Błąd"), wxOK | wxICON_ERROR, this);
}

DeviceRecord *MainFrame::selected_device() const
{
    return device_list_ctrl->selected_record();
}

int MainFrame::show_device(DeviceRecord *record, bool update)
{
    if (update) {
        device_list_ctrl->refresh_row(record);
    } else {
        device_list_ctrl->add_rows({record});
        ++device_count;
    }
    return 0;
}

int MainFrame::on_device_found(void *context, DeviceRecord *record)
{
    MainFrame *frame = static_cast<MainFrame *>(context);
    frame->found_queue.push_back(record);
    ++frame->device_count;
    if (std::chrono::steady_clock::now() - frame->rows_added >= ROWS_INTERVAL)
        frame->add_found_rows();
    return 0;
}

void MainFrame::add_found_rows()
{
    device_list_ctrl->add_rows(found_queue);
    found_queue.clear();
    // A search blocks the event loop for seconds; now and then the window
    // handles what keeps it drawn (exposure, resizing), so that a window
    // resized during the search is not left unpainted. Clicks and keys wait
    // for the end of the search, as before.
    if (wxEventLoopBase *const loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_UI);
    rows_added = std::chrono::steady_clock::now();
}

wxString MainFrame::search_outcome_text(unsigned long replies_lost) const
{
    wxString text =
        wxString::Format(utf8("Ilość znalezionych urządzeń: %u"), unsigned(device_count));
    // A full list says once how many replies of further devices it left out.
    if (device_list_dropped() != 0)
        text += wxString::Format(utf8(" (lista pełna, pominięte odpowiedzi: %lu)"),
                                 device_list_dropped());
    // Replies lost on the way in may be devices not listed: another search
    // finds them while the socket is not flooded by the first one's rounds.
    if (replies_lost != 0)
        text += wxString::Format(utf8(" (utracone odpowiedzi: %lu, warto wyszukać ponownie)"),
                                 replies_lost);
    return text;
}

void MainFrame::on_exit(wxCommandEvent &)
{
    Close(true);
}

void MainFrame::on_about(wxCommandEvent &)
{
    const KeyboardBackToList keyboard(*device_list_ctrl);
    wxMessageBox(about_text(), utf8("O programie"), wxOK | wxCENTRE, nullptr);
}

void MainFrame::on_search(wxCommandEvent &)
{
    const KeyboardBackToList keyboard(*device_list_ctrl);
    // The rows go before the records they point to.
    device_list_ctrl->clear_rows();
    device_count = 0;
    found_queue.clear();
    device_list_free();
    // Replies lost on the way in during this search: too long to be read,
    // or dropped by the system for want of room in the socket's buffer
    // (counted where the system counts them).
    const unsigned long oversized_before = udp_oversized_dropped();
    unsigned long kernel_before = 0;
    const bool kernel_counts = udp_kernel_dropped(&kernel_before);
    SetStatusText(wxEmptyString, STATUS_FIELD_SEARCHED);

    int code;
    {
        wxBusyCursor busy;
        SetStatusText(utf8("Czekaj, trwa wyszukiwanie ..."));
        GetStatusBar()->Update();
        // The window is kept drawn during the search (on_device_found); the
        // help of a tool under the pointer must not replace the status text.
        SetStatusBarPane(-1);
        rows_added = std::chrono::steady_clock::now();
        code = device_discover(nullptr, 0, 0, 0, 0, on_device_found, this);
        add_found_rows();
        SetStatusBarPane(0);
    }
    if (code != 0)
        show_error(code);
    unsigned long replies_lost = udp_oversized_dropped() - oversized_before;
    unsigned long kernel_after = 0;
    if (kernel_counts && udp_kernel_dropped(&kernel_after))
        replies_lost += kernel_after - kernel_before;
    SetStatusText(search_outcome_text(replies_lost));
    SetStatusText(searched_interfaces_text(discovery_interfaces()), STATUS_FIELD_SEARCHED);
}

void MainFrame::on_configure(wxCommandEvent &)
{
    const KeyboardBackToList keyboard(*device_list_ctrl);
    // A click queued while a search emptied the list finds no row.
    DeviceRecord *record = selected_device();
    if (record == nullptr)
        return;
    if (needs_newer_program(*record)) {
        wxMessageBox(translated(TEXT_NEEDS_NEWER_PROGRAM), translated(TEXT_ERROR_CAPTION),
                     wxOK | wxICON_ERROR, nullptr);
        return;
    }

    // The log names what the write changed from what the device reported.
    const DeviceRecord before = *record;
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
        audit_settings(before, *record, code);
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
    event.Enable(device_list_ctrl->GetSelectedItemCount() == 1);
}

void MainFrame::on_update_needs_any_selection(wxUpdateUIEvent &event)
{
    event.Enable(device_list_ctrl->GetSelectedItemCount() > 0);
}

void MainFrame::on_update_needs_rows(wxUpdateUIEvent &event)
{
    event.Enable(device_list_ctrl->GetItemCount() > 0);
}

void MainFrame::on_select_all(wxCommandEvent &)
{
    device_list_ctrl->select_all();
}

void MainFrame::on_save_settings(wxCommandEvent &event)
{
    const KeyboardBackToList keyboard(*device_list_ctrl);
    PlanCommands(*this, *device_list_ctrl).save_settings(event.GetId() == ID_SAVE_ALL_SETTINGS);
}

void MainFrame::on_load_settings(wxCommandEvent &)
{
    const KeyboardBackToList keyboard(*device_list_ctrl);
    PlanCommands(*this, *device_list_ctrl).load_settings();
}

void MainFrame::on_number_addresses(wxCommandEvent &)
{
    const KeyboardBackToList keyboard(*device_list_ctrl);
    PlanCommands(*this, *device_list_ctrl).number_addresses();
}

void MainFrame::on_change_log(wxCommandEvent &)
{
    const KeyboardBackToList keyboard(*device_list_ctrl);
    PlanCommands(*this, *device_list_ctrl).show_change_log();
}

void show_change_log_failure(const std::string &message)
{
    // Said in Polish before the system's own words, which name the file.
    MainFrame *frame = dynamic_cast<MainFrame *>(wxTheApp->GetTopWindow());
    if (frame != nullptr)
        frame->note_change_log_failure(translated("Nie można zapisać dziennika zmian: ") +
                                       wxString::FromUTF8(message));
}

void MainFrame::note_change_log_failure(const wxString &text)
{
    change_log_failure_text = text;
    SetStatusText(text);
}

void MainFrame::on_firmware(wxCommandEvent &)
{
    const KeyboardBackToList keyboard(*device_list_ctrl);
    std::vector<DeviceRecord *> records = device_list_ctrl->selected_records();
    if (records.size() > 1) {
        FirmwareBatchCommand(*this, *device_list_ctrl, std::move(records)).run();
        return;
    }
    DeviceRecord *record = selected_device();
    if (record == nullptr)
        return;
    FirmwareCommand(*this, *device_list_ctrl, *record).run();
}

void MainFrame::on_firmware_parallel(wxCommandEvent &)
{
    const KeyboardBackToList keyboard(*device_list_ctrl);
    ask_firmware_parallel(this);
}

void MainFrame::on_copy(wxCommandEvent &event)
{
    const KeyboardBackToList keyboard(*device_list_ctrl);
    const int code = device_list_ctrl->copy_rows(event.GetId() == ID_COPY_ALL);
    if (code != ERROR_SUCCESS)
        show_error(code);
}

void MainFrame::on_save_list(wxCommandEvent &)
{
    const KeyboardBackToList keyboard(*device_list_ctrl);
    const int code = device_list_ctrl->save_rows();
    if (code != ERROR_SUCCESS)
        wxMessageBox(save_error_text(code), utf8("Błąd"), wxOK | wxICON_ERROR, this);
}
