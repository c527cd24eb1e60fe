/*
 * Turns texts and JSON entries into the fields of a settings change, checking their form and their
 * number ranges. parse_apply_file walks the array, parse_entry sends each key to a value parser,
 * and the ports and inputs end in the same parse_code, parse_input and parse_input_mode that can
 * be called on their own. A failure puts its reason in error and ends the parse at once. Outputs
 * may be partly filled by then, so they count only after a true result.
 */
#include "cli/settings_change.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "cli/cli_text.h"

using nlohmann::json;

// parse_entry stores the position of the word, not the word: "dhcp" gives address_mode 2 and
// "10-full" gives ethernet_index 2. Reordering either list changes the meaning of the stored
// numbers.
const std::vector<std::string> ADDRESS_MODE_WORDS = {"static", "bootp", "dhcp"};
const std::vector<std::string> ETHERNET_WORDS = {"auto", "10-half", "10-full", "100-half",
                                                 "100-full"};

namespace {

// A whole text of decimal digits as a number up to limit.
bool parse_number(const std::string &text, long limit, long *number)
{
    // At most nine digits keep the value within a 32-bit long (999999999 is below 2147483647), so
    // strtol cannot overflow. An empty text, signs and spaces are refused; leading zeros are
    // accepted, so "007" is 7.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    *number = std::strtol(text.c_str(), nullptr, 10);
    // A number above the limit has already been stored at this point, so callers use it only after
    // a true result.
    return *number <= limit;
}

bool parse_input_number(const std::string &text, InputChange *input, std::string *error)
{
    long number = 0;
    if (!parse_number(text, 8, &number) || number < 1) {
        *error = "the input number must be 1 to 8, not \"" + text + "\"";
        return false;
    }
    input->number = static_cast<int>(number);
    return true;
}

}  // namespace

// The number goes through a local variable, so code keeps its old value when the text is refused.
bool parse_code(const std::string &text, int *code, std::string *error)
{
    long number = 0;
    if (!parse_number(text, 255, &number)) {
        *error = "\"" + text + "\" is not a code (a number from 0 to 255)";
        return false;
    }
    *code = static_cast<int>(number);
    return true;
}

bool parse_input(const std::string &text, InputChange *input, std::string *error)
{
    // N:NAME or N:NAME:MODE; the name itself may hold colons, the mode is
    // what follows the last one when it is a number.
    const size_t first = text.find(':');
    if (first == std::string::npos) {
        *error = "an input is given as N:NAME[:MODE], not \"" + text + "\"";
        return false;
    }
    if (!parse_input_number(text.substr(0, first), input, error))
        return false;
    std::string name = text.substr(first + 1);
    // "3:Pump:2" leaves "Pump:2" here; a code follows its last colon, so the mode is 2 and the
    // name is cut to "Pump". In "3:Pump:300" the last part is above 255 and stays in the name.
    // "3:5" leaves "5" without a colon, which is a name and not a mode.
    const size_t last = name.rfind(':');
    int mode = 0;
    // A last part that is no code belongs to the name, so the reason parse_code gives is dropped.
    std::string ignored;
    if (last != std::string::npos && parse_code(name.substr(last + 1), &mode, &ignored)) {
        input->mode = mode;
        name.resize(last);
    }
    input->name = name;
    return true;
}

// Fills the number and the mode and leaves the name alone. All that follows the first colon must
// be one code: "3:2" gives input 3 mode 2, while "3:2:1" is refused.
bool parse_input_mode(const std::string &text, InputChange *input, std::string *error)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        *error = "an input mode is given as N:MODE, not \"" + text + "\"";
        return false;
    }
    int mode = 0;
    if (!parse_input_number(text.substr(0, colon), input, error) ||
        !parse_code(text.substr(colon + 1), &mode, error))
        return false;
    input->mode = mode;
    return true;
}

