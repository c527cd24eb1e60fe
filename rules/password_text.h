// Passwords reach the devices as 8-bit text, one byte a character: on
// Windows in the system's ANSI code page, elsewhere in windows-1250, the code
// page of the Polish-language systems from which the devices have always been
// configured, so a password set from either side is the same bytes.
#pragma once

#include <string>

#include <wx/string.h>

#include "comm/device_record.h"

// A record text holds a password of at most this many bytes and its terminator.
constexpr size_t PASSWORD_MAX_BYTES = RECORD_TEXT_SIZE - 1;

// The bytes of a password. A character that the code page has no byte for
// cannot be sent as itself: false, with the first such character in
// *refused (one character, which is two UTF-16 units beyond the basic plane
// where the toolkit holds text so) and *bytes empty.
bool password_bytes(const wxString &password, std::string *bytes, wxString *refused);

enum class PasswordFit { stored, refused_character, too_long };
// Puts the password's bytes into a record text, a terminator and zeros
// behind them. A character without a byte (named in *refused when it is
// given) or more than 255 bytes: nothing is written.
PasswordFit store_password(const wxString &password, char (&text)[RECORD_TEXT_SIZE],
                           wxString *refused = nullptr);

// A refused character as a message names it, visible and unmistakable
// whatever it is (a control, an invisible one, a Cyrillic look-alike of a
// Latin letter): "„п” (U+043F)", "„?” (U+0007)".
wxString password_character_label(const wxString &character);
