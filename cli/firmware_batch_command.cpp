// trnetcfg-cli firmware with several devices: one search, then every named
// device loaded by the upload engine, a few at once.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/cli_text.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/firmware_batch_view.h"
#include "cli/input_files.h"
#include "cli/password_input.h"
#include "comm/firmware.h"
#include "comm/firmware_batch.h"
#include "comm/transport.h"
#include "plan/audit_log.h"
#include "plan/settings_rules.h"
#include "rules/password_text.h"

namespace {

// A named device and how its upload went.
struct Target {
    std::string mac_text;
    DeviceRecord *record = nullptr;  // nullptr: it did not answer the search
    UploadJob job;
};

const char *NOT_FOUND_TEXT = "the device did not answer the search";

double seconds_of(const UploadJob &job)
{
    return static_cast<double>(job.end_ticks - job.start_ticks) / 1000.0;
}

}  // namespace

int run_firmware_batch(const SearchParameters &search, const std::vector<std::string> &macs,
                       const std::string &path, const std::string &password_file, unsigned parallel,
                       bool json)
{
    std::string file, password;
    if (!read_firmware_inputs(path, password_file, &file, &password))
        return EXIT_REFUSED;
    const bool have_password = !password_file.empty();
    TransportSession transport;
    if (transport.code() != ERROR_SUCCESS) {
        std::fprintf(stderr, "%s\n", error_line(transport.code()).c_str());
        return EXIT_FAILED;
    }
    const int searched = search_devices(search);
    if (searched != ERROR_SUCCESS) {
        std::fprintf(stderr, "%s\n", error_line(searched).c_str());
        return EXIT_FAILED;
    }

    std::vector<Target> targets(macs.size());
    bool any_missing = false;
    for (size_t i = 0; i < macs.size(); ++i) {
        uint8_t mac[6];
        parse_mac(macs[i], mac);
        targets[i].mac_text = mac_string(mac);
        targets[i].record = listed_device(mac);
        any_missing = any_missing || targets[i].record == nullptr;
    }
    if (any_missing)
        report_dropped_replies();
    // One password for every protected device, asked once when no file gives it.
    bool password_known = have_password;
    for (Target &target : targets) {
        if (target.record == nullptr || target.record->password_protected == 0)
            continue;
        if (!password_known) {
            if (!ask_password(target.mac_text, "Password of the protected devices: ", &password))
                return EXIT_REFUSED;
            password_known = true;
        }
        if (store_password(wxString::FromUTF8(password), target.record->current_password) !=
            PasswordFit::stored) {
            std::fprintf(stderr, "%s: %s\n", target.mac_text.c_str(),
                         error_line(ERROR_INVALID_PASSWORD).c_str());
            return EXIT_REFUSED;
        }
    }

    std::vector<UploadJob> jobs;
    std::vector<std::string> job_macs;
    std::vector<std::string> firmware_before;  // for the change log
    for (Target &target : targets) {
        if (target.record == nullptr)
            continue;
        jobs.emplace_back();
        jobs.back().record = target.record;
        job_macs.push_back(target.mac_text);
        firmware_before.push_back(record_text(target.record->firmware_text));
    }
    {
        FirmwareBatchView view(stdout, begin_cursor_moves(), job_macs);
        InterruptGuard stop_on_interrupt;
        firmware_batch(jobs.data(), jobs.size(), reinterpret_cast<const uint8_t *>(file.data()),
                       file.size(), parallel, show_batch_progress, &view);
        view.finish(jobs.data(), jobs.size());
        end_cursor_moves();
    }
    // The log names the file without its folder; every device tried is logged.
    const std::string file_name = std::filesystem::u8path(path).filename().u8string();
    for (size_t i = 0; i < jobs.size(); ++i)
        audit_firmware(*jobs[i].record, file_name, file, firmware_before[i], jobs[i].result);
    size_t next_job = 0;
    for (Target &target : targets)
        if (target.record != nullptr)
            target.job = jobs[next_job++];

    size_t loaded = 0;
    for (const Target &target : targets)
        loaded += target.record != nullptr && target.job.state == UploadState::loaded ? 1 : 0;
    if (json) {
        nlohmann::ordered_json devices = nlohmann::ordered_json::array();
        for (const Target &target : targets) {
            nlohmann::ordered_json entry;
            entry["mac"] = target.mac_text;
            if (target.record == nullptr) {
                entry["outcome"] = "not_found";
                entry["error"] = ERROR_TIMEOUT;
                entry["message"] = NOT_FOUND_TEXT;
                entry["seconds"] = 0;
            } else {
                entry["outcome"] = job_outcome(target.job);
                entry["error"] = target.job.result;
                entry["message"] = target.job.result == ERROR_SUCCESS
                                       ? std::string("Program został załadowany")
                                       : error_message(target.job.result);
                entry["seconds"] = seconds_of(target.job);
            }
            devices.push_back(entry);
        }
        nlohmann::ordered_json report;
        report["devices"] = devices;
        report["loaded"] = loaded;
        report["total"] = targets.size();
        std::cout << json_text(report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace))
                  << "\n";
    } else {
        for (const Target &target : targets) {
            if (target.record == nullptr) {
                std::printf("%s  %-9s %5d  %s (0.0 s)\n", target.mac_text.c_str(), "not found",
                            ERROR_TIMEOUT, NOT_FOUND_TEXT);
                continue;
            }
            const UploadJob &job = target.job;
            std::printf("%s  %-9s %5d  %s (%.1f s)\n", target.mac_text.c_str(), job_outcome(job),
                        job.result,
                        job.result == ERROR_SUCCESS ? "Program został załadowany"
                                                    : error_message(job.result).c_str(),
                        seconds_of(job));
        }
        std::printf("loaded %zu of %zu\n", loaded, targets.size());
    }
    std::fflush(stdout);
    return loaded == targets.size() ? EXIT_DONE : EXIT_FAILED;
}
