#include "rules/field_rules.h"

#include <wx/intl.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "rules/display_text.h"
#include "rules/password_text.h"

const char *const TEXT_ERROR_CAPTION = "Błąd";
const char *const TEXT_NEEDS_NEWER_PROGRAM =
    "Do obsługi tego urządzenia wymagana jest nowsza wersja programu trnetcfg";
const char *const TEXT_CURRENT_PASSWORD_REQUIRED =
    "Zmiana ustawień zabezpieczona jest hasłem dostępu !\nPodaj wymagane hasło.";
const char *const TEXT_NEW_PASSWORD_NOT_REPEATED =
    "Nowe hasło nie zostało poprawnie powtórzone !\nPodaj nowe hasło jeszcze raz.";
const char *const TEXT_NEW_PASSWORD_TOO_LONG =
    "Nowe hasło jest zbyt długie !\nPodaj nowe hasło jeszcze raz - max 8 znaków.";
const char *const TEXT_PASSWORD_CHARACTER =
    "Znak %s nie może wystąpić w haśle !\nPodaj hasło bez tego znaku.";
const char *const TEXT_BAD_IP_ADDRESS = "Nieprawidłowy adres IP !";
const char *const TEXT_BAD_SUBNET_MASK = "Nieprawidłowa maska podsieci !";
const char *const TEXT_BAD_GATEWAY = "Nieprawidłowy adres domyślnej bramy !";
const char *const TEXT_BAD_RESTRICT_IP = "Nieprawidłowy adres ograniczonej komunikacji !";

wxString translated(const char *text)
{
    return wxGetTranslation(wxString::FromUTF8(text));
}

wxString translated(const char *message, const wxString &subject)
{
    // Replaced, not formatted: a translation's other "%" signs stay as written.
    wxString text = translated(message);
    text.Replace(wxS("%s"), subject, false);
    return text;
}

