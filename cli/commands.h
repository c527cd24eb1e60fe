// The commands of trnetcfg-cli, each returning the program's exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/device_search.h"
#include "plan/settings_change.h"

// Exit statuses: everything done; a device operation failed; the command
// line, a file or an option was refused before anything was sent.
constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_REFUSED = 2;

// verbose: where the search looked, on standard error.
int run_search(const SearchParameters &search, bool json, bool verbose);
int run_set(const SearchParameters &search, const uint8_t (&mac)[6], const SettingsChange &change);
int run_firmware(const SearchParameters &search, const uint8_t (&mac)[6], const std::string &path,
                 const std::string &password_file);
// What both forms of firmware read before any search: the file, bounded,
// and the password of a --password-file that is not ""; false, with the
// reason printed, when either is refused.
bool read_firmware_inputs(const std::string &path, const std::string &password_file,
                          std::string *firmware, std::string *password);
// The password of a protected device asked on the terminal; false, with
// the reason printed, when there is none to ask or it is refused.
bool ask_password(const std::string &subject, const std::string &prompt, std::string *password);
// Several devices (or --json): one search, then every named device loaded
// by the upload engine, at most parallel at once.
int run_firmware_batch(const SearchParameters &search, const std::vector<std::string> &macs,
                       const std::string &path, const std::string &password_file,
                       unsigned parallel, bool json);
// dry_run: says for each device what would change, and sends nothing.
int run_apply(const SearchParameters &search, const std::string &path,
              const std::string &password_file, bool json, bool dry_run);

// The address command's own options.
struct AddressOptions {
    std::string first;
    uint32_t step = 1;
    std::optional<std::string> mask, gateway;
    bool dry_run = false;
};
int run_address(const SearchParameters &search, const AddressOptions &options,
                const std::vector<std::string> &macs, const std::string &password_file,
                bool json);
// macs: the devices to export, all that answered when empty; output: the
// file, written whole or not at all, or "" for standard output.
int run_export(const SearchParameters &search, const std::vector<std::string> &macs,
               const std::string &output);
// since: "" or a date or time as audit_since_valid takes it.
int run_log(const std::string &since, bool json);
