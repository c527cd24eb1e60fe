// Texts of the command-line front end: MAC addresses as typed, record texts
// as UTF-8 for a terminal or a JSON document, and the line of an error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "comm/device_record.h"
#include "plan/plan_text.h"

// Lower-case hex digits, two a byte.
std::string hex_string(const uint8_t *bytes, size_t count);
// A record text as UTF-8; empty when its bytes are not UTF-8, as the list shows it.
std::string record_text(const char (&text)[RECORD_TEXT_SIZE]);
// The number of characters of a UTF-8 text, for lining up columns.
size_t display_width(const std::string &utf8);
// The message the tool shows for an error code of the communication layer.
std::string error_message(int code);
// "error 1460: Brak komunikacji !": the code and its message.
std::string error_line(int code);
