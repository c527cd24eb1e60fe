#include "app/plan_dialogs.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "comm/errors.h"
#include "comm/system.h"
#include "rules/device_table.h"
#include "rules/field_rules.h"
#include "rules/file_path.h"
#include "rules/file_save.h"

namespace {

constexpr int MARGIN = 10;
const wxSize TABLE_SIZE(760, 320);
constexpr size_t MEASURED_ROWS = 200;
constexpr int COLUMN_WIDTH_LIMIT = 420;

// Return anywhere but on a button (which it presses) is the dialog's
// affirmative button: GTK does not pass it on from a text field or a list.
bool return_presses(wxDialog &dialog, wxKeyEvent &event)
{
    const int key = event.GetKeyCode();
    if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || event.HasAnyModifiers() ||
        dynamic_cast<wxButton *>(wxWindow::FindFocus()) != nullptr)
        return false;
    wxWindow *button = dialog.FindWindow(dialog.GetAffirmativeId());
    if (button == nullptr)
        return false;
    wxCommandEvent pressed(wxEVT_BUTTON, dialog.GetAffirmativeId());
    pressed.SetEventObject(button);
    button->ProcessWindowEvent(pressed);
    return true;
}

}  // namespace

// The table's rows are the dialog's own: the list asks for the cells it
// shows, so a log of many thousand lines opens at once.
class TableView : public wxListCtrl {
public:
    TableView(wxWindow *parent, const TableRows &rows)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, TABLE_SIZE,
                     wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VIRTUAL, wxDefaultValidator,
                     wxS("table")),
          rows_(rows)
    {}

protected:
    wxString OnGetItemText(long item, long column) const override
    {
        if (item < 0 || size_t(item) >= rows_.size() || column < 0 ||
            size_t(column) >= rows_[size_t(item)].size())
            return wxString();
        return rows_[size_t(item)][size_t(column)];
    }

private:
    const TableRows &rows_;
};

wxString file_refusal(int code, size_t limit)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return translated("nie ma takiego pliku");
    case ERROR_BAD_FILE_TYPE:
        return translated("to nie jest zwykły plik");
    case ERROR_INVALID_DATA:
        return translated("plik jest pusty");
    case ERROR_FILE_TOO_LARGE:
        return limit >= (size_t(1) << 20)
                   ? wxString::Format(translated("plik jest większy niż %lu MiB"),
                                      static_cast<unsigned long>(limit >> 20))
                   : wxString::Format(translated("plik jest większy niż %lu KiB"),
                                      static_cast<unsigned long>(limit >> 10));
    case ERROR_HANDLE_EOF:
        return translated("plik zmienił się podczas czytania");
#ifndef __WXMSW__
    // Windows has no such check: there the code is the system's refused open.
    case ERROR_ACCESS_DENIED:
        return translated("inni użytkownicy mają dostęp do pliku hasła (chmod 600)");
#endif
    default:
        return save_error_text(code);
    }
}

bool read_file_whole(const wxString &path, size_t limit, std::string *bytes, wxString *error)
{
    // One descriptor, an open that never waits, a regular file only: the
    // bounded read the layer and the command line use.
    const int code = system_read_file(system_path(path).c_str(), FileLimits{limit}, bytes);
    if (code == ERROR_SUCCESS)
        return true;
    *error = path + wxS(": ") + file_refusal(code, limit);
    return false;
}