namespace {

// The value of key as a text: a string as it is, a number in decimal (so
// that "modbus": 5 and "modbus": "5" mean the same).
bool text_value(const json &value, const std::string &key, std::string *text, std::string *error)
{
    if (value.is_string()) {
        *text = value.get<std::string>();
        return true;
    }
    // A number written with a fraction, even 5.0, is a float to nlohmann::json and is refused
    // below.
    if (value.is_number_integer()) {
        *text = value.dump();
        return true;
    }
    *error = "\"" + key + "\" must be a string or a whole number";
    return false;
}

bool word_value(const json &value, const std::string &key, const std::vector<std::string> &words,
                int *index, std::string *error)
{
    std::string text;
    if (!text_value(value, key, &text, error))
        return false;
    // The match is exact, so "DHCP" is refused, with the accepted words listed in the reason.
    const auto found = std::find(words.begin(), words.end(), text);
    if (found == words.end()) {
        *error = "\"" + key + "\" must be one of";
        for (const std::string &word : words)
            *error += " " + word;
        return false;
    }
    *index = static_cast<int>(found - words.begin());
    return true;
}

// One value, or an array of them, each parsed by parse.
template <typename Parse>
bool input_values(const json &value, const std::string &key, Parse parse,
                  std::vector<InputChange> *inputs, std::string *error)
{
    // A single value is wrapped in an array of one, so that one loop serves both forms. An empty
    // array is accepted and adds nothing.
    const json list = value.is_array() ? value : json::array({value});
    for (const json &item : list) {
        std::string text;
        InputChange input;
        if (!item.is_string()) {
            *error = "\"" + key + "\" must be a string or an array of strings";
            return false;
        }
        if (!parse(item.get<std::string>(), &input, error))
            return false;
        inputs->push_back(input);
    }
    return true;
}

bool parse_entry(const json &entry, ApplyEntry *parsed, std::string *error)
{
    if (!entry.is_object()) {
        *error = "an entry must be an object";
        return false;
    }
    // contains must come first, because operator[] on a const object requires the key to exist.
    // The address is stored here, and the loop below skips the key.
    if (!entry.contains("mac") || !entry["mac"].is_string() ||
        !parse_mac(entry["mac"].get<std::string>(), parsed->mac)) {
        *error = "\"mac\" must be a MAC address such as 02-54-52-00-00-01";
        return false;
    }
    SettingsChange &change = parsed->change;
    // nlohmann::json keeps object keys sorted, so they come in that order and not as written in
    // the file: "input" is handled before "input_mode", and both append to change.inputs.
    for (const auto &[key, value] : entry.items()) {
        std::string text;
        int number = 0;
        // Some branches store their value even when parsing failed; the test at the end of the
        // pass then refuses the whole entry.
        bool good = true;
        if (key == "mac") {
            continue;
        } else if (key == "name" || key == "ip" || key == "mask" || key == "gateway" ||
                   key == "restrict" || key == "modbus" || key == "receiver") {
            good = text_value(value, key, &text, error);
            std::optional<std::string> &field = key == "name"       ? change.name
                                                : key == "ip"       ? change.ip
                                                : key == "mask"     ? change.mask
                                                : key == "gateway"  ? change.gateway
                                                : key == "restrict" ? change.restrict_ip
                                                : key == "modbus"   ? change.modbus
                                                                    : change.receiver;
            field = text;
        } else if (key == "address_mode") {
            good = word_value(value, key, ADDRESS_MODE_WORDS, &number, error);
            change.address_mode = number;
        } else if (key == "ethernet") {
            good = word_value(value, key, ETHERNET_WORDS, &number, error);
            change.ethernet_index = number;
        } else if (key == "port1" || key == "port2") {
            good = text_value(value, key, &text, error) && parse_code(text, &number, error);
            (key == "port1" ? change.port1 : change.port2) = number;
        } else if (key == "input") {
            good = input_values(value, key, parse_input, &change.inputs, error);
        } else if (key == "input_mode") {
            good = input_values(value, key, parse_input_mode, &change.inputs, error);
        } else if (key == "password_file" || key == "new_password_file") {
            // Standard input holds at most the one password of the command line.
            good = value.is_string() && !value.get<std::string>().empty() &&
                   value.get<std::string>() != "-";
            if (!good)
                *error = "\"" + key + "\" must be the path of a file";
            else
                (key == "password_file" ? change.password_file : change.new_password_file) =
                    value.get<std::string>();
        } else if (key == "remove_password") {
            good = value.is_boolean();
            if (!good)
                *error = "\"remove_password\" must be true or false";
            else
                change.remove_password = value.get<bool>();
        } else {
            *error = "unknown key \"" + key + "\"";
            good = false;
        }
        if (!good)
            return false;
    }
    // Both keys must have been read before they can be compared, so this waits for the end of the
    // loop. A remove_password of false does not clash with a new password file.
    if (change.remove_password && !change.new_password_file.empty()) {
        *error = "\"new_password_file\" and \"remove_password\" exclude each other";
        return false;
    }
    return true;
}

}  // namespace

// Parses the entries in order and stops at the first bad one, which the reason counts from 1:
// document[0] is "entry 1". The entries before it remain in the list, so a caller must not use the
// list after false.
bool parse_apply_file(const json &document, std::vector<ApplyEntry> *entries, std::string *error)
{
    if (!document.is_array()) {
        *error = "the file must hold a JSON array of entries";
        return false;
    }
    entries->clear();
    for (size_t i = 0; i < document.size(); ++i) {
        // The braces value-initialise the entry, and it is made anew in each pass, so nothing
        // carries over from the one before.
        ApplyEntry entry{};
        if (!parse_entry(document[i], &entry, error)) {
            *error = "entry " + std::to_string(i + 1) + ": " + *error;
            return false;
        }
        entries->push_back(entry);
    }
    return true;
}
