// The texts both front ends read and write in apply files, plans and the
// change log: MAC addresses as typed and shown, addresses, and texts from
// devices or files made fit to be shown.
#pragma once

#include <cstdint>
#include <string>

// "02-54-52-00-00-01" or "02:54:52:00:00:01", either case.
bool parse_mac(const std::string &text, uint8_t (&mac)[6]);
std::string mac_string(const uint8_t (&mac)[6]);
std::string ip_string(const uint8_t (&address)[4]);
// A text from a device, a file or the command line made fit for a
// terminal: control characters, which could move the cursor or change the
// terminal's state, and Unicode format characters and separators, which
// reverse or split a line, become "?"; so does every byte that is not ASCII
// in a text that is not UTF-8.
std::string terminal_safe(const std::string &utf8);
// A JSON document as dumped (UTF-8) with the format characters and the line
// and paragraph separators written as \u escapes: raw, U+2028 and U+2029
// end a line of JavaScript, and the others disguise the text around them.
std::string json_text(const std::string &dump);
