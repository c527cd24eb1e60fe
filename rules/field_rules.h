// The rules of the configuration pages as plain functions over a record and
// the values a page holds, with no window in them: the dialog reads its
// controls into these values and applies them, and any other front end can
// apply the same values to a device's record with the same checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "comm/device_record.h"

// The texts of the checks, in UTF-8; they go through the translation lookup
// before they are shown.
extern const char *const TEXT_ERROR_CAPTION;               // "Błąd"
extern const char *const TEXT_NEEDS_NEWER_PROGRAM;
extern const char *const TEXT_CURRENT_PASSWORD_REQUIRED;
extern const char *const TEXT_NEW_PASSWORD_NOT_REPEATED;
extern const char *const TEXT_NEW_PASSWORD_TOO_LONG;
// "%s" stands for the character (password_character_label).
extern const char *const TEXT_PASSWORD_CHARACTER;
extern const char *const TEXT_BAD_IP_ADDRESS;
extern const char *const TEXT_BAD_SUBNET_MASK;
extern const char *const TEXT_BAD_GATEWAY;
extern const char *const TEXT_BAD_RESTRICT_IP;

// A text of the program (UTF-8) through the translation lookup; with no
// catalogue installed it stays as written.
wxString translated(const char *text);
// A message that names what it is about: translated(message) with its "%s"
// replaced by subject (no "%s": the message alone).
wxString translated(const char *message, const wxString &subject);

// A device may have a password of at most this many characters.
constexpr size_t NEW_PASSWORD_MAX_LENGTH = 8;

// The first field of a page whose value was refused, and why.
template <typename Field>
struct FieldFailure {
    FieldFailure(Field field, const char *message, const wxString &subject = wxString())
        : field(field), message(message), subject(subject)
    {
    }
    Field field;
    const char *message;  // one of the TEXT_ constants
    wxString subject;     // what a message with "%s" names; empty for the others
};
template <typename Field>
using StoreResult = std::optional<FieldFailure<Field>>;  // empty: every value applied

// ---- The dialog as a whole

// The models whose settings block the dialog edits on pages of their own.
constexpr int32_t MODEL_IO_MODULE = 615;  // the I/O module: "Porty" and "Wejścia"
constexpr int32_t MODEL_CONVERTER = 616;  // the serial converter: its own "Porty"

// The pages of the configuration dialog, in the order of its book.
enum class ConfigPage { password, name, network, io_ports, converter_ports, io_inputs };

// The pages a device's dialog has, in book order.
std::vector<ConfigPage> config_pages(const DeviceRecord &record);
// The tab title of a page ("Hasło", "Nazwa", ...), UTF-8.
const char *page_title(ConfigPage page);
// "TR-615 #1234 - konfiguracja"; the record texts decoded from UTF-8, as
// shown_record_text shows them.
wxString dialog_title(const DeviceRecord &record);
// Models 615 and 616 with a settings block newer than version 2 cannot be
// edited by this program.
bool needs_newer_program(const DeviceRecord &record);

// Skips white space and one sign from *position as the C library's number
// readers do, and leaves *position after them; true when the sign was a minus.
bool skip_space_and_sign(const wxString &text, size_t *position);

// Reads "%u.%u.%u.%u" from the start of the text: white space before each
// number is skipped and anything after the fourth number is ignored. Fewer
// than four numbers or a number above 255 fail and leave address unchanged.
bool parse_ip_text(const wxString &text, uint8_t (&address)[4]);

// Every store begins with both password buffers of the working copy zeroed,
// whichever pages the dialog has.
void clear_passwords(DeviceRecord *copy);

// ---- Password page

struct PasswordValues {
    wxString current_password;  // read only when the device is protected
    bool set_new_password = false;
    wxString new_password;
    wxString repeat_password;
};
enum class PasswordField { current_password, new_password };

// Sets current_password, new_password and set_new_password of the working
// copy (whose password buffers clear_passwords has zeroed). A current
// password of more than 255 characters is not copied: the device refuses it.
// A password holding a character that the code page has no byte for
// (password_text.h) is refused, naming it, rather than sent as another
// password: the current one after the check for emptiness, the new one
// after the checks of repetition and length.
StoreResult<PasswordField> apply_password_values(const PasswordValues &values, DeviceRecord *copy);

// ---- Name page

// The name as a device stores it: the first 255 characters, each printable
// ASCII character (32 to 127) as itself and any other as "_".
std::string device_name_bytes(const wxString &typed);
// The text the name field shows for a record: the name decoded as UTF-8,
// empty when it is not valid UTF-8.
wxString name_field_text(const DeviceRecord &record);
// The name share of the store, with or without the page: no page clears the
// name; a field still showing what it was loaded with keeps the record's
// bytes (so a name in another encoding or with letters beyond ASCII survives
// an OK that changed only other settings); an edited field is stored by
// device_name_bytes.
void apply_name_value(bool page_present, const wxString &typed, const wxString &loaded,
                      DeviceRecord *copy);

// ---- Network page

// The items of the Ethernet mode choice: "autonegocjacja" only for the
// second generation, whose settings carry no link mode. UTF-8.
std::vector<const char *> ethernet_mode_items(int32_t generation);
// The choice index of link mode bits: only bits 0 to 2 count, and the
// second generation always shows its one item.
int ethernet_mode_index(int32_t generation, int32_t ethernet_mode);
// The link mode bits of a choice index; none for an index outside the list.
std::optional<int32_t> ethernet_mode_bits(int index);

struct NetworkValues {
    int ethernet_mode_index = 0;
    int address_mode_index = 0;  // 0 static, 1 BOOTP, 2 DHCP
    wxString ip_address;
    wxString subnet_mask;
    wxString gateway;
    bool restrict_ip = false;
    wxString restrict_address;
};
enum class NetworkField { ip_address, subnet_mask, gateway, restrict_ip };

// What the page shows for a record. An address mode outside 0 to 2 shows
// as static; the restriction is off and its text empty for 0.0.0.0.
NetworkValues network_values(const DeviceRecord &record);
// Stores the page's values into the working copy, checking the fields in
// page order. The three address fields are parsed whatever the address
// mode: with BOOTP or DHCP they are disabled, but a text that does not parse
// is refused all the same.
StoreResult<NetworkField> apply_network_values(const NetworkValues &values, DeviceRecord *copy);
