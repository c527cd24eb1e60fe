// Passwords reach the devices as 8-bit text, one byte a character: on
// Windows in the system's ANSI code page, elsewhere in windows-1250, the code
// page of the Polish-language systems from which the devices have always been
// configured, so a password set from either side is the same bytes.
#pragma once

#include <string>

#include <wx/string.h>

#include "comm/device_record.h"

// The bytes of a password; a character that the code page cannot write in
// one byte becomes "?".
std::string password_bytes(const wxString &password);

// Puts the password's bytes into a record text, a terminator and zeros
// behind them. A password of more than 255 bytes has no room: nothing is
// written and the result is false.
bool store_password(const wxString &password, char (&text)[RECORD_TEXT_SIZE]);
