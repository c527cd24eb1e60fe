#include "plan/settings_rules.h"

#include <algorithm>
#include <cstring>

#include "rules/display_text.h"
#include "rules/field_rules.h"
#include "rules/language.h"
#include "plan/plan_text.h"
#include "rules/password_text.h"
#include "comm/errors.h"
#include "rules/port_rules.h"

namespace {

bool has_page(const std::vector<ConfigPage> &pages, ConfigPage page)
{
    return std::find(pages.begin(), pages.end(), page) != pages.end();
}

// An option the device's pages do not have.
bool refuse(const std::string &option, const std::string &why, std::string *message)
{
    *message = option + ": " + why;
    return false;
}

bool refuse_missing_page(const std::string &option, ConfigPage page, std::string *message)
{
    return refuse(option, tr_format("to urządzenie nie ma strony \"%s\"", tr(page_title(page))),
                  message);
}

// Text typed on the command line or in a file; its bytes must be UTF-8.
bool utf8_text(const std::string &option, const std::string &text, wxString *value,
               std::string *message)
{
    *value = wxString::FromUTF8(text.data(), text.size());
    return (!text.empty() && value->empty()) ? refuse(option, tr("to nie jest tekst UTF-8"), message) : true;
}

bool check_failed(const char *text, std::string *message)
{
    *message = tr(text);
    return false;
}

bool change_network(const DeviceRecord &record, const SettingsChange &change, DeviceRecord *copy,
                    std::string *message)
{
    NetworkValues values = network_values(record);
    if (change.ethernet_index) {
        if (*change.ethernet_index >= static_cast<int>(ethernet_mode_items(record.generation).size()))
            return refuse("--ethernet", tr("to urządzenie ma tylko tryb auto"), message);
        values.ethernet_mode_index = *change.ethernet_index;
    }
    if (change.address_mode)
        values.address_mode_index = *change.address_mode;
    wxString text;
    if (change.ip && utf8_text("--ip", *change.ip, &text, message))
        values.ip_address = text;
    if (change.mask && utf8_text("--mask", *change.mask, &text, message))
        values.subnet_mask = text;
    if (change.gateway && utf8_text("--gateway", *change.gateway, &text, message))
        values.gateway = text;
    if (change.restrict_ip) {
        values.restrict_ip = *change.restrict_ip != "none";
        if (values.restrict_ip && utf8_text("--restrict", *change.restrict_ip, &text, message))
            values.restrict_address = text;
    }
    if (!message->empty())
        return false;
    // An address is refused whatever the address mode, as in the dialog. A
    // typed one must also be nothing but the address: the page's reader
    // stops at the fourth number and would send "1.2.3.4/24" or "1.2.3.4.5".
    const struct {
        bool given;
        const wxString &text;
        const char *refusal;
    } typed[] = {{change.ip.has_value(), values.ip_address, TEXT_BAD_IP_ADDRESS},
                 {change.mask.has_value(), values.subnet_mask, TEXT_BAD_SUBNET_MASK},
                 {change.gateway.has_value(), values.gateway, TEXT_BAD_GATEWAY}};
    for (const auto &address : typed) {
        uint8_t parsed[4];
        if (address.given && !typed_address(address.text.utf8_string(), parsed))
            return check_failed(address.refusal, message);
    }
    uint8_t restricted[4];
    if (values.restrict_ip && change.restrict_ip &&
        !typed_address(values.restrict_address.utf8_string(), restricted))
        return check_failed(TEXT_BAD_RESTRICT_IP, message);
    const StoreResult<NetworkField> failure = apply_network_values(values, copy);
    return !failure || check_failed(failure->message, message);
}

// A port-type code of the page's list as the choice's index.
bool io_port_choice(const std::string &option, int code, int *index, std::string *message)
{
    const int candidate = io_port_index(static_cast<uint8_t>(code));
    const std::optional<uint8_t> listed = io_port_code(candidate);
    if (!listed || *listed != code) {
        std::string codes;
        for (int i = 0; i < IO_PORT_TYPE_COUNT; ++i)
            codes += (i ? ", " : "") + std::to_string(*io_port_code(i)) + " (" +
                     tr(IO_PORT_TYPE_ITEMS[i]) + ")";
        return refuse(option, tr_format("żaden typ portu nie ma kodu %d; kody to %s", code, codes),
                      message);
    }
    *index = candidate;
    return true;
}

bool converter_port_choice(const DeviceRecord &record, const std::string &option, int code,
                           int *index, std::string *message)
{
    const int candidate = converter_port_index(static_cast<uint8_t>(code));
    const std::optional<uint8_t> listed = converter_port_code(candidate, record.fw_minor);
    if (!listed || *listed != code) {
        std::string codes;
        for (int i = 0; i < converter_port_mode_count(record.fw_minor); ++i)
            codes += (i ? ", " : "") + std::to_string(*converter_port_code(i, record.fw_minor)) +
                     " (" + tr(CONVERTER_PORT_MODE_ITEMS[i]) + ")";
        return refuse(option,
                      tr_format("to urządzenie nie ma trybu portu o kodzie %d; jego kody to %s",
                                code, codes),
                      message);
    }
    *index = candidate;
    return true;
}

// A value the rules take for a field not named, whose byte goes back as the
// device reported it (keep_unnamed) whatever the rules would make of it.
const char *const ANY_MODBUS_ADDRESS = "1";

bool change_io_module(const DeviceRecord &record, const SettingsChange &change, DeviceRecord *copy,
                      std::string *message)
{
    IoPortsValues ports = io_ports_values(record);
    if (!change.modbus)
        ports.modbus_address = wxString::FromUTF8(ANY_MODBUS_ADDRESS);
    if (change.modbus && !utf8_text("--modbus", *change.modbus, &ports.modbus_address, message))
        return false;
    if (change.port1 && !io_port_choice("--port1", *change.port1, &ports.port1_index, message))
        return false;
    if (change.port2 && !io_port_choice("--port2", *change.port2, &ports.port2_index, message))
        return false;

    IoInputsValues inputs = io_inputs_values(record);
    for (const InputChange &input : change.inputs) {
        const int slot = input.number - 1;
        if (input.mode) {
            if (!input_mode_known(static_cast<uint8_t>(*input.mode))) {
                std::string codes;
                for (int i = 0; i < INPUT_MODE_COUNT; ++i)
                    codes += (i ? ", " : "") + std::to_string(i) + " (" + tr(INPUT_MODE_ITEMS[i]) + ")";
                return refuse("--input",
                              tr_format("żaden tryb wejścia nie ma kodu %d; kody to %s",
                                        *input.mode, codes),
                              message);
            }
            inputs.mode_index[slot] = input_mode_index(static_cast<uint8_t>(*input.mode));
        }
        if (input.name) {
            if (!has_input_names(record))
                return refuse("--input",
                              tr("to urządzenie nie przechowuje nazw wejść (--input-mode "
                                 "N:TRYB ustawia sam tryb)"),
                              message);
            if (!utf8_text("--input", *input.name, &inputs.names[slot], message))
                return false;
        }
    }

    const PortsResult failure = apply_io_ports_values(ports, copy);
    if (failure)
        return check_failed(failure->message, message);
    apply_io_inputs_values(inputs, copy);
    return true;
}

bool change_converter(const DeviceRecord &record, const SettingsChange &change,
                      DeviceRecord *copy, std::string *message)
{
    ConverterPortsValues ports = converter_ports_values(record);
    if (!change.modbus)
        ports.modbus_address = wxString::FromUTF8(ANY_MODBUS_ADDRESS);
    if (!change.receiver)
        ports.send_to_receiver = false;
    if (change.modbus && !utf8_text("--modbus", *change.modbus, &ports.modbus_address, message))
        return false;
    if (change.port1 &&
        !converter_port_choice(record, "--port1", *change.port1, &ports.port1_index, message))
        return false;
    if (change.port2 &&
        !converter_port_choice(record, "--port2", *change.port2, &ports.port2_index, message))
        return false;
    if (change.receiver) {
        if (!has_receiver(record))
            return refuse("--receiver", tr("to urządzenie nie przechowuje odbiorcy danych"), message);
        ports.send_to_receiver = *change.receiver != "none";
        if (ports.send_to_receiver) {
            // Exactly A.B.C.D:PORT: the page's readers would take "1.2.3.4.5"
            // as an address and the last of two ports.
            const size_t colon = change.receiver->find(':');
            const std::string ip = change.receiver->substr(0, colon);
            const std::string port =
                colon == std::string::npos ? std::string() : change.receiver->substr(colon + 1);
            uint8_t address[4];
            if (!typed_address(ip, address))
                return check_failed(TEXT_BAD_RECEIVER_IP, message);
            if (address[0] == 0 && address[1] == 0 && address[2] == 0 && address[3] == 0)
                return refuse("--receiver",
                              tr("0.0.0.0 nie jest odbiorcą; wysyłanie wyłącza --receiver none"),
                              message);
            if (port.empty() || !std::all_of(port.begin(), port.end(),
                                             [](char c) { return c >= '0' && c <= '9'; }))
                return check_failed(TEXT_BAD_RECEIVER_PORT, message);
            if (!utf8_text("--receiver", ip, &ports.receiver_ip, message) ||
                !utf8_text("--receiver", port, &ports.receiver_port, message))
                return false;
        }
    }
    const PortsResult failure = apply_converter_ports_values(ports, copy);
    return !failure || check_failed(failure->message, message);
}

// The record the device is sent: every field as the device reported it,
// but those the change names, which come from the working copy the pages'
// rules filled; and the passwords of the request. The rules settle some
// values a device may hold (an address mode above 2, link mode bits beyond
// the list, a port code without an item); a field the user did not name
// must not change for that.
DeviceRecord keep_unnamed(const DeviceRecord &record, const DeviceRecord &copy,
                          const SettingsChange &change)
{
    DeviceRecord sent = record;
    std::memcpy(sent.current_password, copy.current_password, sizeof sent.current_password);
    std::memcpy(sent.new_password, copy.new_password, sizeof sent.new_password);
    sent.set_new_password = copy.set_new_password;
    if (change.name)
        std::memcpy(sent.name, copy.name, sizeof sent.name);
    if (change.ethernet_index)
        sent.ethernet_mode = copy.ethernet_mode;
    if (change.address_mode)
        sent.address_mode = copy.address_mode;
    const struct {
        bool named;
        uint8_t (&to)[4];
        const uint8_t (&from)[4];
    } addresses[] = {{change.ip.has_value(), sent.ip_address, copy.ip_address},
                     {change.mask.has_value(), sent.subnet_mask, copy.subnet_mask},
                     {change.gateway.has_value(), sent.gateway, copy.gateway},
                     {change.restrict_ip.has_value(), sent.restrict_ip, copy.restrict_ip}};
    for (const auto &address : addresses)
        if (address.named)
            std::memcpy(address.to, address.from, sizeof address.to);
    const auto take = [&](int offset, int length) {
        std::memcpy(sent.settings + offset, copy.settings + offset, static_cast<size_t>(length));
    };
    if (change.modbus)
        take(SETTINGS_MODBUS_ADDRESS, 1);
    if (change.port1)
        take(SETTINGS_PORT1_TYPE, 1);
    if (change.port2)
        take(SETTINGS_PORT2_TYPE, 1);
    for (const InputChange &input : change.inputs) {
        if (input.mode)
            take(SETTINGS_INPUT_MODES + input.number - 1, 1);
        if (input.name)
            take(SETTINGS_INPUT_NAMES + (input.number - 1) * INPUT_NAME_SIZE, INPUT_NAME_SIZE);
    }
    if (change.receiver)
        take(SETTINGS_RECEIVER_IP, SETTINGS_RECEIVER_PORT + 2 - SETTINGS_RECEIVER_IP);
    return sent;
}

// The name bytes a device keeps: the frame of the first generation has a
// field of 16, a record text holds 255.
constexpr size_t BOOT_NAME_SIZE = 16;

}  // namespace

