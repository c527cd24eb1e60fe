// The texts of the window's firmware upload to several devices at once: a
// device's state in its row, the summary, the share of the whole batch done,
// and the table of outcomes that the finished window saves (the hand-over
// report). Plain functions, so that they are checked without a display.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <wx/string.h>

#include "comm/firmware_batch.h"

// A device of the batch as the window shows it: its upload, and whether it
// stayed silent after it was loaded (the short search found no restarted
// device).
struct BatchRow {
    UploadJob job;
    bool silent_after_upload = false;
};

// The cells of a row before its state: typ, nr, nazwa, MAC, as the main list
// shows them.
constexpr int BATCH_DEVICE_COLUMNS = 4;
// The headers of the window's table: those cells, then "stan".
std::vector<wxString> batch_table_headers();
std::vector<wxString> batch_device_cells(const DeviceRecord &record);

// "oczekuje", "37%", "załadowano" ("załadowano, nie odpowiada po
// załadowaniu" when silent after it), the error's own message as the error
// box gives it (error_text), or "zatrzymano".
wxString batch_state_text(const BatchRow &row);
// "załadowano 2 z 3"
wxString batch_summary_text(const std::vector<BatchRow> &rows);
// How much of the whole batch is done, 0 to 100 × rows: an ended upload
// counts whole, whatever its outcome, a running one by its percentage.
unsigned batch_progress(const std::vector<BatchRow> &rows);

// The hand-over report: the table's columns, then the error code (empty
// while waiting or running, 0 once loaded) and the upload's time in seconds
// with one decimal (empty until it ended).
std::vector<wxString> batch_report_headers();
std::vector<std::vector<wxString>> batch_report_rows(const std::vector<BatchRow> &rows);
// The saved report's bytes: a UTF-8 byte-order mark (a spreadsheet would
// read the file in the system's 8-bit code page without it), then the
// headers and rows as the saved device list writes its CSV (table_csv).
std::string batch_report_csv_file(const std::vector<BatchRow> &rows);
