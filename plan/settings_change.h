// A change of a device's settings as the command line or an apply file gives
// it: only what is given is changed, everything else stays as the device
// reported it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

struct InputChange {
    int number = 0;                   // 1 to 8
    std::optional<std::string> name;  // UTF-8
    std::optional<int> mode;          // a mode code
};

struct SettingsChange {
    std::optional<std::string> name;
    bool truncate_name = false;        // a name longer than the device keeps is cut
    std::optional<int> address_mode;   // 0 static, 1 BOOTP, 2 DHCP
    std::optional<std::string> ip, mask, gateway;
    std::optional<std::string> restrict_ip;   // an address, or "none"
    std::optional<int> ethernet_index;        // 0 auto, 1 10-half, 2 10-full, 3 100-half, 4 100-full
    std::string password_file;                // "" none, "-" standard input
    std::string new_password_file;
    bool remove_password = false;
    std::optional<std::string> modbus;
    std::optional<int> port1, port2;   // port-type codes
    std::vector<InputChange> inputs;
    std::optional<std::string> receiver;  // "IP:PORT" or "none"
};

// The words of --address-mode and --ethernet, in the order of the page's items.
extern const std::vector<std::string> ADDRESS_MODE_WORDS;
extern const std::vector<std::string> ETHERNET_WORDS;

// Parsers of the option values; false with a message in error.
bool parse_input(const std::string &text, InputChange *input, std::string *error);       // N:NAME[:MODE]
bool parse_input_mode(const std::string &text, InputChange *input, std::string *error);  // N:MODE
bool parse_code(const std::string &text, int *code, std::string *error);
// An address as typed: exactly four decimal numbers from 0 to 255 with dots
// between them, white space around the whole allowed; nothing else.
bool typed_address(const std::string &text, uint8_t (&address)[4]);

// The largest apply file and password file either front end reads whole.
constexpr size_t APPLY_FILE_LIMIT = 4 << 20;
constexpr size_t PASSWORD_FILE_LIMIT = 4 << 10;

// One entry of an apply file: {"mac": ..., option: value, ...}, with the
// names of the set command's options without their dashes.
struct ApplyEntry {
    uint8_t mac[6];
    SettingsChange change;
};
// Reads a whole apply file; false with the reason in error (nothing is sent then).
bool parse_apply_file(const nlohmann::json &document, std::vector<ApplyEntry> *entries,
                      std::string *error);
// Whether the arrays and objects of a JSON text nest no deeper than limit;
// brackets inside strings do not count. A text that is no JSON at all may
// pass: the parser refuses it. (The reader recurses once a level.)
bool json_nesting_within(const std::string &text, size_t limit);
// The text of an apply file: JSON nesting no deeper than a few levels, no key
// twice in one object, then parse_apply_file.
bool read_apply_text(const std::string &text, std::vector<ApplyEntry> *entries,
                     std::string *error);
