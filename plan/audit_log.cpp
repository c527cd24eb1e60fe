/*
 * Turns each settings write or firmware upload into one JSON object, appends it to the log as a
 * line, and reads such lines back for display. On the writing path the public calls collect the
 * subject, a builder without side effects makes the object, and append writes it. On the reading
 * path the text is split into lines, parsed and filtered by time, and single entries are then
 * formatted. The program name, the report function and the flag for a reported failure are shared
 * by the whole process, so the first two should be set before the first line is logged.
 */
#include "rules/language.h"
#include "plan/audit_log.h"

#include <cstdio>
#include <ctime>

#include "comm/errors.h"
#include "plan/plan_system.h"
#include "plan/plan_text.h"
#include "plan/settings_plan.h"
#include "rules/display_text.h"

namespace {

std::string program_name = "trnetcfg";
// Never reset, so a failure that follows later successful lines stays silent too.
bool failure_reported = false;

void report_to_standard_error(const std::string &message)
{
    // The message is passed as an argument and not as the format, so a percent sign in a path is
    // printed as it stands.
    std::fprintf(stderr, "%s\n", terminal_safe(message).c_str());
}

AuditFailureReport failure_report = report_to_standard_error;

std::string record_string(const char (&text)[RECORD_TEXT_SIZE])
{
    // A text that fills its whole array has no closing zero; strnlen then stops at the array's
    // size instead of reading on.
    return std::string(text, strnlen(text, sizeof text));
}

nlohmann::ordered_json line_start(const AuditSubject &subject, const char *action,
                                  const DeviceRecord &record)
{
    // An ordered_json keeps the order of insertion, so these keys open every line in this order.
    return {{"time", subject.time},
            {"program", subject.program},
            {"user", subject.user},
            {"host", subject.host},
            {"action", action},
            {"mac", mac_string(record.mac)},
            {"serial", record_string(record.serial_text)},
            {"model", record_string(record.model_name)}};
}

void line_end(nlohmann::ordered_json *line, int code, const char *success)
{
    (*line)["code"] = code;
    (*line)["message"] =
        code == ERROR_SUCCESS ? std::string(success) : error_text(code).utf8_string();
}

AuditSubject subject_now()
{
    return {audit_time_text(std::chrono::system_clock::now()), program_name, audit_user(),
            audit_host()};
}

void append(const nlohmann::ordered_json &line)
{
    // Record texts are any bytes: one that is not UTF-8 becomes U+FFFD.
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const std::string folder = audit_folder();
    // Preset for the case of an empty folder: audit_append is not called then, and this text is
    // the reason reported.
    std::string error = tr("nie wiadomo, gdzie jest dla niego katalog domowy");
    if (!folder.empty() && audit_append(folder, text, &error))
        return;
    if (!failure_reported) {
        // Set before the call, so a report function that itself logs something cannot cause a
        // second report.
        failure_reported = true;
        // With no folder only the bare name is shown: AUDIT_FILE + 1 steps over the separator, so
        // "/audit.jsonl" gives "audit.jsonl".
        failure_report(tr_format("nie można zapisać dziennika zmian %s (%s); praca trwa bez niego",
                                 folder.empty() ? std::string(AUDIT_FILE + 1) : folder + AUDIT_FILE,
                                 error));
    }
}

}  // namespace

void audit_set_program(const std::string &name)
{
    program_name = name;
}

std::string sha256_hex(const std::string &bytes)
{
    uint8_t digest[32];
    // The caller puts this "" in the line as it is, so a failed hash does not lose the record of
    // the upload.
    if (!sha256(bytes, digest))
        return "";
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : digest) {
        // The high four bits come first: 0xA7 gives DIGITS[10] and DIGITS[7], "a7".
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 15];
    }
    return text;
}

void audit_set_failure_report(AuditFailureReport report)
{
    // The pointer is later called without a check, so it must not be null.
    failure_report = report;
}

std::string audit_log_path()
{
    const std::string folder = audit_folder();
    // An empty folder is returned as it is; adding AUDIT_FILE would name a file in the root
    // folder.
    return folder.empty() ? folder : folder + AUDIT_FILE;
}

std::string audit_time_text(std::chrono::system_clock::time_point time)
{
    const auto since_epoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // Whole seconds go to the calendar and the rest to the fraction: 1500 ms becomes second 1 and
    // ".500".
    const std::time_t seconds = static_cast<std::time_t>(since_epoch / 1000);
    std::tm utc{};
    utc_calendar(seconds, &utc);
    char text[80];  // room for any ints, so the compiler sees no cut
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12. The fixed widths
    // make the order of the texts the order of the times, which read_audit_log relies on.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(since_epoch % 1000));
    return text;
}

nlohmann::ordered_json audit_settings_line(const AuditSubject &subject, const DeviceRecord &before,
                                           const DeviceRecord &sent, int code)
{
    // The device is identified from the record before the write, so a changed name or address
    // cannot blur which device it was.
    nlohmann::ordered_json line = line_start(subject, "settings", before);
    nlohmann::ordered_json changes = nlohmann::ordered_json::object();
    for (const FieldChange &change : settings_differences(before, sent))
        changes[change.field] = {change.now, change.next};
    // A null pointer means that the password is left alone, and the key is then missing. Only the
    // word returned is logged.
    if (const char *password = password_change(sent))
        changes["password"] = password;
    line["changes"] = changes;
    line_end(&line, code, "Ustawienia zostały zmienione");
    return line;
}

