// The set, apply and address commands: one search, the change through the
// dialog's rules, then the settings write, logged in the change log; apply
// and address send only what differs from what the device holds.
#include <cstdio>
#include <iostream>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>

#include "cli/cli_text.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/input_files.h"
#include "plan/plan_system.h"
#include "cli/password_input.h"
#include "comm/settings_write.h"
#include "comm/transport.h"
#include "plan/address_plan.h"
#include "plan/audit_log.h"
#include "plan/settings_plan.h"
#include "plan/settings_rules.h"

using nlohmann::json;

namespace {

// wxTRANSLATE only marks the text for translation; the tr call where an outcome is made does the
// rest.
const char *const CHANGED_TEXT = wxTRANSLATE("Ustawienia zostały zmienione");

// The passwords a change names, read before anything is sent.
bool read_passwords(const SettingsChange &change, PasswordTexts *passwords, bool *have_current,
                    std::string *error)
{
    *have_current = !change.password_file.empty();
    // have_current tells the caller whether the change itself names a source for the current
    // password. When it is false, run_apply falls back to the common password and run_set may ask
    // at the terminal.
    if (*have_current &&
        !read_password(change.password_file, tr("Aktualne hasło: "), &passwords->current, error))
        return false;
    if (*have_current)
        passwords->current_source = password_source(change.password_file);
    // Removal is expressed as a new password that is set but empty, so nothing is read for it. It
    // is tested before the new password file and wins if both are present.
    if (change.remove_password) {
        passwords->set_new = true;
    } else if (!change.new_password_file.empty()) {
        passwords->set_new = true;
        if (!read_password(change.new_password_file, tr("Nowe hasło: "), &passwords->new_password,
                           error))
            return false;
        // A file or a pipe gives the password once, so a copy stands in for the repeat. Only the
        // terminal prompt below replaces it with a second typed text.
        passwords->repeat = passwords->new_password;
        // Typed on a terminal, the new password is asked twice, as in the dialog.
        if (change.new_password_file == "-" && input_is_terminal() &&
            !prompt_password(tr("Powtórz nowe hasło: "), &passwords->repeat)) {
            *error = tr("nie podano hasła");
            return false;
        }
    }
    return true;
}

// Removal is asked for by --remove-password only: an empty new password
// from a file or a prompt is a mistake, not a wish to remove the protection.
const char *const EMPTY_NEW_PASSWORD =
    wxTRANSLATE("nowe hasło jest puste; hasło usuwa opcja --remove-password");

// Removal also leaves set_new true with an empty text, so change.remove_password is what tells the
// wish from the mistake. The test makes sense only after read_passwords has filled passwords.
bool empty_new_password(const SettingsChange &change, const PasswordTexts &passwords)
{
    return !change.remove_password && passwords.set_new && passwords.new_password.empty();
}

// What became of one device; report_outcomes turns it into a line or a JSON object. A failed
// outcome may have code 0, as for a device that did not answer: then only the message says why, so
// the code must be tested before its text is asked for.
struct Outcome {
    enum Kind { changed, unchanged, planned, refused, failed } kind;
    int code;             // the comm layer's code when failed, else 0
    std::string message;  // as the tool shows it
    std::vector<FieldChange> changes;  // of a planned (or made) change
    const char *password = nullptr;    // "changed", "removed" or nullptr
};

// What a write involves: every device written, or (for apply and address)
// only those whose settings differ, or none (a dry run, which says what
// would change).
enum class Writing { always, what_differs, nothing };

// The change through the rules, then the write, and its line in the log.
Outcome change_device(DeviceRecord *record, const SettingsChange &change,
                      const PasswordTexts &passwords, Writing writing)
{
    std::string message;
    // Writing::always skips the preview, so run_set gets only changed, refused or failed. The
    // other two modes return here when the preview is refused or unchanged, before change_record
    // runs, which is how apply and address avoid needless writes.
    if (writing != Writing::always) {
        const ChangePreview preview = preview_change(*record, change);
        if (preview.kind == ChangePreview::refused)
            return {Outcome::refused, 0, preview.message, {}, nullptr};
        if (preview.kind == ChangePreview::unchanged)
            return {Outcome::unchanged, 0, "", {}, nullptr};
        // A dry run ends here with the preview's fields and its word for the password. Nothing is
        // written and no line goes to the log.
        if (writing == Writing::nothing)
            return {Outcome::planned, 0, "", preview.fields, preview.password};
    }
    // change_record works on the record itself, so this copy keeps the old state. The log line and
    // the list of differences are both made by comparing with it.
    const DeviceRecord before = *record;
    if (!change_record(record, change, passwords, &message))
        return {Outcome::refused, 0, message, {}, nullptr};
    // The write holds the device's lock: no other program writes to it meanwhile.
    const int code = write_settings(record);
    // Logged before the code is looked at, so a failed write is passed to the log together with
    // its code.
    audit_settings(before, *record, code);
    Outcome outcome{Outcome::changed, 0, tr(CHANGED_TEXT), settings_differences(before, *record),
                    password_change(*record)};
    // The outcome starts out as changed and is turned into failed here. Its list of differences
    // stays filled, but report_outcomes shows changes only for changed and planned outcomes.
    if (code != ERROR_SUCCESS) {
        outcome.kind = Outcome::failed;
        outcome.code = code;
        outcome.message = error_message(code);
    }
    return outcome;
}

// The word of a result in the JSON report, the same in every language.
const char *kind_word(Outcome::Kind kind)
{
    switch (kind) {
    case Outcome::changed:
        return "changed";
    case Outcome::unchanged:
        return "unchanged";
    case Outcome::planned:
        return "would change";
    case Outcome::refused:
        return "refused";
    default:
        return "failed";
    }
}

// The word of a result in the text report.
std::string kind_text(Outcome::Kind kind)
{
    // The cases match those of kind_word. A new kind needs a case in both functions, otherwise the
    // default reports it as an error.
    switch (kind) {
    case Outcome::changed:
        return tr("zmieniono");
    case Outcome::unchanged:
        return tr("bez zmian");
    case Outcome::planned:
        return tr("zostałoby zmienione");
    case Outcome::refused:
        return tr("odrzucono");
    default:
        return tr("błąd");
    }
}

// A message of several lines on one line of a report.
std::string one_line(std::string text)
{
    // The text is a copy, so the message in the outcome keeps its line breaks and the JSON report
    // gives it as it is.
    for (char &c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

}  // namespace

// Changes one device: the passwords named in the change are read and checked, the transport is
// opened, the device is searched for, and the change is written even if nothing differs. A refused
// change ends in EXIT_REFUSED here, while report_outcomes, which serves apply and address, counts
// a refusal toward EXIT_FAILED.
int run_set(const SearchParameters &search, const uint8_t (&mac)[6], const SettingsChange &change)
{
    // Both passwords would be drawn from the same stream, so the pair is refused before either is
    // read.
    if (change.password_file == "-" && change.new_password_file == "-") {
        std::fprintf(stderr, "%s\n",
                     tr("standardowe wejście może podać tylko jedno z dwóch haseł").c_str());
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
        std::fprintf(stderr, "%s\n", tr(EMPTY_NEW_PASSWORD).c_str());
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
    // There are two ways to end up without a device: a code other than ERROR_SUCCESS means the
    // search itself failed, and a null record after a good search means this MAC address did not
    // answer.
    if (code != ERROR_SUCCESS) {
        std::fprintf(stderr, "%s: %s\n", subject.c_str(), error_line(code).c_str());
        status = EXIT_FAILED;
    } else if (record == nullptr) {
        std::fprintf(stderr, "%s\n",
                     tr_format("%s: urządzenie nie odpowiedziało na wyszukiwanie", subject).c_str());
        report_dropped_replies();
        status = EXIT_FAILED;
    } else {
        // A protected device needs its current password; a terminal is asked for it.
        if (needs_current_password(*record) && !have_current && input_is_terminal() &&
            !prompt_password(tr_format("Hasło urządzenia %s: ", subject), &passwords.current)) {
            // A prompt without an answer is no error at this point. The change goes on with an
            // empty current password, and change_device settles the outcome.
            passwords.current.clear();
        }
        const Outcome outcome = change_device(record, change, passwords, Writing::always);
        if (outcome.kind == Outcome::changed) {
            std::printf("%s: %s\n", subject.c_str(), outcome.message.c_str());
        } else if (outcome.kind == Outcome::refused) {
            std::fprintf(stderr, "%s: %s\n", subject.c_str(), outcome.message.c_str());
            status = EXIT_REFUSED;
        } else {
            // Only failed is left, because Writing::always yields neither unchanged nor planned.
            // Its code comes from write_settings and is not ERROR_SUCCESS, so error_line has a
            // code to explain.
            std::fprintf(stderr, "%s: %s\n", subject.c_str(), error_line(outcome.code).c_str());
            status = EXIT_FAILED;
        }
    }
    return status;
}

namespace {

// A line of outcome a device (or one JSON object), then a summary; the
// exit status.
int report_outcomes(const std::vector<std::string> &subjects, const std::vector<Outcome> &outcomes,
                    bool json_report)
{
    // operator[] adds a missing kind with the count 0, so the sums and the summary below also work
    // for kinds that did not occur.
    std::map<Outcome::Kind, int> counts;
    nlohmann::ordered_json report = nlohmann::ordered_json::array();
    // subjects[i] names the device of outcomes[i]. Both callers push exactly one of each per
    // device, and a caller that skipped one would shift every later name.
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const Outcome &outcome = outcomes[i];
        ++counts[outcome.kind];
        const std::string &subject = subjects[i];
        nlohmann::ordered_json changes = nlohmann::ordered_json::object();
        // Two strings in braces become a JSON array, the present value first: a field x going from
        // "1" to "2" is reported as "x": ["1", "2"].
        for (const FieldChange &change : outcome.changes)
            changes[change.field] = {change.now, change.next};
        if (outcome.password != nullptr)
            changes["password"] = outcome.password;
        if (json_report) {
            // "changed" is true for a planned change as well, and "result" tells the two apart. A
            // code of 0 is written as null, so a device that did not answer has a null code and
            // its reason in "message".
            nlohmann::ordered_json result = {
                {"mac", subject},
                {"result", kind_word(outcome.kind)},
                {"changed", outcome.kind == Outcome::changed || outcome.kind == Outcome::planned},
                {"code", outcome.code != 0 ? json(outcome.code) : json(nullptr)},
                {"message", outcome.message}};
            if (outcome.kind == Outcome::changed || outcome.kind == Outcome::planned)
                result["changes"] = changes;
            report.push_back(result);
        } else if (outcome.kind == Outcome::planned) {
            std::printf("%s: %s:\n", subject.c_str(), kind_text(outcome.kind).c_str());
            for (const FieldChange &change : outcome.changes)
                std::printf("  %s: %s → %s\n", change.field.c_str(),
                            terminal_safe(change.now).c_str(), terminal_safe(change.next).c_str());
            // The key of the apply file, and what becomes of the password.
            if (outcome.password != nullptr)
                std::printf("  password: %s\n",
                            (std::string(outcome.password) == "removed" ? tr("usunięte")
                                                                        : tr("zmienione"))
                                .c_str());
        } else if (outcome.kind == Outcome::unchanged) {
            std::printf("%s: %s\n", subject.c_str(), kind_text(outcome.kind).c_str());
        } else if (outcome.code != 0) {
            // A code other than 0 is explained by error_line. What remains has code 0 and is shown
            // by its message: a change that was made, a refusal, or a device that did not answer.
            std::printf("%s: %s: %s\n", subject.c_str(), kind_text(outcome.kind).c_str(),
                        error_line(outcome.code).c_str());
        } else {
            std::printf("%s: %s: %s\n", subject.c_str(), kind_text(outcome.kind).c_str(),
                        one_line(outcome.message).c_str());
        }
    }
    // A dry run yields planned but not changed, and a real run the reverse, so one of the two
    // counts is 0 and the sum serves both modes.
    const int done = counts[Outcome::changed] + counts[Outcome::planned];
    if (json_report) {
        const nlohmann::ordered_json document = {{"results", report},
                                                 {"changed", done},
                                                 {"unchanged", counts[Outcome::unchanged]},
                                                 {"refused", counts[Outcome::refused]},
                                                 {"failed", counts[Outcome::failed]}};
        std::cout << json_text(document.dump(2, ' ', false,
                                             nlohmann::json::error_handler_t::replace))
                  << "\n";
    } else {
        std::printf("%s\n",
                    tr_format("wpisy: %lu; %s: %d, bez zmian: %d, odrzucono: %d, błąd: %d",
                              static_cast<unsigned long>(outcomes.size()),
                              kind_text(counts[Outcome::planned] > 0 ? Outcome::planned
                                                                     : Outcome::changed),
                              done, counts[Outcome::unchanged], counts[Outcome::refused],
                              counts[Outcome::failed])
                        .c_str());
    }
    // Success means that every outcome is done or unchanged. With 5 outcomes, of which 2 changed,
    // 2 unchanged and 1 refused, 2 + 2 is not 5 and the status is EXIT_FAILED. An empty list
    // compares 0 with 0 and gives EXIT_DONE.
    return done + counts[Outcome::unchanged] == static_cast<int>(outcomes.size()) ? EXIT_DONE
                                                                                  : EXIT_FAILED;
}

}  // namespace

// Works in phases: parse the file, resolve the password paths, read the passwords, search once,
// then handle the entries in file order. An error before the search refuses the whole file. From
// the search on, each entry gets an outcome of its own, and one that fails does not hold back the
// next.
int run_apply(const SearchParameters &search, const std::string &path,
              const std::string &password_file, bool json_report, bool dry_run)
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
        // The path is replaced in the entry itself, so read_passwords below opens the resolved
        // file. Empty paths are skipped, as they mean that no file was named.
        for (std::string *named :
             {&entries[i].change.password_file, &entries[i].change.new_password_file}) {
            if (!named->empty() && !password_file_beside(path, *named, named, &error)) {
                std::fprintf(stderr, "%s\n",
                             tr_format("%s: wpis %lu: %s", terminal_safe(path),
                                       static_cast<unsigned long>(i + 1), error)
                                 .c_str());
                return EXIT_REFUSED;
            }
        }
    }
    // Every password is read before anything is sent; the file of the
    // command line is read once and serves every entry that names none.
    std::string common_password;
    if (!password_file.empty() &&
        !read_password(password_file, tr("Hasło: "), &common_password, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return EXIT_REFUSED;
    }
    std::vector<PasswordTexts> passwords(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        bool given = false;
        if (!read_passwords(entries[i].change, &passwords[i], &given, &error)) {
            std::fprintf(stderr, "%s\n",
                         tr_format("%s: wpis %lu: %s", terminal_safe(path),
                                   static_cast<unsigned long>(i + 1), error)
                             .c_str());
            return EXIT_REFUSED;
        }
        // A password file named by the entry wins over the common password. The source is set
        // along with the text, so that messages can say where the password came from.
        if (!given) {
            passwords[i].current = common_password;
            passwords[i].current_source = password_source(password_file);
        }
    }

    std::vector<Outcome> outcomes;
    std::vector<std::string> subjects;
    // The JSON report's messages are the same in every language.
    std::optional<TextsAsWritten> as_written;
    // Switched on after the prompts and the file errors, which are meant for the person at the
    // terminal, and before the loop, because outcomes store their messages as finished text.
    if (json_report)
        as_written.emplace();
    TransportSession transport;
    const int searched = search_segment(transport, search);
    for (size_t i = 0; i < entries.size(); ++i) {
        DeviceRecord *record = listed_device(entries[i].mac);
        subjects.push_back(mac_string(entries[i].mac));
        // The order of the tests decides which reason is given. An empty new password is refused
        // even when the search failed; a failed search gives its code to each remaining entry, so
        // the report stays complete; and a device counts as silent only after a search that
        // worked.
        if (empty_new_password(entries[i].change, passwords[i]))
            outcomes.push_back({Outcome::refused, 0, tr(EMPTY_NEW_PASSWORD), {}, nullptr});
        else if (searched != ERROR_SUCCESS)
            outcomes.push_back({Outcome::failed, searched, error_message(searched), {}, nullptr});
        else if (record == nullptr)
            outcomes.push_back({Outcome::failed, 0,
                                tr("urządzenie nie odpowiedziało na wyszukiwanie"), {}, nullptr});
        else
            outcomes.push_back(change_device(record, entries[i].change, passwords[i],
                                             dry_run ? Writing::nothing : Writing::what_differs));
    }
    // The messages are stored by now, so the usual translation can return. The JSON report takes
    // its result words from kind_word, which does not translate.
    as_written.reset();
    return report_outcomes(subjects, outcomes, json_report);
}

// Plans addresses for the named devices in the order of mac_texts and writes them one by one. The
// texts, the password, the presence of each device and the plan are all settled before the first
// write, and a problem in any of them ends the run with nothing sent. Once writing has begun, a
// failed device does not stop the others, and the report shows how each one fared.
int run_address(const SearchParameters &search, const AddressOptions &options,
                const std::vector<std::string> &mac_texts, const std::string &password_file,
                bool json_report)
{
    // Every text is checked before the search.
    uint8_t first[4], mask[4], gateway[4];
    // A null text stands for an option that was not given; its array then stays unfilled, so mask
    // may be read later only when options.mask is set. The gateway bytes serve this check alone,
    // as address_change takes the text.
    const struct {
        const std::string *text;
        uint8_t (&address)[4];
        const char *option;
    } typed[] = {{&options.first, first, "--first"},
                 {options.mask ? &*options.mask : nullptr, mask, "--mask"},
                 {options.gateway ? &*options.gateway : nullptr, gateway, "--gateway"}};
    for (const auto &address : typed) {
        if (address.text != nullptr && !typed_address(*address.text, address.address)) {
            std::fprintf(stderr, "%s\n",
                         tr_format("%s: \"%s\" nie jest adresem A.B.C.D", address.option,
                                   terminal_safe(*address.text))
                             .c_str());
            return EXIT_REFUSED;
        }
    }
    std::vector<std::array<uint8_t, 6>> macs;
    for (const std::string &text : mac_texts) {
        std::array<uint8_t, 6> mac{};
        uint8_t parsed[6];
        parse_mac(text, parsed);
        std::memcpy(mac.data(), parsed, sizeof parsed);
        // The parsed bytes are compared and not the texts, so two spellings of one address count
        // as the same device. std::array provides the == that a plain array lacks.
        if (std::find(macs.begin(), macs.end(), mac) != macs.end()) {
            std::fprintf(stderr, "%s\n",
                         tr_format("%s podano dwa razy", mac_string(parsed)).c_str());
            return EXIT_REFUSED;
        }
        macs.push_back(mac);
    }
    std::string common_password, error;
    if (!password_file.empty() &&
        !read_password(password_file, tr("Hasło: "), &common_password, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return EXIT_REFUSED;
    }

    TransportSession transport;
    const int searched = search_segment(transport, search);
    if (searched != ERROR_SUCCESS) {
        std::fprintf(stderr, "%s\n", error_line(searched).c_str());
        return EXIT_FAILED;
    }
    // A sequence with a gap is no plan: every named device must have answered.
    std::vector<DeviceRecord *> named;
    // named keeps the order of macs, which is the order typed. The plan depends on it, since
    // plan.addresses[i] is later written to named[i].
    for (const std::array<uint8_t, 6> &mac : macs) {
        uint8_t bytes[6];
        std::memcpy(bytes, mac.data(), sizeof bytes);
        DeviceRecord *record = listed_device(bytes);
        if (record == nullptr) {
            std::fprintf(stderr, "%s\n",
                         tr_format("%s: urządzenie nie odpowiedziało na wyszukiwanie; nic nie "
                                   "wysłano",
                                   mac_string(bytes))
                             .c_str());
            return EXIT_FAILED;
        }
        named.push_back(record);
    }
    // The plan is given every device that answered the search, in addition to the named ones.
    std::vector<const DeviceRecord *> listed;
    for (const DeviceRecord *record = device_list.head; record != nullptr; record = record->next)
        listed.push_back(record);
    std::optional<Address> plan_mask;
    if (options.mask)
        plan_mask = Address{mask[0], mask[1], mask[2], mask[3]};
    const AddressPlan plan =
        plan_addresses(Address{first[0], first[1], first[2], first[3]}, options.step,
                       std::vector<const DeviceRecord *>(named.begin(), named.end()), plan_mask,
                       listed);
    // All refusals are printed, not just the first, and a single one cancels the plan for every
    // device.
    if (!plan.refusals.empty()) {
        for (const std::string &refusal : plan.refusals)
            std::fprintf(stderr, "%s\n", refusal.c_str());
        std::fprintf(stderr, "%s\n", tr("nic nie wysłano").c_str());
        return EXIT_REFUSED;
    }

    std::vector<Outcome> outcomes;
    std::vector<std::string> subjects;
    // Started only now, so that refusals of the plan on stderr are still translated, while the
    // messages stored by the loop below are not.
    std::optional<TextsAsWritten> as_written;
    if (json_report)
        as_written.emplace();
    for (size_t i = 0; i < named.size(); ++i) {
        const SettingsChange change =
            address_change(plan.addresses[i], options.mask, options.gateway);
        // All devices get the same current password here, as this command has no entries that
        // could name their own.
        PasswordTexts passwords;
        passwords.current = common_password;
        passwords.current_source = password_source(password_file);
        subjects.push_back(mac_string(named[i]->mac));
        outcomes.push_back(change_device(named[i], change, passwords,
                                         options.dry_run ? Writing::nothing
                                                         : Writing::what_differs));
    }
    as_written.reset();
    return report_outcomes(subjects, outcomes, json_report);
}