TableDialog::TableDialog(wxWindow *parent, const wxString &title, const wxString &intro,
                         const std::vector<wxString> &headers, const TableRows &rows,
                         Buttons buttons, const wxString &csv_name)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      headers_(headers), rows_(rows), csv_name_(csv_name)
{
    wxBoxSizer *top = new wxBoxSizer(wxVERTICAL);
    if (!intro.empty())
        top->Add(new wxStaticText(this, wxID_ANY, intro, wxDefaultPosition, wxDefaultSize, 0,
                                  wxS("intro")),
                 0, wxALL, MARGIN);
    table_ = new TableView(this, rows_);
    // Each column as wide as its header or its widest cell among the first
    // rows (a long log is not measured whole), within a limit.
    for (size_t column = 0; column < headers_.size(); ++column) {
        int width = table_->GetTextExtent(headers_[column]).x;
        for (size_t row = 0; row < rows_.size() && row < MEASURED_ROWS; ++row)
            if (column < rows_[row].size())
                width = std::max(width, table_->GetTextExtent(rows_[row][column]).x);
        table_->InsertColumn(long(column), headers_[column], wxLIST_FORMAT_LEFT,
                             std::min(width + 2 * MARGIN, COLUMN_WIDTH_LIMIT));
    }
    table_->SetItemCount(long(rows_.size()));
    top->Add(table_, 1, wxEXPAND | wxLEFT | wxRIGHT | (intro.empty() ? wxTOP : 0), MARGIN);

    if (buttons == CONFIRM) {
        top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, MARGIN);
    } else {
        wxBoxSizer *row = new wxBoxSizer(wxHORIZONTAL);
        wxButton *save =
            new wxButton(this, wxID_SAVEAS, translated("Zapisz jako CSV…"), wxDefaultPosition,
                         wxDefaultSize, 0, wxDefaultValidator, wxS("save_csv"));
        wxButton *close = new wxButton(this, wxID_CLOSE, translated("Zamknij"));
        row->Add(save, 0, wxRIGHT, MARGIN);
        row->AddStretchSpacer();
        row->Add(close);
        top->Add(row, 0, wxEXPAND | wxALL, MARGIN);
        SetAffirmativeId(wxID_CLOSE);
        SetEscapeId(wxID_CLOSE);
        close->SetDefault();
        save->Bind(wxEVT_BUTTON, &TableDialog::on_save, this);
    }
    Bind(wxEVT_CHAR_HOOK, &TableDialog::on_char_hook, this);
    SetSizerAndFit(top);
    CentreOnParent();
}

void TableDialog::on_char_hook(wxKeyEvent &event)
{
    if (!return_presses(*this, event))
        event.Skip();
}

void TableDialog::on_save(wxCommandEvent &)
{
    save_csv();
}

void TableDialog::save_csv()
{
    wxFileDialog dialog(this, translated("Zapisz tabelę"), wxEmptyString, csv_name_,
                        translated("Pliki CSV (*.csv)|*.csv|Wszystkie pliki|*.*"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const int code = save_file_whole(dialog.GetPath(), csv_file_bytes(table_csv(headers_, rows_)));
    if (code != ERROR_SUCCESS)
        wxMessageBox(save_error_text(code), translated("Błąd"), wxOK | wxICON_ERROR, this);
}

AddressDialog::AddressDialog(wxWindow *parent, const AddressTexts &initial, Accept accept)
    : wxDialog(parent, wxID_ANY, translated("Adresy po kolei")), accept_(std::move(accept))
{
    wxBoxSizer *top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY,
                              translated("Wybrane urządzenia dostaną, w kolejności listy, "
                                         "statyczne adresy: pierwszy, pierwszy + krok, …\n"
                                         "Puste pole maski lub bramy: każde urządzenie "
                                         "zachowuje swoją.")),
             0, wxALL, MARGIN);
    wxFlexGridSizer *grid = new wxFlexGridSizer(2, MARGIN / 2, MARGIN);
    grid->AddGrowableCol(1);
    const auto add_field = [&](const wxString &label, const wxString &value, const char *name) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        wxTextCtrl *field = new wxTextCtrl(this, wxID_ANY, value, wxDefaultPosition, wxDefaultSize,
                                           0, wxDefaultValidator, wxString::FromUTF8(name));
        grid->Add(field, 1, wxEXPAND);
        return field;
    };
    first_ = add_field(translated("Pierwszy adres IP:"), initial.first, "first_address");
    step_ = add_field(translated("Krok:"), initial.step, "step");
    mask_ = add_field(translated("Maska podsieci:"), initial.mask, "subnet_mask");
    gateway_ = add_field(translated("Brama:"), initial.gateway, "gateway");
    top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, MARGIN);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, MARGIN);
    Bind(wxEVT_CHAR_HOOK, &AddressDialog::on_char_hook, this);
    SetSizerAndFit(top);
    CentreOnParent();
    first_->SetFocus();
}

AddressTexts AddressDialog::texts() const
{
    return {first_->GetValue(), step_->GetValue(), mask_->GetValue(), gateway_->GetValue()};
}

bool AddressDialog::TransferDataFromWindow()
{
    return accept_(this, texts());
}

void AddressDialog::on_char_hook(wxKeyEvent &event)
{
    if (!return_presses(*this, event))
        event.Skip();
}
