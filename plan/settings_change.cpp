/*
 * Turns option values typed on a command line and the JSON of an apply file into SettingsChange
 * values, without touching a device. read_apply_text takes a file's text: it bounds the nesting,
 * parses while watching for repeated keys, then hands the document to parse_apply_file, which runs
 * parse_entry on each element. Port and input values of an entry go through the same parsers as
 * typed options, so both follow one syntax. The public parsers return false on bad input and,
 * apart from typed_address, put a message in error; what they wrote to their outputs before that
 * must then be ignored.
 */
#include "rules/language.h"
#include "plan/settings_change.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "plan/plan_text.h"

using nlohmann::json;

// A word's position is the value stored in address_mode, so "dhcp" gives 2; reordering the list
// would change what existing files mean.
const std::vector<std::string> ADDRESS_MODE_WORDS = {"static", "bootp", "dhcp"};
const std::vector<std::string> ETHERNET_WORDS = {"auto", "10-half", "10-full", "100-half",
                                                 "100-full"};

namespace {

// A text of the user's in a message, made fit for a terminal.
std::string quoted(const std::string &text) { return "\"" + terminal_safe(text) + "\""; }

// A whole text of decimal digits as a number up to limit.
bool parse_number(const std::string &text, long limit, long *number)
{
    // Nine digits at most stay below 2147483647, so strtol cannot overflow even a 32-bit long. The
    // digit test is needed because strtol would also take leading blanks, a sign or trailing text.
    // Leading zeros pass: "007" is 7.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    *number = std::strtol(text.c_str(), nullptr, 10);
    return *number <= limit;
}

bool parse_input_number(const std::string &text, InputChange *input, std::string *error)
{
    long number = 0;
    // parse_number has no lower bound, so zero has to be refused here.
    if (!parse_number(text, 8, &number) || number < 1) {
        *error = tr_format("numer wejścia musi być od 1 do 8, a nie %s", quoted(text));
        return false;
    }
    input->number = static_cast<int>(number);
    return true;
}

}  // namespace

// Checks the range alone: 255 passes and 256 does not, whether or not a device knows the code.
bool parse_code(const std::string &text, int *code, std::string *error)
{
    long number = 0;
    if (!parse_number(text, 255, &number)) {
        *error = tr_format("%s nie jest kodem (liczbą od 0 do 255)", quoted(text));
        return false;
    }
    *code = static_cast<int>(number);
    return true;
}

// Cuts at the first colon for the number and at the last one for the mode. "3:Pump:Hall:2" gives
// input 3, name "Pump:Hall" and mode 2; "3:Pump" leaves the mode unset; "3:12" gives the name
// "12", not a mode.
bool parse_input(const std::string &text, InputChange *input, std::string *error)
{
    // N:NAME or N:NAME:MODE: a name with colons in it needs the mode after
    // it, so that a mistyped mode is never taken as part of the name.
    const size_t first = text.find(':');
    if (first == std::string::npos) {
        *error = tr_format("wejście podaje się jako N:NAZWA[:TRYB], a nie %s", quoted(text));
        return false;
    }
    if (!parse_input_number(text.substr(0, first), input, error))
        return false;
    std::string name = text.substr(first + 1);
    const size_t last = name.rfind(':');
    if (last != std::string::npos) {
        int mode = 0;
        if (!parse_code(name.substr(last + 1), &mode, error)) {
            *error = tr_format("tryb wejścia (po ostatnim dwukropku) musi być kodem: %s", *error);
            return false;
        }
        input->mode = mode;
        name.resize(last);
    }
    // Set even when nothing follows the colon: "3:" asks for an empty name, which differs from an
    // absent one.
    input->name = name;
    return true;
}