namespace {

// The newest settings block layout this program can edit.
constexpr uint8_t NEWEST_SETTINGS_VERSION = 2;

// Link mode bits of each item of the Ethernet mode choice.
constexpr int32_t ETHERNET_MODE_BITS[] = {0, 1, 5, 3, 7};
// The table entries above are sums of these bits: 5 is 1 + 4, fixed 10 Mbit/s full duplex, and 3
// is 1 + 2, fixed 100 Mbit/s.
constexpr int32_t ETHERNET_FIXED = 1, ETHERNET_100 = 2, ETHERNET_FULL_DUPLEX = 4;

template <typename Field>
StoreResult<Field> failure(Field field, const char *message, const wxString &subject = wxString())
{
    return FieldFailure<Field>{field, message, subject};
}

// Copies bytes into a record text, which keeps its terminator.
void store_text(char (&text)[RECORD_TEXT_SIZE], const std::string &bytes)
{
    // Zeroing the whole array first leaves no tail of a longer earlier text; copying at most one
    // byte less than its size keeps the last zero.
    std::memset(text, 0, sizeof text);
    std::memcpy(text, bytes.data(), std::min(bytes.size(), sizeof text - 1));
}

// White space as the C library's number readers skip it.
bool is_c_space(wxUniChar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// ASCII digits only, because the value is computed by subtracting '0'.
bool is_digit(wxUniChar c)
{
    return c >= '0' && c <= '9';
}

// One unsigned decimal conversion as the C scanner makes it: white space
// skipped, an optional sign, at least one digit. A value above 255 is
// reported as 256, as is a negative one (which the scanner would wrap).
bool scan_byte_number(const wxString &text, size_t *position, unsigned *value)
{
    // Works on a local index, so a failed scan leaves *position and *value as they were.
    size_t i = *position;
    const size_t length = text.length();
    const bool negative = skip_space_and_sign(text, &i);
    if (i >= length || !is_digit(text[i]))
        return false;
    // The cap is applied at each digit, so a long run of digits cannot overflow: 999 goes 9, 99,
    // 256, and further digits keep it at 256. "-0" still reads as 0.
    unsigned number = 0;
    for (; i < length && is_digit(text[i]); ++i)
        number = std::min(number * 10 + unsigned(text[i].GetValue() - '0'), 256u);
    *value = negative && number != 0 ? 256u : number;
    *position = i;
    return true;
}

}  // namespace

bool skip_space_and_sign(const wxString &text, size_t *position)
{
    size_t i = *position;
    const size_t length = text.length();
    while (i < length && is_c_space(text[i]))
        ++i;
    bool negative = false;
    // One sign at most: for "+-5" the position stops at the minus, and scan_byte_number then fails
    // for want of a digit.
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    *position = i;
    return negative;
}

std::vector<ConfigPage> config_pages(const DeviceRecord &record)
{
    // True for every generation but GENERATION_BOOT; those records get the password and name pages
    // whatever their frame version. For GENERATION_BOOT, frame version 1 gives password and
    // network, 2 gives password, name and network, and 3 gives name and network.
    const bool option = record.generation != GENERATION_BOOT;
    std::vector<ConfigPage> pages;
    if (option || record.frame_version != 3)
        pages.push_back(ConfigPage::password);
    if (option || record.frame_version >= 2)
        pages.push_back(ConfigPage::name);
    pages.push_back(ConfigPage::network);
    if (record.model == MODEL_IO_MODULE) {
        pages.push_back(ConfigPage::io_ports);
        pages.push_back(ConfigPage::io_inputs);
    } else if (record.model == MODEL_CONVERTER) {
        pages.push_back(ConfigPage::converter_ports);
    }
    return pages;
}

const char *page_title(ConfigPage page)
{
    switch (page) {
    case ConfigPage::password:
        return "Hasło";
    case ConfigPage::name:
        return "Nazwa";
    case ConfigPage::network:
        return "Sieć";
    case ConfigPage::io_ports:
    case ConfigPage::converter_ports:
        return "Porty";
    case ConfigPage::io_inputs:
        return "Wejścia";
    }
    // Reached only by a value that is no enumerator. Leaving out a default lets compilers warn
    // when a new page has no title.
    return "";
}

wxString dialog_title(const DeviceRecord &record)
{
    return shown_record_text(record.model_name) + wxS(" #") + shown_record_text(record.serial_text) +
           wxS(" - ") +
           translated("konfiguracja");
}

bool needs_newer_program(const DeviceRecord &record)
{
    // The version entry is looked at for these two models only. Version 2 can still be edited, 3
    // cannot.
    return (record.model == MODEL_IO_MODULE || record.model == MODEL_CONVERTER) &&
           record.settings[SETTINGS_VERSION] > NEWEST_SETTINGS_VERSION;
}

bool parse_ip_text(const wxString &text, uint8_t (&address)[4])
{
    // Collected here first, so that address is written only once all four numbers have passed.
    unsigned numbers[4];
    size_t position = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            // The dot must directly follow the number before it: "10 .0.0.1" is refused, while
            // "10. 0.0.1" is accepted because the scan skips space before a number.
            if (position >= text.length() || text[position] != '.')
                return false;
            ++position;
        }
        if (!scan_byte_number(text, &position, &numbers[i]) || numbers[i] > 255)
            return false;
    }
    for (int i = 0; i < 4; ++i)
        address[i] = uint8_t(numbers[i]);
    return true;
}

void clear_passwords(DeviceRecord *copy)
{
    std::memset(copy->current_password, 0, sizeof copy->current_password);
    std::memset(copy->new_password, 0, sizeof copy->new_password);
}

StoreResult<PasswordField> apply_password_values(const PasswordValues &values, DeviceRecord *copy)
{
    if (copy->password_protected) {
        if (values.current_password.empty())
            return failure(PasswordField::current_password, TEXT_CURRENT_PASSWORD_REQUIRED);
        wxString refused;
        switch (store_password(values.current_password, copy->current_password, &refused)) {
        case PasswordFit::refused_character:
            return failure(PasswordField::current_password, TEXT_PASSWORD_CHARACTER,
                           password_character_label(refused));
        case PasswordFit::too_long:  // left zero: the device refuses it
            break;
        case PasswordFit::stored:
            // Without a new password the device is given its current one again.
            std::memcpy(copy->new_password, copy->current_password, sizeof copy->new_password);
            break;
        }
    }
    if (!values.set_new_password) {
        copy->set_new_password = 0;
        return {};
    }
    if (values.new_password != values.repeat_password)
        return failure(PasswordField::new_password, TEXT_NEW_PASSWORD_NOT_REPEATED);
    if (values.new_password.length() > NEW_PASSWORD_MAX_LENGTH)
        return failure(PasswordField::new_password, TEXT_NEW_PASSWORD_TOO_LONG);
    // An empty new password removes the protection. Its eight characters
    // always fit; only a character can be refused.
    wxString refused;
    if (store_password(values.new_password, copy->new_password, &refused) != PasswordFit::stored)
        return failure(PasswordField::new_password, TEXT_PASSWORD_CHARACTER,
                       password_character_label(refused));
    copy->set_new_password = 1;
    return {};
}

