// The change log: every settings write and firmware upload either program
// makes, successful or not, is one JSON line appended to audit.jsonl in
// $XDG_STATE_HOME/trnetcfg/ (~/.local/state/trnetcfg/ when that is unset or
// not absolute; %LOCALAPPDATA%\trnetcfg\ on Windows). A line is written
// with one write in append mode, so lines of two programs never
// interleave. A log that cannot be written never stops the work: the first
// failure of a process is reported once, to the report function.
//
// A line: "time" (UTC, 2026-12-31T20:15:00.123Z), "program", "user", "host",
// "action" ("settings" or "firmware"), "mac", "serial", "model"; for
// settings "changes" (each changed field as [now, new], and "password":
// "changed" or "removed", never a password); for firmware "file" (its
// name), "sha256" and "firmware_before"; then "code" and "message".
#pragma once

#include <chrono>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "comm/device_record.h"

// The program named in every line ("trnetcfg-cli", "trnetcfg").
void audit_set_program(const std::string &name);
// Told once, the first time a line cannot be written, what failed; by
// default the message goes to standard error.
using AuditFailureReport = void (*)(const std::string &message);
void audit_set_failure_report(AuditFailureReport report);

// before: the record as the device reported it; sent: the record as the
// settings write sent it; code: the write's result (0 success).
void audit_settings(const DeviceRecord &before, const DeviceRecord &sent, int code);
// The upload of these bytes (the file's contents) from a file of this name
// (no folder) into the device whose firmware was firmware_before.
void audit_firmware(const DeviceRecord &record, const std::string &file_name,
                    const std::string &bytes, const std::string &firmware_before, int code);

// The path of the log, or "" when no folder can be named for it.
std::string audit_log_path();
// The lowercase hex SHA-256 of the bytes ("" when the system cannot make it).
std::string sha256_hex(const std::string &bytes);

// ---- The pieces, for tests and the reader

// "2026-12-31T20:15:00.123Z"
std::string audit_time_text(std::chrono::system_clock::time_point time);
struct AuditSubject {
    std::string time, program, user, host;
};
nlohmann::ordered_json audit_settings_line(const AuditSubject &subject, const DeviceRecord &before,
                                           const DeviceRecord &sent, int code);
nlohmann::ordered_json audit_firmware_line(const AuditSubject &subject, const DeviceRecord &record,
                                           const std::string &file_name, const std::string &bytes,
                                           const std::string &firmware_before, int code);

// The lines of a log's text from since on ("" all; otherwise a date
// 2026-12-31 or a time 2026-12-31T20:15[:00[.000]][Z] in UTC). A line that
// is no JSON object with a "time" and an "action" is skipped and counted.
struct AuditEntries {
    std::vector<nlohmann::json> entries;
    size_t damaged = 0;
};
AuditEntries read_audit_log(const std::string &text, const std::string &since);
// A field of a line as text: a string as it is, any other value as JSON, ""
// when missing.
std::string audit_field_text(const nlohmann::json &entry, const char *key);
// What a line did, on one line: the fields changed ("name: a → b; ip: ..."),
// or the upload ("firmware: 1.0.0 → tr615.fw (sha256 0123456789ab…)").
std::string audit_summary(const nlohmann::json &entry);
// Whether a --since text has one of those forms.
bool audit_since_valid(const std::string &since);
// How large a log the reader takes.
constexpr size_t AUDIT_LOG_LIMIT = size_t(256) << 20;