bool password_fits_record(const std::string &password, const std::string &source,
                          std::string *error)
{
    std::string bytes;
    wxString refused;
    if (!password_bytes(wxString::FromUTF8(password.data(), password.size()), &bytes, &refused) ||
        bytes.size() <= PASSWORD_MAX_BYTES)
        return true;
    *error = tr_format("%s: urządzenie przechowuje najwyżej %lu bajtów hasła, a to ma %lu", source,
                       static_cast<unsigned long>(PASSWORD_MAX_BYTES),
                       static_cast<unsigned long>(bytes.size()));
    return false;
}

bool needs_current_password(const DeviceRecord &record)
{
    return record.password_protected != 0 && has_page(config_pages(record), ConfigPage::password);
}

namespace {

bool change_settings(DeviceRecord *record, const SettingsChange &change,
                     const PasswordTexts *passwords, std::string *message)
{
    message->clear();
    if (needs_newer_program(*record))
        return check_failed(TEXT_NEEDS_NEWER_PROGRAM, message);

    const std::vector<ConfigPage> pages = config_pages(*record);
    const bool io_module = has_page(pages, ConfigPage::io_ports);
    const bool converter = has_page(pages, ConfigPage::converter_ports);
    if ((!change.new_password_file.empty() || change.remove_password) &&
        !has_page(pages, ConfigPage::password))
        return refuse_missing_page(change.remove_password ? "--remove-password"
                                                          : "--new-password-file",
                                   ConfigPage::password, message);
    if (change.name && !has_page(pages, ConfigPage::name))
        return refuse_missing_page("--name", ConfigPage::name, message);
    if (!io_module && !converter) {
        const char *option = change.modbus    ? "--modbus"
                             : change.port1   ? "--port1"
                             : change.port2   ? "--port2"
                             : change.receiver ? "--receiver"
                             : nullptr;
        if (option != nullptr)
            return refuse(option, tr("porty szeregowe mają tylko modele 615 i 616"), message);
    }
    if (!change.inputs.empty() && !io_module)
        return refuse("--input", tr("wejścia ma tylko model 615"), message);
    if (change.receiver && io_module)
        return refuse("--receiver", tr("odbiorcę danych ma tylko model 616"), message);

    // The dialog's store on a working copy: the pages' shares in book order.
    DeviceRecord copy = *record;
    clear_passwords(&copy);
    if (passwords != nullptr && has_page(pages, ConfigPage::password)) {
        // The page would leave a password too long for any device out and
        // send none; no device has such a password.
        if (needs_current_password(*record) &&
            !password_fits_record(passwords->current, passwords->current_source, message))
            return false;
        PasswordValues values;
        wxString text;
        if (!utf8_text(tr("hasło"), passwords->current, &values.current_password, message) ||
            !utf8_text(tr("nowe hasło"), passwords->new_password, &values.new_password, message) ||
            !utf8_text(tr("nowe hasło"), passwords->repeat, &values.repeat_password, message))
            return false;
        values.set_new_password = passwords->set_new;
        const StoreResult<PasswordField> failure = apply_password_values(values, &copy);
        if (failure) {
            // As the other checks' texts, untranslated; a refused character named.
            wxString text = wxString::FromUTF8(failure->message);
            text.Replace(wxS("%s"), failure->subject, false);
            return check_failed(text.utf8_str().data(), message);
        }
    }
    const wxString loaded_name = name_field_text(*record);
    wxString typed_name = loaded_name;
    if (change.name && !utf8_text("--name", *change.name, &typed_name, message))
        return false;
    // One byte a character; a name the device cannot keep whole is refused
    // unless a cut was asked for.
    const size_t name_limit =
        record->generation == GENERATION_BOOT ? BOOT_NAME_SIZE : size_t(RECORD_TEXT_SIZE - 1);
    if (change.name && typed_name.length() > name_limit) {
        if (!change.truncate_name)
            return refuse("--name",
                          tr_format("to urządzenie przechowuje najwyżej %lu bajtów nazwy, a ta ma "
                                    "%lu (--truncate ją utnie)",
                                    static_cast<unsigned long>(name_limit),
                                    static_cast<unsigned long>(typed_name.length())),
                          message);
        typed_name.Truncate(name_limit);
    }
    apply_name_value(has_page(pages, ConfigPage::name), typed_name, loaded_name, &copy);
    if (!change_network(*record, change, &copy, message))
        return false;
    if (io_module && !change_io_module(*record, change, &copy, message))
        return false;
    if (converter && !change_converter(*record, change, &copy, message))
        return false;
    if (passwords == nullptr) {
        std::memcpy(copy.current_password, record->current_password, sizeof copy.current_password);
        std::memcpy(copy.new_password, record->new_password, sizeof copy.new_password);
        copy.set_new_password = record->set_new_password;
    }
    *record = keep_unnamed(*record, copy, change);
    return true;
}

}  // namespace

