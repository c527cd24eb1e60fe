// The texts of the window's firmware upload to several devices: each state
// of a row, the summary, the batch's share done and the saved report.
#include <gtest/gtest.h>

#include <cstring>

#include "comm/errors.h"
#include "rules/firmware_batch_text.h"

namespace {

wxString utf8(const char *text)
{
    return wxString::FromUTF8(text);
}

DeviceRecord record_named(const char *name)
{
    DeviceRecord record;
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.model_name, "TR-615");
    std::strcpy(record.serial_text, "1234");
    std::strcpy(record.name, name);
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::memcpy(record.mac, mac, sizeof mac);
    return record;
}

BatchRow row_of(const DeviceRecord &record, UploadState state, unsigned percent = 0, int result = 0)
{
    BatchRow row;
    row.job.record = &record;
    row.job.state = state;
    row.job.percent = percent;
    row.job.result = result;
    return row;
}

TEST(FirmwareBatchText, EachStateAsTheRowShowsIt)
{
    const DeviceRecord record = record_named("Hala 1");
    BatchRow silent = row_of(record, UploadState::loaded);
    silent.silent_after_upload = true;
    const struct {
        BatchRow row;
        const char *text;
    } cases[] = {
        {row_of(record, UploadState::waiting), "oczekuje"},
        {row_of(record, UploadState::running, 0), "0%"},
        {row_of(record, UploadState::running, 37), "37%"},
        {row_of(record, UploadState::loaded), "załadowano"},
        {silent, "załadowano, nie odpowiada po załadowaniu"},
        // A failure is told as the error box tells its code.
        {row_of(record, UploadState::failed, 12, ERROR_INVALID_PASSWORD), "Nieprawidłowe hasło !"},
        {row_of(record, UploadState::failed, 0, ERROR_INVALID_DATA), "Nieprawidłowy plik !"},
        {row_of(record, UploadState::failed, 40, ERROR_TIMEOUT), "Brak komunikacji !"},
        {row_of(record, UploadState::failed, 0, 10054), "error code #10054"},
        {row_of(record, UploadState::stopped, 50, ERROR_OPERATION_ABORTED), "zatrzymano"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(batch_state_text(c.row), utf8(c.text)) << c.text;
}

TEST(FirmwareBatchText, SummaryAndShareDoneCountEveryRow)
{
    const DeviceRecord record = record_named("Hala 1");
    EXPECT_EQ(batch_summary_text({}), utf8("załadowano 0 z 0"));
    EXPECT_EQ(batch_progress({}), 0u);
    const std::vector<BatchRow> rows = {
        row_of(record, UploadState::loaded),
        row_of(record, UploadState::running, 40),
        row_of(record, UploadState::waiting),
        row_of(record, UploadState::failed, 10, ERROR_TIMEOUT),  // ended: whole
        row_of(record, UploadState::stopped, 70, ERROR_OPERATION_ABORTED),
    };
    EXPECT_EQ(batch_summary_text(rows), utf8("załadowano 1 z 5"));
    EXPECT_EQ(batch_progress(rows), 100u + 40u + 0u + 100u + 100u);
}

// The report: the table's columns, the code once ended and the time in
// tenths of a second, over the tick counter's wrap; a name that a
// spreadsheet would take for a formula, or that holds the separators.
TEST(FirmwareBatchText, ReportRowsAndTheirCsv)
{
    const DeviceRecord plain = record_named("Hala 1");
    const DeviceRecord formula = record_named("=1+1, \"x\"");
    BatchRow loaded = row_of(plain, UploadState::loaded);
    loaded.job.start_ticks = 0xFFFFFF00u;         // 256 ms before the wrap
    loaded.job.end_ticks = 0xFFFFFF00u + 12345u;  // wraps: 12.345 s later
    BatchRow failed = row_of(formula, UploadState::failed, 3, ERROR_INVALID_PASSWORD);
    failed.job.start_ticks = 1000;
    failed.job.end_ticks = 1049;
    const BatchRow waiting = row_of(plain, UploadState::waiting);

    const std::vector<std::vector<wxString>> rows = batch_report_rows({loaded, failed, waiting});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<wxString>{"TR-615", "1234", "Hala 1", "00-1A-2B-3C-4D-5E",
                                              utf8("załadowano"), "0", "12.3"}));
    EXPECT_EQ(rows[1][5], "86");
    EXPECT_EQ(rows[1][6], "0.0");
    EXPECT_EQ(rows[2][5], "");
    EXPECT_EQ(rows[2][6], "");
    EXPECT_EQ(batch_report_headers(), (std::vector<wxString>{"typ", "nr", "nazwa", "MAC", "stan",
                                                             utf8("kod błędu"), "czas [s]"}));

    const std::string file = batch_report_csv_file({failed});
    EXPECT_EQ(file, std::string("\xEF\xBB\xBF") +
                        "typ,nr,nazwa,MAC,stan,kod błędu,czas [s]\r\n"
                        "TR-615,1234,\"'=1+1, \"\"x\"\"\",00-1A-2B-3C-4D-5E,"
                        "Nieprawidłowe hasło !,86,0.0\r\n");
}

}  // namespace
