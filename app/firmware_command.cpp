#include "app/firmware_command.h"

#include <string>

#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include "app/device_list_view.h"
#include "app/main_frame.h"
#include "comm/discovery.h"
#include "comm/errors.h"
#include "comm/firmware.h"
#include "plan/audit_log.h"
#include "rules/display_text.h"
#include "rules/field_rules.h"
#include "rules/file_path.h"
#include "rules/password_text.h"

namespace {

// How often an upload lets the toolkit run: to redraw the progress dialog
// with a new figure, or to look for a press of Cancel.
constexpr std::chrono::milliseconds PROGRESS_INTERVAL(100);
const char *const PROGRESS_MESSAGE = wxTRANSLATE("Trwa ładowanie firmware ... %u%%");
// The short search for a device restarting after an upload: it answers at
// once when it is up, and is given some four seconds to come up.
constexpr int RESTART_SEARCH_ROUNDS = 8;
constexpr uint32_t RESTART_SEARCH_LISTEN_MS = 500;


// "TR615 nr 1234 - firmware". A second-generation device has no model and
// serial numbers, only its own texts, which stand in for them.
wxString firmware_progress_title(const DeviceRecord &record)
{
    if (record.model == 0)
        return wxString::Format(translated("%s nr %s - firmware"), shown_record_text(record.model_name),
                                shown_record_text(record.serial_text));
    return wxString::Format(translated("TR%u nr %u - firmware"), unsigned(record.model),
                            record.serial);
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
    const wxString widest = wxString::Format(translated(PROGRESS_MESSAGE), 100u);
    text.SetWindowStyleFlag(text.GetWindowStyleFlag() | wxST_NO_AUTORESIZE);
    text.SetMinSize(wxSize(text.GetTextExtent(widest).x, -1));
    dialog.Fit();
    dialog.Layout();
}

}  // namespace

bool choose_firmware_file(MainFrame &frame, wxString *path, std::string *firmware)
{
    wxFileDialog file_dialog(&frame, translated("Wybierz plik firmware do załadowania"), wxEmptyString,
                             wxEmptyString, translated("Pliki firmware (*.fw)|*.fw|Wszystkie pliki|*.*"),
                             wxFD_OPEN);
    if (file_dialog.ShowModal() != wxID_OK)
        return false;
    *path = file_dialog.GetPath();
    const int read_code = firmware_read_file(system_path(*path).c_str(), firmware);
    if (read_code != ERROR_SUCCESS) {
        frame.show_error(read_code);
        return false;
    }
    return true;
}

bool ask_firmware_password(MainFrame &frame, char (&stored)[RECORD_TEXT_SIZE])
{
    wxPasswordEntryDialog password_dialog(
        &frame, translated("Dostęp do urządzenia jest zabezpieczony hasłem:"), translated("Podaj hasło"),
        wxEmptyString, wxOK | wxCANCEL | wxCENTRE);
    if (password_dialog.ShowModal() != wxID_OK)
        return false;
    wxString refused;
    const PasswordFit fit = store_password(password_dialog.GetValue(), stored, &refused);
    if (fit == PasswordFit::refused_character) {
        wxMessageBox(translated(TEXT_PASSWORD_CHARACTER, password_character_label(refused)),
                     translated(TEXT_ERROR_CAPTION), wxOK | wxICON_ERROR, &frame);
        return false;
    }
    if (fit == PasswordFit::too_long) {
        frame.show_error(ERROR_INVALID_PASSWORD);
        return false;
    }
    return true;
}

FirmwareCommand::FirmwareCommand(MainFrame &frame, DeviceListView &list, DeviceRecord &record)
    : frame(frame), list(list), record(record)
{}

void FirmwareCommand::run()
{
    wxString path;
    std::string firmware;
    if (!choose_firmware_file(frame, &path, &firmware))
        return;

    if (record.password_protected && !ask_firmware_password(frame, record.current_password))
        return;

    // The change log names the file without its folder and hashes the bytes sent.
    const std::string file_name = wxFileName(path).GetFullName().utf8_string();
    const std::string firmware_before = utf8_or_empty(record.firmware_text).utf8_string();
    wxProgressDialog progress(firmware_progress_title(record), wxEmptyString, 100, &frame,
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
        code = firmware_load_data(&record, reinterpret_cast<const uint8_t *>(firmware.data()),
                                  firmware.size(), on_firmware_progress, this);
    }
    progress_dialog = nullptr;
    progress_gauge = nullptr;
    progress_message = nullptr;
    audit_firmware(record, file_name, firmware, firmware_before, code);

    if (code == ERROR_SUCCESS)
        refresh_after_upload();
    if (code == ERROR_SUCCESS)
        wxMessageBox(translated("Program został załadowany"), translated("Ładowanie firmware"),
                     wxOK | wxICON_INFORMATION, &frame);
    else
        frame.show_error(code);
}

int FirmwareCommand::on_firmware_progress(void *context, unsigned percent)
{
    FirmwareCommand *command = static_cast<FirmwareCommand *>(context);
    wxProgressDialog *dialog = command->progress_dialog;
    // A stop once confirmed holds for every later call: the upload does not
    // look at the result of its first and last calls.
    if (command->progress_stop_confirmed)
        return ERROR_OPERATION_ABORTED;

    // Redrawing the dialog costs far more than a block exchange, so it is
    // redrawn only for a new figure and at most every PROGRESS_INTERVAL,
    // the first and the last figure always. Between two redraws the toolkit
    // looks for a press of Cancel as often.
    const auto now = std::chrono::steady_clock::now();
    const bool due = now - command->progress_polled >= PROGRESS_INTERVAL;
    auto message = [percent] { return wxString::Format(translated(PROGRESS_MESSAGE), percent); };
    bool go_on;
    if (int(percent) != command->progress_percent &&
        (due || command->progress_percent < 0 || percent == 100)) {
        const bool first_or_last = command->progress_percent < 0 || percent == 100;
        command->progress_percent = int(percent);
        command->progress_polled = now;
        if (first_or_last || command->progress_gauge == nullptr ||
            command->progress_message == nullptr) {
            go_on = dialog->Update(int(percent), message());
        } else {
            // The dialog's own Update lets the toolkit run three times and
            // forces a repaint before it changes anything. Between
            // the first figure (which puts the dialog on the screen) and the
            // last (which hides it) only the gauge and the message change:
            // they are set here, and the toolkit runs once, to paint them and
            // to take a press of Cancel.
            command->progress_gauge->SetValue(int(percent));
            command->progress_message->SetLabel(message());
            wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT);
            go_on = !dialog->WasCancelled();
        }
    } else {
        if (due) {
            command->progress_polled = now;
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
        translated("Czy na pewno chcesz przerwać operację\nładowania firmware do urządzenia ?"),
        dialog->GetTitle(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr);
    if (busy)
        wxBeginBusyCursor();
    if (answer == wxYES) {
        command->progress_stop_confirmed = true;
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

void FirmwareCommand::refresh_after_upload()
{
    int code;
    {
        wxBusyCursor busy;
        code = device_refresh(&record, RESTART_SEARCH_ROUNDS, RESTART_SEARCH_LISTEN_MS);
    }
    list.set_silent_after_upload(&record, code != ERROR_SUCCESS);
}