bool change_record(DeviceRecord *record, const SettingsChange &change,
                   const PasswordTexts &passwords, std::string *message)
{
    return change_settings(record, change, &passwords, message);
}

bool planned_record(DeviceRecord *record, const SettingsChange &change, std::string *message)
{
    return change_settings(record, change, nullptr, message);
}

namespace {

bool is_utf8(const std::string &text)
{
    return text.empty() || !wxString::FromUTF8(text.data(), text.size()).empty();
}

}  // namespace

bool password_line(std::string text, const std::string &source, std::string *password,
                   std::string *error)
{
    password->clear();
    // An editor's byte-order mark is no part of the password.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const auto refuse = [&](const std::string &why) {
        *error = source + ": " + why;
        return false;
    };
    // A NUL would end the password early where the device reads it.
    if (line.find('\0') != std::string::npos)
        return refuse(tr("hasło zawiera bajt NUL"));
    if (!is_utf8(line))
        return refuse(tr("hasło nie jest tekstem UTF-8"));
    // Sent as another character, the password would be another password.
    std::string bytes;
    wxString refused;
    if (!password_bytes(wxString::FromUTF8(line.data(), line.size()), &bytes, &refused))
        return refuse(tr_format("hasło zawiera znak %s, dla którego strona kodowa haseł nie ma "
                                "bajtu",
                                password_character_label(refused).utf8_string()));
    *password = line;
    return true;
}
