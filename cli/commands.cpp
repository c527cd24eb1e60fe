// The search and firmware commands.
#include "cli/commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "rules/device_remarks.h"
#include "rules/display_text.h"
#include "rules/password_text.h"
#include "cli/cli_text.h"
#include "cli/console.h"
#include "cli/device_output.h"
#include "cli/firmware_progress.h"
#include "cli/input_files.h"
#include "cli/password_input.h"
#include "comm/discovery.h"
#include "comm/firmware.h"
#include "comm/transport.h"
#include "plan/audit_log.h"
#include "plan/settings_rules.h"

namespace {

// An empty subject drops the prefix and leaves just the error line. The temporary string behind
// c_str() lives until the end of the whole call, so the pointer stays valid while fprintf reads
// it.
void report_error(const std::string &subject, int code)
{
    std::fprintf(stderr, "%s%s\n", subject.empty() ? "" : (subject + ": ").c_str(),
                 error_line(code).c_str());
}

}  // namespace

// Prints the reason itself before returning false, so the caller only has to pick an exit status.
// With an empty password_file it succeeds and leaves *password untouched; run_firmware then asks
// for one if the device turns out to be protected.
bool read_firmware_inputs(const std::string &path, const std::string &password_file,
                          std::string *firmware, std::string *password)
{
    std::string error;
    // Read once, before anything is sent: the bytes checked are the bytes
    // loaded (and hashed for the change log), whatever comes to stand at the
    // path during the search.
    if (!read_input_file(path, InputFile{FIRMWARE_FILE_LIMIT}, firmware, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    if (password_file.empty())
        return true;
    // No device holds a password this long; cutting it would send something
    // else than was given.
    if (!read_password(password_file, "Password: ", password, &error) ||
        !password_fits_record(*password, password_source(password_file), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

// Without a terminal it refuses at once instead of prompting. A typed line passes the same
// password_fits_record check as one read from a file, so both sources obey the same length limit.
bool ask_password(const std::string &subject, const std::string &prompt, std::string *password)
{
    if (!input_is_terminal()) {
        std::fprintf(stderr,
                     "%s: the device is protected by a password; give it with --password-file\n",
                     subject.c_str());
        return false;
    }
    std::string typed, error;
    if (!prompt_password(prompt, &typed)) {
        std::fprintf(stderr, "%s: no password was given\n", subject.c_str());
        return false;
    }
    if (!password_line(typed, subject, password, &error) ||
        !password_fits_record(*password, subject, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return true;
}

int run_search(const SearchParameters &search, bool json, bool verbose)
{
    TransportSession transport;
    if (transport.code() != ERROR_SUCCESS) {
        report_error("", transport.code());
        return EXIT_FAILED;
    }
    // The code is kept and not acted on until the output is written; it then decides the exit
    // status.
    const int code = search_devices(search);
    // What was found before a failure is shown all the same.
    std::vector<const DeviceRecord *> records;
    // The vector borrows its pointers from device_list, so the list must not be freed or searched
    // anew before the output is done. It is filled completely first because device_remarks takes
    // the whole population along with each record.
    for (const DeviceRecord *record = device_list.head; record != nullptr; record = record->next)
        records.push_back(record);
    // Goes to stderr, which keeps stdout a plain JSON document or table for whatever reads it.
    if (verbose)
        std::fprintf(stderr, "%s\n%s",
                     searched_interfaces_text(discovery_interfaces()).utf8_str().data(),
                     remarks_lines(records, discovery_interfaces()).c_str());
    if (json) {
        nlohmann::ordered_json devices = nlohmann::ordered_json::array();
        for (const DeviceRecord *record : records)
            devices.push_back(device_json(
                *record, remark_keys(device_remarks(*record, records, discovery_interfaces()))));
        // Every text is checked UTF-8 already; a byte that still is not becomes U+FFFD.
        std::cout << json_text(devices.dump(2, ' ', false,
                                            nlohmann::json::error_handler_t::replace))
                  << "\n";
    } else {
        std::cout << device_table(records);
    }
    // Pushes the buffered devices out before report_error writes to stderr, so the two keep their
    // order when they share a terminal.
    std::cout.flush();
    report_dropped_replies();
    if (code != ERROR_SUCCESS) {
        report_error("", code);
        return EXIT_FAILED;
    }
    return EXIT_DONE;
}

// Works from the cheapest check to the load: inputs, transport, search, password, upload, log.
// Inputs or a password that are not accepted return EXIT_REFUSED; a failure of the transport, the
// search or the load returns EXIT_FAILED.
int run_firmware(const SearchParameters &search, const uint8_t (&mac)[6], const std::string &path,
                 const std::string &password_file)
{
    std::string firmware, password;
    if (!read_firmware_inputs(path, password_file, &firmware, &password))
        return EXIT_REFUSED;
    const bool have_password = !password_file.empty();
    TransportSession transport;
    if (transport.code() != ERROR_SUCCESS) {
        report_error("", transport.code());
        return EXIT_FAILED;
    }
    const std::string subject = mac_string(mac);
    DeviceRecord *record = nullptr;
    const int code = search_device(search, mac, &record);
    if (code != ERROR_SUCCESS) {
        report_error(subject, code);
        return EXIT_FAILED;
    }
    // A search can succeed without this device having answered, so a null record is handled apart
    // from an error code, and must be before the record is used below.
    if (record == nullptr) {
        std::fprintf(stderr, "%s: the device did not answer the search\n", subject.c_str());
        report_dropped_replies();
        return EXIT_FAILED;
    }
    // A password given for a device that reports no protection is not stored in the record.
    if (record->password_protected != 0) {
        if (!have_password && !ask_password(subject, "Password of " + subject + ": ", &password))
            return EXIT_REFUSED;
        // firmware_load_data has no password parameter, so the password has to be in the record
        // before the load starts.
        if (store_password(wxString::FromUTF8(password), record->current_password) !=
            PasswordFit::stored) {
            report_error(subject, ERROR_INVALID_PASSWORD);
            return EXIT_REFUSED;
        }
    }

    // The log names the file without its folder.
    const std::string file_name = std::filesystem::u8path(path).filename().u8string();
    // Copied before the load, so that the log entry gets the firmware text as the search found it.
    const std::string firmware_before = record_text(record->firmware_text);
    FirmwareProgressView view(stdout, output_is_terminal());
    int result;
    {
        // The inner block limits the guard to the load: it is destroyed before the progress view
        // is finished and the log is written.
        InterruptGuard stop_on_interrupt;
        result = firmware_load_data(record, reinterpret_cast<const uint8_t *>(firmware.data()),
                                    firmware.size(), show_firmware_progress, &view);
    }
    view.finish();
    // Runs before the result is checked, so a failed load is passed to the log too, together with
    // its code.
    audit_firmware(*record, file_name, firmware, firmware_before, result);
    if (result != ERROR_SUCCESS) {
        report_error(subject, result);
        return EXIT_FAILED;
    }
    std::printf("%s: %s\n", subject.c_str(),
                "Program został załadowany");
    return EXIT_DONE;
}
