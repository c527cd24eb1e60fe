// The dialogs of the commands on many devices: a table to confirm (a
// preview: OK, Cancel) or to read and keep (outcomes, the change log:
// "Zapisz jako CSV…", "Zamknij"), and the question of "Adresy po kolei…".
// Both work from the keyboard alone: Tab moves, Return is OK (in a text
// field and in the table too), Escape is Cancel.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>

class wxListCtrl;
class wxTextCtrl;

// Why a bounded read (comm/system.h) refused a file, in the window's words.
wxString file_refusal(int code, size_t limit);
// The bytes of a regular file, not empty, of at most limit bytes; false
// with the reason (the path first) in error.
bool read_file_whole(const wxString &path, size_t limit, std::string *bytes, wxString *error);

using TableRows = std::vector<std::vector<wxString>>;

class TableDialog : public wxDialog {
public:
    enum Buttons {
        CONFIRM,  // OK (the default) and Cancel
        REPORT,   // "Zapisz jako CSV…" and "Zamknij" (the default, also Escape)
    };
    // csv_name: the file name the save dialog proposes.
    TableDialog(wxWindow *parent, const wxString &title, const wxString &intro,
                const std::vector<wxString> &headers, const TableRows &rows, Buttons buttons,
                const wxString &csv_name = wxString());

    // The table as shown: window name "table".
    wxListCtrl *table() const { return table_; }
    const std::vector<wxString> &headers() const { return headers_; }
    const TableRows &rows() const { return rows_; }
    // Asks for a file and writes the table there as CSV; a failure says the
    // system's message. The button "Zapisz jako CSV…" (window name "save_csv").
    void save_csv();

private:
    void on_save(wxCommandEvent &event);
    void on_char_hook(wxKeyEvent &event);

    wxListCtrl *table_ = nullptr;
    std::vector<wxString> headers_;
    TableRows rows_;
    wxString csv_name_;
};

// What the user typed into "Adresy po kolei…".
struct AddressTexts {
    wxString first, step, mask, gateway;
};

class AddressDialog : public wxDialog {
public:
    // accept: called on OK with the dialog and its texts; false (after it
    // has said why, over the dialog) keeps the dialog open with them.
    using Accept = std::function<bool(wxWindow *dialog, const AddressTexts &)>;
    AddressDialog(wxWindow *parent, const AddressTexts &initial, Accept accept);

    AddressTexts texts() const;
    bool TransferDataFromWindow() override;

private:
    void on_char_hook(wxKeyEvent &event);

    // Window names "first_address", "step", "subnet_mask", "gateway".
    wxTextCtrl *first_ = nullptr;
    wxTextCtrl *step_ = nullptr;
    wxTextCtrl *mask_ = nullptr;
    wxTextCtrl *gateway_ = nullptr;
    Accept accept_;
};
