// The set and apply commands: one search, the change through the dialog's
// rules, then the settings write.
#include <cstdio>
#include <iostream>
#include <map>

#include "cli/cli_text.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/input_files.h"
#include "cli/password_input.h"
#include "cli/settings_rules.h"
#include "comm/device_lock.h"
#include "comm/settings_write.h"
#include "comm/transport.h"

using nlohmann::json;

namespace {

const char *const CHANGED_TEXT = "Ustawienia zostały zmienione";

// The passwords a change names, read before anything is sent.
bool read_passwords(const SettingsChange &change, PasswordTexts *passwords, bool *have_current,
                    std::string *error)
{
    *have_current = !change.password_file.empty();
    if (*have_current &&
        !read_password(change.password_file, "Current password: ", &passwords->current, error))
        return false;
    if (change.remove_password) {
        passwords->set_new = true;
    } else if (!change.new_password_file.empty()) {
        passwords->set_new = true;
        if (!read_password(change.new_password_file, "New password: ", &passwords->new_password,
                           error))
            return false;
        passwords->repeat = passwords->new_password;
        // Typed on a terminal, the new password is asked twice, as in the dialog.
        if (change.new_password_file == "-" && input_is_terminal() &&
            !prompt_password("Repeat the new password: ", &passwords->repeat)) {
            *error = "no password was given";
            return false;
        }
    }
    return true;
}

// Removal is asked for by --remove-password only: an empty new password
// from a file or a prompt is a mistake, not a wish to remove the protection.
const char *const EMPTY_NEW_PASSWORD =
    "the new password is empty; --remove-password removes the password";

bool empty_new_password(const SettingsChange &change, const PasswordTexts &passwords)
{
    return !change.remove_password && passwords.set_new && passwords.new_password.empty();
}

struct Outcome {
    enum Kind { changed, refused, failed } kind;
    int code;             // the comm layer's code when failed, else 0
    std::string message;  // as the tool shows it
};

// The change through the rules, then the write.
Outcome change_device(DeviceRecord *record, const SettingsChange &change,
                      const PasswordTexts &passwords)
{
    std::string message;
    if (!change_record(record, change, passwords, &message))
        return {Outcome::refused, 0, message};
    // No other program writes to the device or loads it meanwhile.
    DeviceLock lock;
    int code = device_lock_take(record->mac, &lock);
    if (code == ERROR_SUCCESS)
        code = write_settings(record);
    device_lock_release(&lock);
    if (code != ERROR_SUCCESS)
        return {Outcome::failed, code, error_message(code)};
    return {Outcome::changed, 0, CHANGED_TEXT};
}

const char *kind_word(Outcome::Kind kind)
{
    switch (kind) {
    case Outcome::changed:
        return "changed";
    case Outcome::refused:
        return "refused";
    default:
        return "failed";
    }
}

// A message of several lines on one line of a report.
std::string one_line(std::string text)
{
    for (char &c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

}  // namespace

int run_set(const SearchParameters &search, const uint8_t (&mac)[6], const SettingsChange &change)
{
    if (change.password_file == "-" && change.new_password_file == "-") {
        std::fprintf(stderr, "standard input can give only one of the two passwords\n");
        return EXIT_REFUSED;
    }
    PasswordTexts passwords;
    bool have_current = false;
    std::string error;
    if (!read_passwords(change, &passwords, &have_current, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return EXIT_REFUSED;
    }
    if (empty_new_password(change, passwords)) {
        std::fprintf(stderr, "%s\n", EMPTY_NEW_PASSWORD);
        return EXIT_REFUSED;
    }
    TransportSession transport;
    if (transport.code() != ERROR_SUCCESS) {
        std::fprintf(stderr, "%s\n", error_line(transport.code()).c_str());
        return EXIT_FAILED;
    }
    const std::string subject = mac_string(mac);
    DeviceRecord *record = nullptr;
    int code = search_device(search, mac, &record);
    int status = EXIT_DONE;
    if (code != ERROR_SUCCESS) {
        std::fprintf(stderr, "%s: %s\n", subject.c_str(), error_line(code).c_str());
        status = EXIT_FAILED;
    } else if (record == nullptr) {
        std::fprintf(stderr, "%s: the device did not answer the search\n", subject.c_str());
        report_dropped_replies();
        status = EXIT_FAILED;
    } else {
        // A protected device needs its current password; a terminal is asked for it.
        if (needs_current_password(*record) && !have_current && input_is_terminal() &&
            !prompt_password("Password of " + subject + ": ", &passwords.current)) {
            passwords.current.clear();
        }
        const Outcome outcome = change_device(record, change, passwords);
        if (outcome.kind == Outcome::changed) {
            std::printf("%s: %s\n", subject.c_str(), outcome.message.c_str());
        } else if (outcome.kind == Outcome::refused) {
            std::fprintf(stderr, "%s: %s\n", subject.c_str(), outcome.message.c_str());
            status = EXIT_REFUSED;
        } else {
            std::fprintf(stderr, "%s: %s\n", subject.c_str(), error_line(outcome.code).c_str());
            status = EXIT_FAILED;
        }
    }
    return status;
}

int run_apply(const SearchParameters &search, const std::string &path,
              const std::string &password_file, bool json_report)
{
    std::vector<ApplyEntry> entries;
    std::string error;
    {
        std::string text;
        if (!read_input_file(path, InputFile{APPLY_FILE_LIMIT}, &text, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return EXIT_REFUSED;
        }
        if (!read_apply_text(text, &entries, &error)) {
            std::fprintf(stderr, "%s: %s\n", terminal_safe(path).c_str(), error.c_str());
            return EXIT_REFUSED;
        }
    }
    // A password file named in the apply file is found beside it, wherever
    // the command is run from, and only there: the file may come from
    // someone else, and what it names goes to a device.
    for (size_t i = 0; i < entries.size(); ++i) {
        for (std::string *named :
             {&entries[i].change.password_file, &entries[i].change.new_password_file}) {
            if (!named->empty() && !password_file_beside(path, *named, named, &error)) {
                std::fprintf(stderr, "%s: entry %zu: %s\n", terminal_safe(path).c_str(), i + 1,
                             error.c_str());
                return EXIT_REFUSED;
            }
        }
    }
    // Every password is read before anything is sent; the file of the
    // command line is read once and serves every entry that names none.
    std::string common_password;
    if (!password_file.empty() &&
        !read_password(password_file, "Password: ", &common_password, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return EXIT_REFUSED;
    }
    std::vector<PasswordTexts> passwords(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        bool given = false;
        if (!read_passwords(entries[i].change, &passwords[i], &given, &error)) {
            std::fprintf(stderr, "%s: entry %zu: %s\n", terminal_safe(path).c_str(), i + 1,
                         error.c_str());
            return EXIT_REFUSED;
        }
        if (!given)
            passwords[i].current = common_password;
    }

    std::vector<Outcome> outcomes;
    TransportSession transport;
    const int searched =
        transport.code() != ERROR_SUCCESS ? transport.code() : search_devices(search);
    if (searched == ERROR_SUCCESS)
        report_dropped_replies();
    for (size_t i = 0; i < entries.size(); ++i) {
        DeviceRecord *record = listed_device(entries[i].mac);
        if (empty_new_password(entries[i].change, passwords[i]))
            outcomes.push_back({Outcome::refused, 0, EMPTY_NEW_PASSWORD});
        else if (searched != ERROR_SUCCESS)
            outcomes.push_back({Outcome::failed, searched, error_message(searched)});
        else if (record == nullptr)
            outcomes.push_back({Outcome::failed, 0, "the device did not answer the search"});
        else
            outcomes.push_back(change_device(record, entries[i].change, passwords[i]));
    }

    std::map<Outcome::Kind, int> counts;
    nlohmann::ordered_json report = nlohmann::ordered_json::array();
    for (size_t i = 0; i < entries.size(); ++i) {
        const Outcome &outcome = outcomes[i];
        ++counts[outcome.kind];
        const std::string subject = mac_string(entries[i].mac);
        if (json_report) {
            report.push_back({{"mac", subject},
                              {"result", kind_word(outcome.kind)},
                              {"code", outcome.code != 0 ? json(outcome.code) : json(nullptr)},
                              {"message", outcome.message}});
        } else if (outcome.code != 0) {
            std::printf("%s: %s: %s\n", subject.c_str(), kind_word(outcome.kind),
                        error_line(outcome.code).c_str());
        } else {
            std::printf("%s: %s: %s\n", subject.c_str(), kind_word(outcome.kind),
                        one_line(outcome.message).c_str());
        }
    }
    if (json_report) {
        const nlohmann::ordered_json document = {{"results", report},
                               {"changed", counts[Outcome::changed]},
                               {"refused", counts[Outcome::refused]},
                               {"failed", counts[Outcome::failed]}};
        std::cout << json_text(document.dump(2, ' ', false,
                                             nlohmann::json::error_handler_t::replace))
                  << "\n";
    } else {
        std::printf("%zu %s: %d changed, %d refused, %d failed\n", entries.size(),
                    entries.size() == 1 ? "entry" : "entries",
                    counts[Outcome::changed], counts[Outcome::refused], counts[Outcome::failed]);
    }
    return counts[Outcome::changed] == static_cast<int>(entries.size()) ? EXIT_DONE : EXIT_FAILED;
}
