// The command line's option readers over any text: the first byte picks the
// reader (MAC, code, --input, --input-mode, an address, --receiver on a 616,
// a password file's text), the rest is the value. None reads past its text,
// and what one takes is what its syntax allows, nothing with a tail.
#include <algorithm>
#include <cstring>
#include <string>

#include "cli/cli_text.h"
#include "cli/password_input.h"
#include "plan/settings_change.h"
#include "plan/settings_rules.h"
#include "rules/field_rules.h"
#include "fuzz_support.h"

namespace {

// Empty text fails, and so does a sign, a blank or any other tail.
bool all_digits(const std::string &text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Applies the text as a receiver change to a first-generation converter. A refused change must
// leave the record byte for byte as it was; an accepted one must have stored the address that was
// typed.
void check_receiver(const std::string &text)
{
    DeviceRecord record{};
    record.generation = GENERATION_BOOT;
    record.port = 68;
    record.frame_version = 2;
    record.model = MODEL_CONVERTER;
    record.fw_minor = 2;
    record.settings[SETTINGS_VERSION] = 2;
    record.settings[SETTINGS_MODBUS_ADDRESS] = 1;
    const DeviceRecord before = record;
    SettingsChange change;
    change.receiver = text;
    std::string message;
    if (!change_record(&record, change, PasswordTexts{}, &message)) {
        require(std::memcmp(&record, &before, sizeof record) == 0);
        return;
    }
    // This word carries no address or port, so the checks below do not apply to it.
    if (text == "none")
        return;
    // Exactly A.B.C.D:PORT, the port a number the page takes.
    const size_t colon = text.find(':');
    require(colon != std::string::npos && text.find(':', colon + 1) == std::string::npos);
    uint8_t address[4];
    require(typed_address(text.substr(0, colon), address));
    require(std::memcmp(record.settings + SETTINGS_RECEIVER_IP, address, 4) == 0);
    require(all_digits(text.substr(colon + 1)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Without a first byte there is no reader to pick.
    if (size == 0)
        return 0;
    const auto copy = exact_copy(data, size);
    // The explicit length keeps zero bytes inside the text, and an input of one byte tests the
    // reader with empty text.
    const std::string text(reinterpret_cast<const char *>(copy.get()) + 1, size - 1);
    std::string error;
    // The remainder spreads all byte values over the seven readers: 7 picks the MAC reader again,
    // and 13 gives 6, the password reader under default.
    switch (copy[0] % 7) {
    case 0: {
        uint8_t mac[6];
        // An accepted MAC must survive the round trip: 00:1a:2b:3c:4d:5e has to come back as
        // 00-1A-2B-3C-4D-5E, so any extra character in the text would show.
        if (parse_mac(text, mac)) {
            std::string upper = text;
            for (char &c : upper)
                c = c == ':' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            require(mac_string(mac) == upper);
        }
        break;
    }
    case 1: {
        int code = -1;
        // The digit test runs before std::stoi, which would throw on text without a number and
        // silently ignore a tail.
        if (parse_code(text, &code, &error))
            require(all_digits(text) && code >= 0 && code <= 255 && std::stoi(text) == code);
        break;
    }
    case 2: {
        InputChange input;
        if (parse_input(text, &input, &error)) {
            require(input.number >= 1 && input.number <= 8 && input.name.has_value());
            require(!input.mode || (*input.mode >= 0 && *input.mode <= 255));
            // The name never takes a colon the mode came after.
            require(input.mode || input.name->find(':') == std::string::npos);
        }
        break;
    }
    case 3: {
        InputChange input;
        // Only the mode may be set; a name set here would turn a change of mode into a renaming as
        // well.
        if (parse_input_mode(text, &input, &error))
            require(input.mode && !input.name && input.number >= 1 && input.number <= 8);
        break;
    }
    case 4: {
        uint8_t address[4] = {};
        if (typed_address(text, address)) {
            const size_t begin = text.find_first_not_of(" \t");
            const size_t end = text.find_last_not_of(" \t");
            const std::string core = text.substr(begin, end - begin + 1);
            require(std::count(core.begin(), core.end(), '.') == 3);
            require(std::all_of(core.begin(), core.end(),
                                [](char c) { return c == '.' || (c >= '0' && c <= '9'); }));
        }
        break;
    }
    case 5:
        check_receiver(text);
        break;
    default: {
        std::string password;
        if (password_line(text, "fuzz", &password, &error)) {
            require(password.find('\0') == std::string::npos);
            require(password.find('\n') == std::string::npos);
            // The three bytes are the UTF-8 byte order mark. A password may begin with one only if
            // the text began with two, so a single leading mark must have been taken off.
            require(password.compare(0, 3, "\xEF\xBB\xBF") != 0 ||
                    text.compare(0, 6, "\xEF\xBB\xBF\xEF\xBB\xBF") == 0);
        } else {
            // A refusal must hand back no part of the password and must give a reason.
            require(password.empty() && !error.empty());
        }
        break;
    }
    }
    return 0;
}
