#include "rules/firmware_batch_text.h"

#include "comm/errors.h"
#include "rules/device_table.h"
#include "rules/display_text.h"
#include "rules/field_rules.h"

namespace {

bool ended(UploadState state)
{
    return state == UploadState::loaded || state == UploadState::failed ||
           state == UploadState::stopped;
}

}  // namespace

std::vector<wxString> batch_table_headers()
{
    std::vector<wxString> headers;
    for (int column : {LIST_COLUMN_MODEL, LIST_COLUMN_SERIAL, LIST_COLUMN_NAME, LIST_COLUMN_MAC})
        headers.push_back(translated(LIST_COLUMN_HEADERS[column]));
    headers.push_back(translated("stan"));
    return headers;
}

std::vector<wxString> batch_device_cells(const DeviceRecord &record)
{
    const ListEntry entry{&record, wxString()};
    return {list_cell_text(entry, LIST_COLUMN_MODEL), list_cell_text(entry, LIST_COLUMN_SERIAL),
            list_cell_text(entry, LIST_COLUMN_NAME), list_cell_text(entry, LIST_COLUMN_MAC)};
}

wxString batch_state_text(const BatchRow &row)
{
    const UploadJob &job = row.job;
    switch (job.state) {
    case UploadState::waiting:
        return translated("oczekuje");
    case UploadState::running:
        return wxString::Format(wxS("%u%%"), job.percent);
    case UploadState::loaded:
        return row.silent_after_upload ? translated("załadowano") + wxS(", ") +
                                             translated("nie odpowiada po załadowaniu")
                                       : translated("załadowano");
    case UploadState::stopped:
        return translated("zatrzymano");
    case UploadState::failed:
        break;
    }
    return error_text(job.result);
}

wxString batch_summary_text(const std::vector<BatchRow> &rows)
{
    unsigned loaded = 0;
    for (const BatchRow &row : rows)
        loaded += row.job.state == UploadState::loaded;
    return wxString::Format(translated("załadowano %u z %u"), loaded, unsigned(rows.size()));
}

unsigned batch_progress(const std::vector<BatchRow> &rows)
{
    unsigned done = 0;
    for (const BatchRow &row : rows) {
        if (ended(row.job.state))
            done += 100;
        else if (row.job.state == UploadState::running)
            done += row.job.percent < 100 ? row.job.percent : 100;
    }
    return done;
}

std::vector<wxString> batch_report_headers()
{
    std::vector<wxString> headers = batch_table_headers();
    headers.push_back(translated("kod błędu"));
    headers.push_back(translated("czas [s]"));
    return headers;
}

std::vector<std::vector<wxString>> batch_report_rows(const std::vector<BatchRow> &rows)
{
    std::vector<std::vector<wxString>> table;
    for (const BatchRow &row : rows) {
        std::vector<wxString> cells = batch_device_cells(*row.job.record);
        cells.push_back(batch_state_text(row));
        cells.push_back(ended(row.job.state) ? wxString::Format(wxS("%d"), row.job.result)
                                             : wxString());
        // Milliseconds as tenths of a second, rounded (the tick counter
        // wraps, and the difference with it); written without the C
        // library's locale, whose decimal comma would split the cell. An
        // upload ended before it began took no time.
        wxString seconds;
        if (ended(row.job.state)) {
            const uint32_t tenths = (row.job.end_ticks - row.job.start_ticks + 50) / 100;
            seconds = wxString::Format(wxS("%u.%u"), unsigned(tenths / 10), unsigned(tenths % 10));
        }
        cells.push_back(seconds);
        table.push_back(cells);
    }
    return table;
}

std::string batch_report_csv_file(const std::vector<BatchRow> &rows)
{
    return csv_file_bytes(table_csv(batch_report_headers(), batch_report_rows(rows)));
}
