// The export and log commands: a plant's settings as an apply file, and
// the change log as a table or JSON.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/cli_text.h"
#include "cli/commands.h"
#include "cli/input_files.h"
#include "comm/transport.h"
#include "plan/audit_log.h"
#include "plan/settings_plan.h"
#include "rules/file_path.h"
#include "rules/file_save.h"

// Searches the segment, gathers the records and writes their export text to standard output or to
// a file. A device that did not answer is reported but does not stop the export: with three MAC
// addresses and one silent device, the other two are exported and the status is EXIT_FAILED.
int run_export(const SearchParameters &search, const std::vector<std::string> &macs,
               const std::string &output)
{
    TransportSession transport;
    const int searched = search_segment(transport, search);
    if (searched != ERROR_SUCCESS) {
        std::fprintf(stderr, "%s\n", error_line(searched).c_str());
        return EXIT_FAILED;
    }
    std::vector<const DeviceRecord *> records;
    int status = EXIT_DONE;
    // Without MAC addresses the whole device list is taken, and the loop over macs below has
    // nothing to do.
    if (macs.empty()) {
        for (const DeviceRecord *record = device_list.head; record != nullptr;
             record = record->next)
            records.push_back(record);
    }
    for (const std::string &text : macs) {
        uint8_t mac[6];
        parse_mac(text, mac);
        if (const DeviceRecord *record = listed_device(mac)) {
            records.push_back(record);
        } else {
            std::fprintf(stderr, "%s: the device did not answer the search\n",
                         mac_string(mac).c_str());
            status = EXIT_FAILED;
        }
    }
    const std::string text = export_text(records);
    // Only the export text goes to standard output; the messages go to stderr, so the output can
    // be piped.
    if (output.empty()) {
        std::cout << text;
        return status;
    }
    const int code = save_file_whole(path_from_system(output), text);
    if (code != ERROR_SUCCESS) {
        std::fprintf(stderr, "%s: %s\n", terminal_safe(output).c_str(),
                     save_error_text(code).utf8_string().c_str());
        return EXIT_FAILED;
    }
    // The count covers the records found, not the addresses asked for. The status may still be
    // EXIT_FAILED from a missing device.
    std::fprintf(stderr, "%zu %s written to %s\n", records.size(),
                 records.size() == 1 ? "device" : "devices", terminal_safe(output).c_str());
    return status;
}

// Checks since, reads the change log and prints the entries read_audit_log returns, as JSON or as
// an aligned table. With an empty log path no file is read and the text stays empty.
int run_log(const std::string &since, bool json)
{
    if (!since.empty() && !audit_since_valid(since)) {
        std::fprintf(stderr,
                     "--since: \"%s\" is no date (2026-12-31) or time (2026-12-31T20:15[:00][Z])\n",
                     terminal_safe(since).c_str());
        return EXIT_REFUSED;
    }
    const std::string path = audit_log_path();
    std::string text, error;
    if (!path.empty() && !read_input_file(path, InputFile{AUDIT_LOG_LIMIT}, &text, &error)) {
        // A log not written yet (none, or empty) holds no change.
        std::error_code failure;
        const std::filesystem::path file = std::filesystem::u8path(path);
        const bool exists = std::filesystem::exists(file, failure);
        // The overloads with an error_code do not throw. When the size cannot be read, file_size
        // returns the largest uintmax_t value, which is not 0, so the read error is still shown.
        if (exists && std::filesystem::file_size(file, failure) != 0) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return EXIT_FAILED;
        }
    }
    const AuditEntries read = read_audit_log(text, since);
    if (json) {
        const nlohmann::json entries(read.entries);
        // dump throws on bytes that are not UTF-8 by default; the replace handler writes the
        // replacement character for them instead.
        std::cout << json_text(
                         entries.dump(2, ' ', false, nlohmann::json::error_handler_t::replace))
                  << "\n";
    } else {
        std::vector<std::vector<std::string>> rows = {{"time", "program", "user", "host", "action",
                                                       "MAC", "model", "serial", "code", "what"}};
        for (const nlohmann::json &entry : read.entries)
            rows.push_back({audit_field_text(entry, "time"), audit_field_text(entry, "program"),
                            audit_field_text(entry, "user"), audit_field_text(entry, "host"),
                            audit_field_text(entry, "action"), audit_field_text(entry, "mac"),
                            audit_field_text(entry, "model"), audit_field_text(entry, "serial"),
                            audit_field_text(entry, "code"), audit_summary(entry)});
        std::vector<size_t> widths(rows[0].size(), 0);
        for (std::vector<std::string> &row : rows)
            for (size_t i = 0; i < row.size(); ++i) {
                // The cell is made terminal-safe before it is measured, as that may change its
                // width, and is stored back so that the padding is worked out for the text really
                // printed.
                row[i] = terminal_safe(row[i]);
                widths[i] = std::max(widths[i], display_width(row[i]));
            }
        for (const std::vector<std::string> &row : rows) {
            std::string line;
            for (size_t i = 0; i < row.size(); ++i) {
                line += row[i];
                // Two spaces separate the columns: in a column 8 wide, a cell 5 wide is followed
                // by 8 - 5 + 2 = 5 spaces. The last column is not padded, so that no line ends in
                // filler.
                if (i + 1 < row.size())
                    line += std::string(widths[i] - display_width(row[i]) + 2, ' ');
            }
            std::cout << line << "\n";
        }
    }
    // Damaged lines leave the exit status alone, and the notice goes to stderr so that the JSON on
    // standard output can still be parsed.
    if (read.damaged > 0)
        std::fprintf(stderr, "%zu damaged %s of %s skipped\n", read.damaged,
                     read.damaged == 1 ? "line" : "lines", terminal_safe(path).c_str());
    return EXIT_DONE;
}