nlohmann::ordered_json audit_firmware_line(const AuditSubject &subject, const DeviceRecord &record,
                                           const std::string &file_name, const std::string &bytes,
                                           const std::string &firmware_before, int code)
{
    nlohmann::ordered_json line = line_start(subject, "firmware", record);
    line["file"] = file_name;
    line["sha256"] = sha256_hex(bytes);
    line["firmware_before"] = firmware_before;
    line_end(&line, code, "Program został załadowany");
    return line;
}

void audit_settings(const DeviceRecord &before, const DeviceRecord &sent, int code)
{
    // The subject is taken when the result is already known, so "time" marks the end of the write,
    // not its start.
    append(audit_settings_line(subject_now(), before, sent, code));
}

void audit_firmware(const DeviceRecord &record, const std::string &file_name,
                    const std::string &bytes, const std::string &firmware_before, int code)
{
    append(audit_firmware_line(subject_now(), record, file_name, bytes, firmware_before, code));
}

namespace {

bool digits(const std::string &text, size_t at, size_t count)
{
    // Checked first, so the loop never reads past the end.
    if (at + count > text.size())
        return false;
    for (size_t i = at; i < at + count; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// The since text without its Z, or "" when it has none of the forms.
std::string since_key(const std::string &since)
{
    std::string text = since;
    if (!text.empty() && text.back() == 'Z' && text.size() > 10)
        text.pop_back();
    // The size test comes first and guards every index after it. Only the shape is checked, not
    // the calendar: 2026-13-40 passes and is then merely compared as text.
    const bool date = text.size() >= 10 && digits(text, 0, 4) && text[4] == '-' &&
                      digits(text, 5, 2) && text[7] == '-' && digits(text, 8, 2);
    if (!date)
        return "";
    if (text.size() == 10)
        return text;
    const bool minutes = text.size() >= 16 && text[10] == 'T' && digits(text, 11, 2) &&
                         text[13] == ':' && digits(text, 14, 2);
    if (minutes && text.size() == 16)
        return text;
    // Each longer form builds on the shorter one; the accepted lengths are 10, 16, 19 and 23
    // characters.
    const bool seconds = minutes && text.size() >= 19 && text[16] == ':' && digits(text, 17, 2);
    if (seconds && text.size() == 19)
        return text;
    if (seconds && text.size() == 23 && text[19] == '.' && digits(text, 20, 3))
        return text;
    return "";
}

// How deep a line may nest: a line nests two levels ("changes" and a pair).
constexpr size_t LINE_DEPTH_LIMIT = 4;

}  // namespace

bool audit_since_valid(const std::string &since)
{
    return !since_key(since).empty();
}

AuditEntries read_audit_log(const std::string &text, const std::string &since)
{
    AuditEntries read;
    // Both an empty and a malformed since give "", which turns the filter off. A caller that wants
    // malformed text refused must ask audit_since_valid first.
    const std::string key = since_key(since);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its line feed; it is then read to the end of the text.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        nlohmann::json entry;
        // The depth is checked before parsing. A line nested too deeply leaves entry null, and one
        // that cannot be parsed gives a discarded value without an exception; neither is an
        // object, so both count as damaged.
        if (json_nesting_within(line, LINE_DEPTH_LIMIT))
            entry = nlohmann::json::parse(line, nullptr, false);
        const bool usable = entry.is_object() && entry.contains("time") &&
                            entry["time"].is_string() && entry.contains("action") &&
                            entry["action"].is_string();
        if (!usable) {
            ++read.damaged;
            continue;
        }
        // Compared as text: the key 2026-12-31T20:15 is a prefix of 2026-12-31T20:15:00.123Z and
        // so sorts before it, and that entry is kept. Damaged lines are counted earlier, whatever
        // since says.
        if (!key.empty() && entry["time"].get<std::string>() < key)
            continue;
        read.entries.push_back(std::move(entry));
    }
    return read;
}

std::string audit_field_text(const nlohmann::json &entry, const char *key)
{
    const auto found = entry.find(key);
    if (found == entry.end())
        return "";
    // A string is returned without quotes; dump would add them and escape characters.
    if (found->is_string())
        return found->get<std::string>();
    return found->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string audit_summary(const nlohmann::json &entry)
{
    std::string text;
    if (audit_field_text(entry, "action") == "firmware") {
        // In no language: both front ends show it as it is.
        text = "firmware: " + audit_field_text(entry, "firmware_before") + " → " +
               audit_field_text(entry, "file") + " (sha256 " +
               audit_field_text(entry, "sha256").substr(0, 12) + "…)";
    } else if (entry.contains("changes") && entry["changes"].is_object()) {
        // This json type sorts its keys, so fields appear in alphabetical order, not in the order
        // of the log line.
        for (const auto &[field, change] : entry["changes"].items()) {
            text += (text.empty() ? "" : "; ") + field + ": ";
            // A pair is shown as "a → b", a single value such as that of "password" alone. The
            // wrapping object with the key "v" lets audit_field_text format a bare value.
            if (change.is_array() && change.size() == 2)
                text += audit_field_text({{"v", change[0]}}, "v") + " → " +
                        audit_field_text({{"v", change[1]}}, "v");
            else
                text += audit_field_text({{"v", change}}, "v");
        }
    }
    return text;
}
