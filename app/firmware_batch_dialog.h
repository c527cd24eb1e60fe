// The progress window of a firmware upload to several devices at once: a row
// per device (typ, nr, nazwa, MAC and its state), a gauge of the whole batch,
// how many are loaded, and Cancel. Once every upload has ended it stays open
// with the summary, Save (its table as CSV, the hand-over report) and Close.
//
// The window does not run the uploads: FirmwareBatchCommand shows it, feeds
// it the uploads' states while the toolkit runs between exchanges, asks it
// whether Cancel was pressed, and makes it modal once everything has ended.
#pragma once

#include <wx/dialog.h>

#include <vector>

#include "rules/firmware_batch_text.h"

class wxButton;
class wxGauge;
class wxListCtrl;
class wxStaticText;

class FirmwareBatchDialog : public wxDialog {
public:
    // The rows in the order given; file_path is the chosen file, parallel
    // how many devices are loaded at once.
    FirmwareBatchDialog(wxWindow *parent, const wxString &file_path, unsigned parallel,
                        const std::vector<BatchRow> &rows);

    // Shows the rows as they are now: the state cells that changed, the
    // gauge and the count of loaded devices.
    void show_rows(const std::vector<BatchRow> &rows);
    // Whether Cancel was pressed (the button, Escape or the close box) since
    // the last call.
    bool take_stop_request();
    // The stop was confirmed: Cancel is disabled, and the window says that
    // the uploads end after their current blocks.
    void show_stopping();
    // The uploads have ended; the loaded devices are being looked for.
    void show_checking();
    // Everything has ended: the final rows and summary, Save and Close in
    // place of Cancel, Close has the keyboard, Return and Escape close.
    void show_finished(const std::vector<BatchRow> &rows);

private:
    void request_stop();
    void close_finished();
    void on_cancel(wxCommandEvent &event);
    void on_save(wxCommandEvent &event);
    void on_close_button(wxCommandEvent &event);
    void on_close_window(wxCloseEvent &event);
    void on_char_hook(wxKeyEvent &event);

    wxListCtrl *table = nullptr;
    wxStaticText *status = nullptr;
    wxGauge *gauge = nullptr;
    wxStaticText *summary = nullptr;
    wxButton *cancel_button = nullptr;
    wxButton *save_button = nullptr;
    wxButton *close_button = nullptr;
    // The state cell of each row as shown, so that only a change is set.
    std::vector<wxString> shown_states;
    // What the report saves: the rows as show_finished got them.
    std::vector<BatchRow> final_rows;
    bool finished = false;
    bool stopping = false;
    bool stop_requested = false;

    wxDECLARE_EVENT_TABLE();
};
