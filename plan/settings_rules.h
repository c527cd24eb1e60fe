// A change applied to a device's record through the same rules as the
// configuration dialog's pages: the record is loaded into the pages' values
// as the dialog shows it, the change replaces the values it names, and the
// pages' checks store them into a working copy, which replaces the record
// only when every check passes.
#pragma once

#include <string>

#include "plan/settings_change.h"
#include "comm/device_record.h"

// The passwords of a change, as UTF-8 text read from files or prompts.
struct PasswordTexts {
    std::string current;
    // Where current came from, the subject of a message about it: the
    // file's path as the user gave it.
    std::string current_source = "--password-file";
    bool set_new = false;   // a new password is given, or the password is removed
    std::string new_password;
    std::string repeat;     // the new password once more, as typed
};

// Whether a current password read from source fits the record text a
// device is sent (255 bytes); false with the limit and the length in error.
// (A refused character is password_line's to name.)
bool password_fits_record(const std::string &password, const std::string &source,
                          std::string *error);
// The password in a text read from source (for the messages): its first
// line, without its line end or a byte-order mark before it. A line that
// is not UTF-8, holds a NUL byte or a character that the code page of
// passwords has no byte for (password_text.h) is refused, named.
bool password_line(std::string text, const std::string &source, std::string *password,
                   std::string *error);
// Whether a change of this device needs its current password: it is
// protected and its dialog has the password page.
bool needs_current_password(const DeviceRecord &record);

// True when the record now holds the change. False, with the record
// unchanged, when an option names something the device's pages do not have
// or a value fails a page's check; message is then the text the tool shows.
bool change_record(DeviceRecord *record, const SettingsChange &change,
                   const PasswordTexts &passwords, std::string *message);
// The settings the change would give the record, through the same rules
// but the password page's share: what a preview shows and what tells an
// unchanged device, before any password is needed. The record's password
// fields stay as they are.
bool planned_record(DeviceRecord *record, const SettingsChange &change, std::string *message);
