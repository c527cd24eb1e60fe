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