std::string device_name_bytes(const wxString &typed)
{
    std::string bytes;
    for (const wxUniChar character : typed) {
        if (bytes.size() == size_t(RECORD_TEXT_SIZE - 1))
            break;
        const wxUint32 code = character.GetValue();
        // One byte per character, so the limit counts both alike: "Łódź" becomes "__d_".
        bytes.push_back(code >= 32 && code <= 127 ? char(code) : '_');
    }
    return bytes;
}

wxString name_field_text(const DeviceRecord &record)
{
    return utf8_or_empty(record.name);
}

void apply_name_value(bool page_present, const wxString &typed, const wxString &loaded,
                      DeviceRecord *copy)
{
    // A name that is not valid UTF-8 loads as an empty field, so leaving that field empty keeps
    // its bytes too.
    if (page_present && typed == loaded)
        return;
    store_text(copy->name, page_present ? device_name_bytes(typed) : std::string());
}

std::vector<const char *> ethernet_mode_items(int32_t generation)
{
    if (generation != GENERATION_BOOT)
        return {"autonegocjacja"};
    // The order must match ETHERNET_MODE_BITS and the arithmetic in ethernet_mode_index.
    return {"autonegocjacja", "10 Mbit/s", "10 Mbit/s full-duplex", "100 Mbit/s",
            "100 Mbit/s full-duplex"};
}

int ethernet_mode_index(int32_t generation, int32_t ethernet_mode)
{
    // Without the fixed bit the other two are ignored: 6 shows as item 0.
    if (generation != GENERATION_BOOT || !(ethernet_mode & ETHERNET_FIXED))
        return 0;
    // The inverse of ETHERNET_MODE_BITS: 5 gives 1 + 0 + 1 = 2, and 7 gives 1 + 2 + 1 = 4.
    return 1 + ((ethernet_mode & ETHERNET_100) ? 2 : 0) +
           ((ethernet_mode & ETHERNET_FULL_DUPLEX) ? 1 : 0);
}

std::optional<int32_t> ethernet_mode_bits(int index)
{
    if (index < 0 || index >= int(std::size(ETHERNET_MODE_BITS)))
        return std::nullopt;
    return ETHERNET_MODE_BITS[index];
}

NetworkValues network_values(const DeviceRecord &record)
{
    NetworkValues values;
    values.ethernet_mode_index = ethernet_mode_index(record.generation, record.ethernet_mode);
    if (record.address_mode >= 0 && record.address_mode <= 2)
        values.address_mode_index = record.address_mode;
    values.ip_address = ip_text(record.ip_address);
    values.subnet_mask = ip_text(record.subnet_mask);
    values.gateway = ip_text(record.gateway);
    const uint8_t none[4] = {0, 0, 0, 0};
    values.restrict_ip = std::memcmp(record.restrict_ip, none, sizeof none) != 0;
    if (values.restrict_ip)
        values.restrict_address = ip_text(record.restrict_ip);
    return values;
}

StoreResult<NetworkField> apply_network_values(const NetworkValues &values, DeviceRecord *copy)
{
    // An index outside the list, such as -1 for no selection, leaves the copy's link mode alone;
    // the address mode below is treated the same way.
    if (const std::optional<int32_t> bits = ethernet_mode_bits(values.ethernet_mode_index))
        copy->ethernet_mode = *bits;
    if (values.address_mode_index >= 0 && values.address_mode_index <= 2)
        copy->address_mode = values.address_mode_index;

    // Whatever the address mode: a device under BOOTP or DHCP keeps the
    // static addresses for when it goes back to "statyczna", and a disabled
    // field's text is still what it gets.
    if (!parse_ip_text(values.ip_address, copy->ip_address))
        return failure(NetworkField::ip_address, TEXT_BAD_IP_ADDRESS);
    if (!parse_ip_text(values.subnet_mask, copy->subnet_mask))
        return failure(NetworkField::subnet_mask, TEXT_BAD_SUBNET_MASK);
    if (!parse_ip_text(values.gateway, copy->gateway))
        return failure(NetworkField::gateway, TEXT_BAD_GATEWAY);

    if (!values.restrict_ip)
        std::memset(copy->restrict_ip, 0, sizeof copy->restrict_ip);
    else if (!parse_ip_text(values.restrict_address, copy->restrict_ip))
        return failure(NetworkField::restrict_ip, TEXT_BAD_RESTRICT_IP);
    return {};
}
