#include "rules/device_table.h"

#include <wx/arrstr.h>
#include <wx/translation.h>

#include <cstring>

#include "rules/display_text.h"
#include "rules/language.h"

const char *const LIST_COLUMN_HEADERS[LIST_COLUMN_COUNT] = {
    wxTRANSLATE("typ"),      wxTRANSLATE("nr"), wxTRANSLATE("nazwa"),     wxTRANSLATE("firmware"),
    wxTRANSLATE("MAC"),      wxTRANSLATE("IP"), wxTRANSLATE("interfejs"), wxTRANSLATE("uwagi")};

namespace {

template <size_t N>
int compare_bytes(const uint8_t (&a)[N], const uint8_t (&b)[N])
{
    return std::memcmp(a, b, N);
}

wxString interface_cell(const DeviceRecord &record)
{
    const size_t length = strnlen(record.interface_name, INTERFACE_NAME_SIZE);
    return shown_text(wxString::FromUTF8(record.interface_name, length));
}

// Separators of the text formats inside a cell would split it.
wxString one_tsv_cell(const wxString &cell)
{
    wxString text = spreadsheet_text(cell);
    for (wxString::iterator it = text.begin(); it != text.end(); ++it)
        if (*it == '\t' || *it == '\n' || *it == '\r')
            *it = ' ';
    return text;
}

wxString one_csv_cell(const wxString &cell)
{
    wxString text = spreadsheet_text(cell);
    if (text.find_first_of(wxS(",\"\r\n")) == wxString::npos)
        return text;
    text.Replace(wxS("\""), wxS("\"\""));
    return wxS("\"") + text + wxS("\"");
}

// The header line and the rows, each cell through cell.
template <typename Row, typename Cell>
wxString joined(const Row &header, const std::vector<Row> &rows, const wxString &separator,
                const wxString &line_end, Cell cell)
{
    wxString text;
    auto add_line = [&](const Row &row) {
        for (size_t column = 0; column < row.size(); ++column)
            text += (column == 0 ? wxString() : separator) + cell(row[column]);
        text += line_end;
    };
    add_line(header);
    for (const Row &row : rows)
        add_line(row);
    return text;
}

ListRowText list_header()
{
    ListRowText header;
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column)
        header[size_t(column)] = translated(LIST_COLUMN_HEADERS[column]);
    return header;
}

}  // namespace

wxString list_cell_text(const ListEntry &entry, int column)
{
    const DeviceRecord &record = *entry.record;
    switch (column) {
    case LIST_COLUMN_MODEL:
        return shown_record_text(record.model_name);
    case LIST_COLUMN_SERIAL:
        return shown_record_text(record.serial_text);
    case LIST_COLUMN_NAME:
        return shown_record_text(record.name);
    case LIST_COLUMN_FIRMWARE:
        return shown_record_text(record.firmware_text);
    case LIST_COLUMN_MAC:
        return mac_text(record.mac);
    case LIST_COLUMN_IP:
        return ip_text(record.ip_address);
    case LIST_COLUMN_INTERFACE:
        return interface_cell(record);
    // A column number with no case above, LIST_COLUMN_REMARKS among them, gives the remarks.
    default:
        return entry.remarks;
    }
}

ListRowText list_row_text(const ListEntry &entry)
{
    ListRowText row;
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column)
        row[size_t(column)] = list_cell_text(entry, column);
    return row;
}

int compare_entries(int column, const ListEntry &a, const ListEntry &b)
{
    switch (column) {
    case LIST_COLUMN_MAC:
        return compare_bytes(a.record->mac, b.record->mac);
    case LIST_COLUMN_IP:
        return compare_bytes(a.record->ip_address, b.record->ip_address);
    default:
        return wxCmpNatural(list_cell_text(a, column), list_cell_text(b, column));
    }
}

wxString spreadsheet_text(const wxString &cell)
{
    // Some spreadsheets skip a leading tab or carriage return and take what
    // follows it for a formula all the same.
    static const wxString FORMULA_STARTS = wxS("=+-@\t\r");
    if (!cell.empty() && FORMULA_STARTS.find(cell[0]) != wxString::npos)
        return wxS("'") + cell;
    return cell;
}

wxString list_tsv(const std::vector<ListRowText> &rows)
{
    return joined(list_header(), rows, wxS("\t"), wxS("\n"), one_tsv_cell);
}

wxString list_csv(const std::vector<ListRowText> &rows)
{
    return joined(list_header(), rows, wxS(","), wxS("\r\n"), one_csv_cell);
}

std::string csv_file_bytes(const wxString &csv)
{
    // The byte-order mark tells a spreadsheet the file is UTF-8, which it
    // would otherwise read in the system's 8-bit code page.
    return "\xEF\xBB\xBF" + csv.utf8_string();
}

std::string list_csv_file(const std::vector<ListRowText> &rows)
{
    return csv_file_bytes(list_csv(rows));
}

wxString table_csv(const std::vector<wxString> &headers,
                   const std::vector<std::vector<wxString>> &rows)
{
    return joined(headers, rows, wxS(","), wxS("\r\n"), one_csv_cell);
}