// Walks the text with begin as the cursor. Numbers are decimal whatever their leading zeros, so
// "010" is 10.
bool typed_address(const std::string &text, uint8_t (&address)[4])
{
    size_t begin = text.find_first_not_of(" \t");
    const size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos)
        return false;
    uint8_t parsed[4];
    for (int i = 0; i < 4; ++i) {
        size_t digits = 0;
        unsigned value = 0;
        // Three digits at most keep value under 1000. In "1234.0.0.1" the loop stops after 123,
        // and the missing dot then refuses the text.
        while (begin + digits <= end && digits < 3 && text[begin + digits] >= '0' &&
               text[begin + digits] <= '9')
            value = value * 10 + unsigned(text[begin + digits++] - '0');
        if (digits == 0 || value > 255)
            return false;
        parsed[i] = static_cast<uint8_t>(value);
        begin += digits;
        if (i < 3) {
            if (begin > end || text[begin] != '.')
                return false;
            ++begin;
        }
    }
    if (begin != end + 1)
        return false;
    // Copied once all four numbers have passed, so a refused text leaves the caller's address as
    // it was.
    std::memcpy(address, parsed, sizeof parsed);
    return true;
}

// Everything after the first colon has to be the code, so "3:1:2" is refused. The name stays
// unset, unlike the empty name parse_input can set.
bool parse_input_mode(const std::string &text, InputChange *input, std::string *error)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        *error = tr_format("tryb wejścia podaje się jako N:TRYB, a nie %s", quoted(text));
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
    // 5.0 and true are not integers and fail; -1 passes as "-1", and for a port it is parse_code
    // that refuses it.
    if (value.is_number_integer()) {
        *text = value.dump();
        return true;
    }
    *error = tr_format("\"%s\" musi być tekstem lub liczbą całkowitą", key);
    return false;
}

// Finds the value among words and returns its position. The number 2 becomes the text "2", which
// matches no word, so modes have to be given by word.
bool word_value(const json &value, const std::string &key, const std::vector<std::string> &words,
                int *index, std::string *error)
{
    std::string text;
    if (!text_value(value, key, &text, error))
        return false;
    const auto found = std::find(words.begin(), words.end(), text);
    if (found == words.end()) {
        std::string listed;
        for (const std::string &word : words)
            listed += (listed.empty() ? "" : " ") + word;
        *error = tr_format("\"%s\" musi być jednym z: %s", key, listed);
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
    // A lone value is wrapped in a list of one so both forms share the loop. Results are appended,
    // so "input" and "input_mode" of one entry both add to change.inputs, and one input can appear
    // there twice.
    const json list = value.is_array() ? value : json::array({value});
    for (const json &item : list) {
        std::string text;
        InputChange input;
        if (!item.is_string()) {
            *error = tr_format("\"%s\" musi być tekstem lub tablicą tekstów", key);
            return false;
        }
        if (!parse(item.get<std::string>(), &input, error))
            return false;
        inputs->push_back(input);
    }
    return true;
}

// Reads the required MAC first, then the other keys into their fields of change. Text fields get
// their type checked but not their content, so a malformed "ip" gets through this step. On failure
// parsed may be half filled, and parse_apply_file drops it.
bool parse_entry(const json &entry, ApplyEntry *parsed, std::string *error)
{
    if (!entry.is_object()) {
        *error = tr("wpis musi być obiektem");
        return false;
    }
    // contains has to come first: operator[] on a const object must not be asked for an absent
    // key.
    if (!entry.contains("mac") || !entry["mac"].is_string() ||
        !parse_mac(entry["mac"].get<std::string>(), parsed->mac)) {
        *error = tr("\"mac\" musi być adresem MAC takim jak 02-54-52-00-00-01");
        return false;
    }
    SettingsChange &change = parsed->change;
    for (const auto &[key, value] : entry.items()) {
        std::string text;
        int number = 0;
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
                *error = tr_format("\"%s\" musi być ścieżką pliku", key);
            else
                (key == "password_file" ? change.password_file : change.new_password_file) =
                    value.get<std::string>();
        } else if (key == "truncate") {
            good = value.is_boolean();
            if (!good)
                *error = tr_format("\"%s\" musi być true lub false", key);
            else
                change.truncate_name = value.get<bool>();
        } else if (key == "remove_password") {
            good = value.is_boolean();
            if (!good)
                *error = tr_format("\"%s\" musi być true lub false", key);
            else
                change.remove_password = value.get<bool>();
        } else {
            *error = tr_format("nieznany klucz %s", quoted(key));
            // Refusing unknown keys makes a mistyped option stop the file instead of going
            // unnoticed.
            good = false;
        }
        if (!good)
            return false;
    }
    if (change.remove_password && !change.new_password_file.empty()) {
        *error = tr("\"new_password_file\" i \"remove_password\" wykluczają się");
        return false;
    }
    return true;
}

}  // namespace

