// The texts the main window shows, as plain functions so that they can be
// checked without a display.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "comm/device_record.h"

constexpr unsigned VERSION_MAJOR = 2;
constexpr unsigned VERSION_MINOR = 1;
constexpr unsigned VERSION_PATCH = 2;
constexpr unsigned BUILD_YEAR = 2009;
constexpr unsigned BUILD_MONTH = 7;
constexpr unsigned BUILD_DAY = 29;

// "trnetcfg - konfigurator sieciowy - wersja 2.1.2"
wxString application_title();
// The two lines of the About box.
wxString about_text();
// The message for an error code of the communication layer.
wxString error_text(int code);
// "00-1A-2B-3C-4D-5E"
wxString mac_text(const uint8_t (&mac)[6]);
// "192.168.1.5"
wxString ip_text(const uint8_t (&address)[4]);
// A record text decoded as UTF-8; empty when the bytes are not valid UTF-8.
wxString utf8_or_empty(const char (&text)[RECORD_TEXT_SIZE]);
// Unicode format characters (general category Cf, such as U+202E, which
// shows the text after it reversed, or U+200B, which shows nothing) and the
// line and paragraph separators (Zl, Zp: U+2028, U+2029, which split a row).
bool is_format_or_separator(uint32_t code);
// The C0 controls, DEL and the C1 controls (U+0085, NEL, breaks a line;
// ESC and U+009B start terminal sequences).
bool is_control(uint32_t code);
// A text from a device as the window and the terminal show it: controls,
// format characters and separators become "?", so a name can neither
// disguise itself nor split what stands around it, in a cell, a title, the
// clipboard or a saved list. The record's bytes stay as they are.
wxString shown_text(const wxString &text);
// utf8_or_empty, then shown_text: a record text as the list and the titles show it.
wxString shown_record_text(const char (&text)[RECORD_TEXT_SIZE]);
