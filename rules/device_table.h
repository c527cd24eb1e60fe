// The main window's device list as text: the cells of a row, the order of a
// column, and the list copied as tab-separated text or saved as CSV. Plain
// functions, so that they are checked without a display.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <wx/string.h>

#include "comm/device_record.h"

constexpr int LIST_COLUMN_COUNT = 8;
enum ListColumn {
    LIST_COLUMN_MODEL,
    LIST_COLUMN_SERIAL,
    LIST_COLUMN_NAME,
    LIST_COLUMN_FIRMWARE,
    LIST_COLUMN_MAC,
    LIST_COLUMN_IP,
    LIST_COLUMN_INTERFACE,
    LIST_COLUMN_REMARKS,
};
extern const char *const LIST_COLUMN_HEADERS[LIST_COLUMN_COUNT];

using ListRowText = std::array<wxString, LIST_COLUMN_COUNT>;

// A row of the list: the record and the text of its remarks.
struct ListEntry {
    const DeviceRecord *record;
    wxString remarks;
};

// A cell of a row and all the cells, as the list shows them (texts from
// devices through shown_record_text).
wxString list_cell_text(const ListEntry &entry, int column);
ListRowText list_row_text(const ListEntry &entry);
// The order of two rows by a column: IP addresses and MACs by their bytes,
// the other cells in natural order, so that serial number 77 comes before
// 1234 and "Hala 9" before "Hala 10". Negative, 0 or positive.
int compare_entries(int column, const ListEntry &a, const ListEntry &b);

// A cell as the copied and saved list hold it. Names come from the network
// unauthenticated, and a spreadsheet takes a cell starting with "=", "+",
// "-" or "@" (or a tab or carriage return before one) for a formula: such a
// cell gets a leading apostrophe, which the spreadsheet shows as text.
wxString spreadsheet_text(const wxString &cell);
// A header line and the rows, cells split by tabs, lines ending in "\n", for
// a spreadsheet or a ticket; cells through spreadsheet_text. A tab or line
// break inside a cell becomes a space, so that every row stays one line of
// eight cells.
wxString list_tsv(const std::vector<ListRowText> &rows);
// RFC 4180: a header line and the rows, each line ending in CRLF; cells
// through spreadsheet_text; a cell holding a comma, a quote or a line break
// is quoted, its quotes doubled.
wxString list_csv(const std::vector<ListRowText> &rows);
// A saved CSV file's bytes: a UTF-8 byte-order mark, then the text in UTF-8.
std::string csv_file_bytes(const wxString &csv);
// The saved list's bytes: csv_file_bytes of list_csv.
std::string list_csv_file(const std::vector<ListRowText> &rows);
// Any table in the same CSV (cells through spreadsheet_text): its header
// line, then its rows (the tables of outcomes and of the change log).
wxString table_csv(const std::vector<wxString> &headers,
                   const std::vector<std::vector<wxString>> &rows);