// The first bad entry ends the reading, with its position counted from 1 in the message. Those
// before it stay in entries, so the vector counts only when the result is true.
bool parse_apply_file(const json &document, std::vector<ApplyEntry> *entries, std::string *error)
{
    if (!document.is_array()) {
        *error = tr("plik musi zawierać tablicę JSON wpisów");
        return false;
    }
    entries->clear();
    // Two entries for one device would both be previewed against the device
    // as it is, and the second would silently undo part of the first.
    std::set<std::string> macs;
    for (size_t i = 0; i < document.size(); ++i) {
        ApplyEntry entry{};
        if (!parse_entry(document[i], &entry, error)) {
            *error = tr_format("wpis %lu: %s", static_cast<unsigned long>(i + 1), *error);
            return false;
        }
        // mac_string rebuilds the text from the bytes, so the same address typed with dashes,
        // colons or another letter case is found as a duplicate.
        if (!macs.insert(mac_string(entry.mac)).second) {
            *error = tr_format("wpis %lu: adres MAC %s podano już we wcześniejszym wpisie",
                               static_cast<unsigned long>(i + 1), mac_string(entry.mac));
            return false;
        }
        entries->push_back(entry);
    }
    return true;
}

namespace {

// How deep arrays and objects may nest in an apply file: an entry needs
// three levels (the list, the entry, the list of its inputs).
constexpr size_t APPLY_DEPTH_LIMIT = 8;

}  // namespace

// Counts open brackets in one pass without checking that they match. [{"input": ["1:Door"]}]
// reaches depth 3, so a limit of 2 would refuse it at the second [.
bool json_nesting_within(const std::string &text, size_t limit)
{
    size_t depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skipping the character after a backslash keeps an escaped quote from ending the
            // string early.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The test for depth above 0 keeps a stray closing bracket from wrapping the unsigned
            // count round to a huge value.
            --depth;
        }
    }
    return true;
}

bool read_apply_text(const std::string &text, std::vector<ApplyEntry> *entries,
                     std::string *error)
{
    if (!json_nesting_within(text, APPLY_DEPTH_LIMIT)) {
        *error = tr_format("tablice i obiekty są zagnieżdżone głębiej niż %lu poziomów",
                           static_cast<unsigned long>(APPLY_DEPTH_LIMIT));
        return false;
    }
    // The reader keeps the last of two equal keys; a key given twice in one
    // entry is a mistake to be refused, not settled silently.
    std::vector<std::set<std::string>> open_objects;
    size_t entry_count = 0;
    std::string duplicate;
    // open_objects holds one set of keys for each object still open, the innermost last, so a key
    // may recur in different entries but not within one object.
    const auto watch = [&](int depth, json::parse_event_t event, json &parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
            // Depth 1 is an object directly inside the outermost value, which in an apply file is
            // an entry; deeper objects do not advance the number used in the message.
            if (depth == 1)
                ++entry_count;
            open_objects.emplace_back();
            break;
        case json::parse_event_t::object_end:
            if (!open_objects.empty())
                open_objects.pop_back();
            break;
        case json::parse_event_t::key:
            if (duplicate.empty() && !open_objects.empty() &&
                !open_objects.back().insert(parsed.get<std::string>()).second)
                duplicate = tr_format("wpis %lu: klucz %s podano dwa razy",
                                      static_cast<unsigned long>(entry_count),
                                      quoted(parsed.get<std::string>()));
            break;
        default:
            break;
        }
        // true keeps the value in the document; false would make the parser drop it.
        return true;
    };
    // With exceptions turned off, a syntax error comes back as a discarded value. It is tested
    // before duplicate, so broken JSON is reported as such even if a key was repeated earlier.
    const json document = json::parse(text, watch, false);
    if (document.is_discarded()) {
        *error = tr("to nie jest dokument JSON");
        return false;
    }
    if (!duplicate.empty()) {
        *error = duplicate;
        return false;
    }
    return parse_apply_file(document, entries, error);
}
