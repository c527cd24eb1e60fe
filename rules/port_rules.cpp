#include "rules/port_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <wx/translation.h>

const char *const TEXT_BAD_MODBUS_ADDRESS =
    wxTRANSLATE("Nieprawidłowy adres MODBUS !\nPodaj adres z zakresu 1-247");
const char *const TEXT_BAD_RECEIVER_IP = wxTRANSLATE("Nieprawidłowy adres odbiorcy danych P710 !");
const char *const TEXT_BAD_RECEIVER_PORT = wxTRANSLATE("Nieprawidłowy numer portu odbiorcy danych P710 !");
const char *const TEXT_UNKNOWN_CODE = wxTRANSLATE("nieznany (kod %u)");

const char *const IO_PORT_TYPE_ITEMS[IO_PORT_TYPE_COUNT] = {
    wxTRANSLATE("OFF"),
    wxTRANSLATE("USB"),
    wxTRANSLATE("RS232 MODBUS/RTU 19200/8E1"),
    wxTRANSLATE("RS485 MODBUS/RTU 19200/8E1"),
    wxTRANSLATE("RS232 REMOTE"),
    wxTRANSLATE("RS485 REMOTE"),
    wxTRANSLATE("przekaźniki"),
    wxTRANSLATE("TR-842"),
    wxTRANSLATE("TR-840"),
    wxTRANSLATE("P710"),
    wxTRANSLATE("logger SD"),
    wxTRANSLATE("moduł radiowy RX-LINK"),
    wxTRANSLATE("Zeta RC410"),
};

const char *const INPUT_MODE_ITEMS[INPUT_MODE_COUNT] = {
    wxTRANSLATE("wyłączone"), wxTRANSLATE("kalibracja"),      wxTRANSLATE("P710"),          wxTRANSLATE("0-10V"),
    wxTRANSLATE("0-20mA"),    wxTRANSLATE("temperatura"),     wxTRANSLATE("binarne"),       wxTRANSLATE("stanowe"),
    wxTRANSLATE("impulsowe"), wxTRANSLATE("0-10V skalowane"), wxTRANSLATE("0-20mA skalowane"),
};
const char *const TEXT_INPUT_NAMES_HINT =
    wxTRANSLATE("nazwa wejścia - maksimum 8 znaków\nnazwa pusta - użycie domyślnej nazwy");
const char *const TEXT_INPUT_NAMES_NOT_STORED = wxTRANSLATE("nazwy wejść tylko w firmware >= 1.5.1");

const char *const CONVERTER_PORT_MODE_ITEMS[CONVERTER_PORT_MODE_COUNT] = {
    wxTRANSLATE("wyłączony"),
    wxTRANSLATE("MODBUS/RTU 19200/8E1"),
    wxTRANSLATE("port zdalny (konwerter)"),
    wxTRANSLATE("P710 (transmiter)"),
};

