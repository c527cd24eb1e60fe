#include "app/firmware_batch_dialog.h"

#include <algorithm>
#include <string>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "comm/errors.h"
#include "rules/field_rules.h"
#include "rules/file_save.h"

namespace {

constexpr int STATE_COLUMN = BATCH_DEVICE_COLUMNS;
constexpr int COLUMN_PADDING = 10;
// The window shows this many rows at first; more scroll, and it can be
// made taller.
constexpr int ROWS_SHOWN = 12;
// The widest state texts, for the state column's width.
const char *const WIDEST_STATES[] = {"załadowano, nie odpowiada po załadowaniu",
                                     "Urządzenie jest zajęte przez inny program !"};

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(FirmwareBatchDialog, wxDialog)
    EVT_BUTTON(wxID_CANCEL, FirmwareBatchDialog::on_cancel)
    EVT_BUTTON(wxID_SAVE, FirmwareBatchDialog::on_save)
    EVT_BUTTON(wxID_CLOSE, FirmwareBatchDialog::on_close_button)
    EVT_CLOSE(FirmwareBatchDialog::on_close_window)
    EVT_CHAR_HOOK(FirmwareBatchDialog::on_char_hook)
wxEND_EVENT_TABLE()
// clang-format on

FirmwareBatchDialog::FirmwareBatchDialog(wxWindow *parent, const wxString &file_path,
                                         unsigned parallel, const std::vector<BatchRow> &rows)
    : wxDialog(parent, wxID_ANY, translated("Ładowanie firmware"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, wxS("firmwareBatch"))
{
    wxBoxSizer *top = new wxBoxSizer(wxVERTICAL);
    const wxString file_text =
        wxString::Format(translated("Plik: %s, urządzeń ładowanych naraz: %u"),
                         wxFileName(file_path).GetFullName(), parallel);
    wxStaticText *file_label = new wxStaticText(this, wxID_ANY, file_text);
    file_label->SetToolTip(file_path);
    top->Add(file_label, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxTOP));

    // The table comes first in the keyboard's order, the buttons after it.
    table = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxLC_REPORT | wxLC_SINGLE_SEL, wxDefaultValidator, wxS("batchList"));
    const std::vector<wxString> headers = batch_table_headers();
    for (size_t column = 0; column < headers.size(); ++column)
        table->InsertColumn(long(column), headers[column], wxLIST_FORMAT_LEFT);
    for (size_t row = 0; row < rows.size(); ++row) {
        const std::vector<wxString> cells = batch_device_cells(*rows[row].job.record);
        table->InsertItem(long(row), cells[0]);
        for (int column = 1; column < BATCH_DEVICE_COLUMNS; ++column)
            table->SetItem(long(row), column, cells[size_t(column)]);
    }
    shown_states.assign(rows.size(), wxString());
    // The device columns fit their texts (or their headers), the state
    // column its widest text.
    int width = 0;
    for (int column = 0; column < BATCH_DEVICE_COLUMNS; ++column) {
        table->SetColumnWidth(column, rows.empty() ? wxLIST_AUTOSIZE_USEHEADER : wxLIST_AUTOSIZE);
        const int fitted = std::max(table->GetColumnWidth(column),
                                    table->GetTextExtent(headers[size_t(column)]).x) +
                           COLUMN_PADDING;
        table->SetColumnWidth(column, fitted);
        width += fitted;
    }
    int state_width = 0;
    for (const char *text : WIDEST_STATES)
        state_width = std::max(state_width, table->GetTextExtent(translated(text)).x);
    table->SetColumnWidth(STATE_COLUMN, state_width + 2 * COLUMN_PADDING);
    width += state_width + 2 * COLUMN_PADDING;
    const int row_height = table->GetCharHeight() + table->FromDIP(8);
    table->SetMinSize(wxSize(width + table->FromDIP(24), row_height * (ROWS_SHOWN + 2)));
    top->Add(table, wxSizerFlags(1).Expand().Border());

    status = new wxStaticText(this, wxID_ANY, translated("Trwa ładowanie firmware ..."),
                              wxDefaultPosition, wxDefaultSize, 0, wxS("batchStatus"));
    top->Add(status, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT));
    gauge = new wxGauge(this, wxID_ANY, int(rows.size() * 100 > 0 ? rows.size() * 100 : 1),
                        wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH,
                        wxDefaultValidator, wxS("batchGauge"));
    top->Add(gauge, wxSizerFlags().Expand().Border());
    summary = new wxStaticText(this, wxID_ANY, batch_summary_text(rows), wxDefaultPosition,
                               wxDefaultSize, 0, wxS("batchSummary"));
    top->Add(summary, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT | wxBOTTOM));

    wxBoxSizer *buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    save_button = new wxButton(this, wxID_SAVE, translated("&Zapisz…"));
    close_button = new wxButton(this, wxID_CLOSE, translated("Zamknij"));
    cancel_button = new wxButton(this, wxID_CANCEL, translated("Anuluj"));
    save_button->SetToolTip(translated("Zapisz tabelę jako plik CSV"));
    for (wxButton *button : {save_button, close_button, cancel_button})
        buttons->Add(button, wxSizerFlags().Border(wxLEFT));
    save_button->Hide();
    close_button->Hide();
    top->Add(buttons, wxSizerFlags().Expand().Border());

    SetSizerAndFit(top);
    CentreOnParent();
    show_rows(rows);
    cancel_button->SetFocus();
}