namespace {

constexpr long MODBUS_ADDRESS_MIN = 1;
constexpr long MODBUS_ADDRESS_MAX = 247;
constexpr long RECEIVER_PORT_MIN = 1;
constexpr long RECEIVER_PORT_MAX = 65535;
// Numbers are read as a 32-bit long whatever the platform's long, so that
// every build refuses the same texts.
constexpr int64_t LONG32_MIN = INT32_MIN;
constexpr int64_t LONG32_MAX = INT32_MAX;

// Port-type codes of the I/O module: item i from 1 on is code i + 2; codes
// 1 and 2 have no item.
constexpr uint8_t IO_PORT_FIRST_CODE = 3;
// Port-mode codes of the converter, item by item.
constexpr uint8_t CONVERTER_PORT_CODES[CONVERTER_PORT_MODE_COUNT] = {0, 3, 4, 5};
// The converter offers its fourth mode from this minor firmware version on.
constexpr int32_t CONVERTER_P710_FW_MINOR = 2;
// The block version from which the input names and the P710 receiver are kept.
constexpr uint8_t NAMES_AND_RECEIVER_VERSION = 2;

constexpr wchar_t REPLACEMENT_CHARACTER = 0xFFFD;

std::optional<long> number_in(const wxString &text, long min, long max)
{
    const std::optional<long> number = whole_decimal(text);
    if (!number || *number < min || *number > max)
        return std::nullopt;
    return number;
}

// How many bytes the UTF-8 sequence that this byte starts has; 0 for a byte
// that starts none.
size_t sequence_length(uint8_t lead)
{
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could start nothing but overlong forms, so they fall through to 0 like the
    // continuation bytes 0x80 to 0xBF and everything from 0xF5 up.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// A code from a choice, when its selection stands for one; else the stored code stays.
void store_code(std::optional<uint8_t> code, uint8_t *field)
{
    if (code)
        *field = *code;
}

}  // namespace

wxString unknown_code_item(const wxString &format, unsigned code)
{
    return wxString::Format(format, code);
}

std::optional<long> whole_decimal(const wxString &text)
{
    size_t i = 0;
    const size_t length = text.length();
    const bool negative = skip_space_and_sign(text, &i);
    if (i == length)
        return std::nullopt;
    // Counted as a negative number, whose range is the larger.
    int64_t value = 0;
    for (; i < length; ++i) {
        const wxUniChar c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        // "42" runs 0, -4, -42 and is turned positive after the loop. Checking the limit at every
        // digit keeps the 64-bit value from overflowing, however long the text is.
        value = value * 10 - static_cast<int64_t>(c.GetValue() - '0');
        if (value < LONG32_MIN)
            return std::nullopt;
    }
    if (!negative) {
        // "2147483648" passes the loop, since -2147483648 is in range, but its positive form is
        // one too large for 32 bits.
        if (-value > LONG32_MAX)
            return std::nullopt;
        value = -value;
    }
    return static_cast<long>(value);
}

std::optional<uint8_t> modbus_address_value(const wxString &text)
{
    const std::optional<long> number = number_in(text, MODBUS_ADDRESS_MIN, MODBUS_ADDRESS_MAX);
    if (!number)
        return std::nullopt;
    return static_cast<uint8_t>(*number);
}

// ---- I/O module ports

int io_port_index(uint8_t code)
{
    // The last code is 3 + 13 - 2 = 14, because "OFF" takes one of the 13 items without being part
    // of the run: 14 gives item 12, and 15 falls back to 0.
    if (code >= IO_PORT_FIRST_CODE && code < IO_PORT_FIRST_CODE + IO_PORT_TYPE_COUNT - 1)
        return code - IO_PORT_FIRST_CODE + 1;
    return 0;
}

std::optional<uint8_t> io_port_code(int index)
{
    if (index == 0)
        return 0;
    if (index > 0 && index < IO_PORT_TYPE_COUNT)
        return static_cast<uint8_t>(index - 1 + IO_PORT_FIRST_CODE);
    return std::nullopt;
}

IoPortsValues io_ports_values(const DeviceRecord &record)
{
    IoPortsValues values;
    values.modbus_address =
        wxString::Format(wxS("%u"), unsigned(record.settings[SETTINGS_MODBUS_ADDRESS]));
    values.port1_index = io_port_index(record.settings[SETTINGS_PORT1_TYPE]);
    values.port2_index = io_port_index(record.settings[SETTINGS_PORT2_TYPE]);
    return values;
}

PortsResult apply_io_ports_values(const IoPortsValues &values, DeviceRecord *copy)
{
    const std::optional<uint8_t> address = modbus_address_value(values.modbus_address);
    if (!address)
        return FieldFailure<PortsField>{PortsField::modbus_address, TEXT_BAD_MODBUS_ADDRESS};
    copy->settings[SETTINGS_MODBUS_ADDRESS] = *address;
    store_code(io_port_code(values.port1_index), &copy->settings[SETTINGS_PORT1_TYPE]);
    store_code(io_port_code(values.port2_index), &copy->settings[SETTINGS_PORT2_TYPE]);
    return std::nullopt;
}

// ---- I/O module inputs

bool has_input_names(const DeviceRecord &record)
{
    return record.settings[SETTINGS_VERSION] >= NAMES_AND_RECEIVER_VERSION;
}

bool input_mode_known(uint8_t code)
{
    return code < INPUT_MODE_COUNT;
}

// Code 12 becomes index 11, the extra item; input_mode_code has no code for that index, so
// applying the untouched choice keeps the 12.
int input_mode_index(uint8_t code)
{
    return input_mode_known(code) ? code : INPUT_MODE_COUNT;
}

std::optional<uint8_t> input_mode_code(int index)
{
    if (index >= 0 && index < INPUT_MODE_COUNT)
        return static_cast<uint8_t>(index);
    return std::nullopt;
}

wxString input_name_text(const uint8_t *slot)
{
    size_t end = 0;
    // The size is tested first because a full slot has no terminator to stop at.
    while (end < INPUT_NAME_SIZE && slot[end] != 0)
        ++end;
    wxString text;
    size_t i = 0;
    while (i < end) {
        const uint8_t lead = slot[i];
        const size_t length = sequence_length(lead);
        if (length <= 1) {
            text += wxUniChar(length == 1 ? lead : REPLACEMENT_CHARACTER);
            ++i;
            continue;
        }
        // The second byte's range also shuts out overlong forms, surrogates
        // and code points beyond U+10FFFF.
        const uint8_t second_low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        const uint8_t second_high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        // The mask drops the length marker of the lead byte: 0x1F, 0x0F or 0x07 for two, three or
        // four bytes. For 0xC5 0x82 this leaves 5, and the loop makes it 5 << 6 | 2 = 0x142, "ł".
        uint32_t code_point = lead & (0x7Fu >> length);
        size_t j = 1;
        for (; j < length && i + j < end; ++j) {
            const uint8_t byte = slot[i + j];
            if (byte < (j == 1 ? second_low : 0x80) || byte > (j == 1 ? second_high : 0xBF))
                break;
            code_point = code_point << 6 | (byte & 0x3Fu);
        }
        if (j == length) {
            text += wxUniChar(code_point);
            i += length;
        } else if (i + j == end) {
            break;  // a character that the end of the slot cut short
        } else {
            // Only the lead byte is given up, and the scan resumes at the next one, so 0xC5
            // followed by "x" shows as U+FFFD and then "x".
            text += wxUniChar(REPLACEMENT_CHARACTER);
            ++i;
        }
    }
    return text;
}

void store_input_name(const wxString &name, uint8_t *slot)
{
    const wxScopedCharBuffer utf8 = name.utf8_str();
    const size_t length = std::min<size_t>(utf8.length(), INPUT_NAME_SIZE);
    // Clearing the whole slot first keeps the tail of a longer earlier name from showing behind a
    // shorter new one.
    std::memset(slot, 0, INPUT_NAME_SIZE);
    std::memcpy(slot, utf8.data(), length);
}

IoInputsValues io_inputs_values(const DeviceRecord &record)
{
    IoInputsValues values;
    for (int i = 0; i < INPUT_COUNT; ++i) {
        values.mode_index[i] = input_mode_index(record.settings[SETTINGS_INPUT_MODES + i]);
        if (has_input_names(record))
            values.names[i] =
                input_name_text(record.settings + SETTINGS_INPUT_NAMES + i * INPUT_NAME_SIZE);
    }
    return values;
}

void apply_io_inputs_values(const IoInputsValues &values, DeviceRecord *copy)
{
    for (int i = 0; i < INPUT_COUNT; ++i) {
        store_code(input_mode_code(values.mode_index[i]),
                        &copy->settings[SETTINGS_INPUT_MODES + i]);
        if (!has_input_names(*copy))
            continue;
        uint8_t *slot = copy->settings + SETTINGS_INPUT_NAMES + i * INPUT_NAME_SIZE;
        // Decoding is not reversible for damaged bytes: a slot with 0xC5 "x" shows U+FFFD "x", and
        // storing that text would put 0xEF 0xBF 0xBD "x" in its place. Comparing the shown texts
        // avoids that write.
        if (values.names[i] != input_name_text(slot))
            store_input_name(values.names[i], slot);
    }
}

// ---- Converter ports

int converter_port_mode_count(int32_t fw_minor)
{
    return fw_minor >= CONVERTER_P710_FW_MINOR ? CONVERTER_PORT_MODE_COUNT
                                               : CONVERTER_PORT_MODE_COUNT - 1;
}

int converter_port_index(uint8_t code)
{
    for (int index = 1; index < CONVERTER_PORT_MODE_COUNT; ++index)
        if (CONVERTER_PORT_CODES[index] == code)
            return index;
    return 0;
}

bool converter_port_unknown(int32_t fw_minor, uint8_t code)
{
    // Among the listed codes just 5 can meet this: it is index 3, and firmware minor 1 offers 3
    // modes, so 3 >= 3. An unlisted code such as 7 maps to index 0 and does not count as unknown.
    return converter_port_index(code) >= converter_port_mode_count(fw_minor);
}

std::optional<uint8_t> converter_port_code(int index, int32_t fw_minor)
{
    if (index >= 0 && index < converter_port_mode_count(fw_minor))
        return CONVERTER_PORT_CODES[index];
    return std::nullopt;
}

bool has_receiver(const DeviceRecord &record)
{
    return record.settings[SETTINGS_VERSION] >= NAMES_AND_RECEIVER_VERSION;
}

ConverterPortsValues converter_ports_values(const DeviceRecord &record)
{
    const uint8_t *settings = record.settings;
    ConverterPortsValues values;
    values.modbus_address = wxString::Format(wxS("%u"), unsigned(settings[SETTINGS_MODBUS_ADDRESS]));
    values.port1_index = converter_port_index(settings[SETTINGS_PORT1_TYPE]);
    values.port2_index = converter_port_index(settings[SETTINGS_PORT2_TYPE]);
    if (!has_receiver(record))
        return values;
    const uint8_t *ip = settings + SETTINGS_RECEIVER_IP;
    values.send_to_receiver = ip[0] != 0 || ip[1] != 0 || ip[2] != 0 || ip[3] != 0;
    if (values.send_to_receiver) {
        values.receiver_ip = wxString::Format(wxS("%u.%u.%u.%u"), unsigned(ip[0]), unsigned(ip[1]),
                                              unsigned(ip[2]), unsigned(ip[3]));
        // The port lies high byte first: 0x1F 0x90 is 31 * 256 + 144 = 8080.
        const unsigned port = unsigned(settings[SETTINGS_RECEIVER_PORT]) << 8 |
                              settings[SETTINGS_RECEIVER_PORT + 1];
        values.receiver_port = wxString::Format(wxS("%u"), port);
    }
    return values;
}

PortsResult apply_converter_ports_values(const ConverterPortsValues &values, DeviceRecord *copy)
{
    const std::optional<uint8_t> address = modbus_address_value(values.modbus_address);
    if (!address)
        return FieldFailure<PortsField>{PortsField::modbus_address, TEXT_BAD_MODBUS_ADDRESS};
    uint8_t *settings = copy->settings;
    settings[SETTINGS_MODBUS_ADDRESS] = *address;
    store_code(converter_port_code(values.port1_index, copy->fw_minor),
               &settings[SETTINGS_PORT1_TYPE]);
    store_code(converter_port_code(values.port2_index, copy->fw_minor),
               &settings[SETTINGS_PORT2_TYPE]);
    if (!has_receiver(*copy))
        return std::nullopt;

    // Stays all zero when nothing is to be sent, and copying it then switches sending off.
    uint8_t ip[4] = {};
    // By this point the address and the port modes are already in the copy, so a refused receiver
    // leaves them changed there; a refused port comes after the receiver address was written too.
    if (values.send_to_receiver && !parse_ip_text(values.receiver_ip, ip))
        return FieldFailure<PortsField>{PortsField::receiver_ip, TEXT_BAD_RECEIVER_IP};
    std::memcpy(settings + SETTINGS_RECEIVER_IP, ip, sizeof ip);
    if (!values.send_to_receiver)
        return std::nullopt;
    const std::optional<long> port =
        number_in(values.receiver_port, RECEIVER_PORT_MIN, RECEIVER_PORT_MAX);
    if (!port)
        return FieldFailure<PortsField>{PortsField::receiver_port, TEXT_BAD_RECEIVER_PORT};
    settings[SETTINGS_RECEIVER_PORT] = static_cast<uint8_t>(*port >> 8);
    settings[SETTINGS_RECEIVER_PORT + 1] = static_cast<uint8_t>(*port);
    return std::nullopt;
}