void FirmwareBatchDialog::show_rows(const std::vector<BatchRow> &rows)
{
    for (size_t row = 0; row < rows.size() && row < shown_states.size(); ++row) {
        const wxString state = batch_state_text(rows[row]);
        if (state == shown_states[row])
            continue;
        shown_states[row] = state;
        table->SetItem(long(row), STATE_COLUMN, state);
    }
    gauge->SetValue(int(batch_progress(rows)));
    summary->SetLabel(batch_summary_text(rows));
}

bool FirmwareBatchDialog::take_stop_request()
{
    const bool requested = stop_requested;
    stop_requested = false;
    return requested;
}

void FirmwareBatchDialog::request_stop()
{
    if (!finished && !stopping)
        stop_requested = true;
}

void FirmwareBatchDialog::show_stopping()
{
    stopping = true;
    stop_requested = false;
    cancel_button->Disable();
    status->SetLabel(translated("Zatrzymywanie: każde ładowanie kończy się po bieżącym bloku ..."));
}

void FirmwareBatchDialog::show_checking()
{
    cancel_button->Disable();
    status->SetLabel(translated("Wyszukiwanie załadowanych urządzeń ..."));
}

void FirmwareBatchDialog::show_finished(const std::vector<BatchRow> &rows)
{
    finished = true;
    final_rows = rows;
    // A loaded device found again reports itself anew (its name, say): the
    // table shows what the report saves.
    for (size_t row = 0; row < rows.size() && row < shown_states.size(); ++row) {
        const std::vector<wxString> cells = batch_device_cells(*rows[row].job.record);
        for (int column = 0; column < BATCH_DEVICE_COLUMNS; ++column)
            table->SetItem(long(row), column, cells[size_t(column)]);
    }
    show_rows(rows);
    status->SetLabel(stopping ? translated("Ładowanie firmware zostało przerwane.")
                              : translated("Ładowanie firmware zakończone."));
    cancel_button->Hide();
    save_button->Show();
    close_button->Show();
    // Return and Escape close the finished window (on_char_hook); the
    // toolkit's own handling of both keys is told the same.
    SetAffirmativeId(wxID_CLOSE);
    SetEscapeId(wxID_CLOSE);
    close_button->SetDefault();
    Layout();
    close_button->SetFocus();
}

void FirmwareBatchDialog::close_finished()
{
    if (IsModal())
        EndModal(wxID_CLOSE);
    else
        Hide();
}

void FirmwareBatchDialog::on_cancel(wxCommandEvent &)
{
    request_stop();
}

void FirmwareBatchDialog::on_close_button(wxCommandEvent &)
{
    if (finished)
        close_finished();
}

void FirmwareBatchDialog::on_close_window(wxCloseEvent &event)
{
    // The close box is Cancel while the uploads run.
    if (!finished && event.CanVeto()) {
        request_stop();
        event.Veto();
        return;
    }
    close_finished();
}

void FirmwareBatchDialog::on_char_hook(wxKeyEvent &event)
{
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
        if (finished)
            close_finished();
        else
            request_stop();
        return;
    }
    // Return closes the finished window, except on Save, which it presses.
    if (finished && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) &&
        event.GetModifiers() == wxMOD_NONE && FindFocus() != save_button) {
        close_finished();
        return;
    }
    event.Skip();
}

void FirmwareBatchDialog::on_save(wxCommandEvent &)
{
    if (!finished)
        return;
    wxFileDialog dialog(this, translated("Zapisz raport ładowania firmware"), wxEmptyString,
                        wxS("firmware.csv"),
                        translated("Pliki CSV (*.csv)|*.csv|Wszystkie pliki|*.*"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Written whole or not at all: a failed save leaves what stood there.
    const int code = save_file_whole(dialog.GetPath(), batch_report_csv_file(final_rows));
    if (code != ERROR_SUCCESS)
        wxMessageBox(save_error_text(code), translated(TEXT_ERROR_CAPTION), wxOK | wxICON_ERROR,
                     this);
}
