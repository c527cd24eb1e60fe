// The rules of the pages of models 615 (the I/O module's ports and inputs)
// and 616 (the converter's ports) as plain functions over a record and the
// values a page holds, with no window in them: the dialog reads its
// controls into these values and applies them to its working copy, and any
// other front end can apply the same values with the same checks.
//
// A stored code that no item of this program stands for is shown as an
// extra item naming the code (TEXT_UNKNOWN_CODE) and is written back as it
// came unless the user picks another item; a selection outside the items
// keeps the stored code as well.
#pragma once

#include <cstdint>
#include <optional>

#include <wx/string.h>

#include "rules/field_rules.h"
#include "comm/device_record.h"

// The texts of the checks and items, in UTF-8; the dialog passes them
// through the translation lookup before it shows them.
extern const char *const TEXT_BAD_MODBUS_ADDRESS;
extern const char *const TEXT_BAD_RECEIVER_IP;
extern const char *const TEXT_BAD_RECEIVER_PORT;
extern const char *const TEXT_UNKNOWN_CODE;  // "nieznany (kod %u)": a format taking the code

// The item naming a code that this program does not know, from the format
// (translated or not) of TEXT_UNKNOWN_CODE.
wxString unknown_code_item(const wxString &format, unsigned code);

// The whole text as one decimal number, as the C library reads a long:
// white space before it and a sign are allowed, nothing may follow the
// digits, and an empty text or a number out of the range of a 32-bit long
// is no number.
std::optional<long> whole_decimal(const wxString &text);

// The fields of the ports pages that a check can refuse; a failure names
// the first one and its message (one of the TEXT_ constants above).
enum class PortsField { modbus_address, receiver_ip, receiver_port };
using PortsResult = StoreResult<PortsField>;  // empty: every value applied

// The MODBUS address text: a whole decimal number from 1 to 247.
std::optional<uint8_t> modbus_address_value(const wxString &text);

// ---- I/O module ports (model 615)

constexpr int IO_PORT_TYPE_COUNT = 13;
extern const char *const IO_PORT_TYPE_ITEMS[IO_PORT_TYPE_COUNT];
// Port-type code to choice index: codes 3 to 14 are items 1 to 12, and any
// other code shows as item 0, "OFF".
int io_port_index(uint8_t code);
// Choice index to port-type code; none for an index outside the list.
std::optional<uint8_t> io_port_code(int index);

struct IoPortsValues {
    wxString modbus_address;
    int port1_index = 0;
    int port2_index = 0;
};
IoPortsValues io_ports_values(const DeviceRecord &record);
// Stores the MODBUS address and the two port types into the working copy's
// settings block; a refused address leaves the copy unchanged.
PortsResult apply_io_ports_values(const IoPortsValues &values, DeviceRecord *copy);

// ---- I/O module inputs (model 615)

constexpr int INPUT_COUNT = 8;
constexpr int INPUT_NAME_SIZE = 8;
constexpr int INPUT_MODE_COUNT = 11;
extern const char *const INPUT_MODE_ITEMS[INPUT_MODE_COUNT];
extern const char *const TEXT_INPUT_NAMES_HINT;        // settings block version 2 or more
extern const char *const TEXT_INPUT_NAMES_NOT_STORED;  // older blocks

// Input names are kept from settings block version 2 on.
bool has_input_names(const DeviceRecord &record);
// Mode code to choice index: the code itself for the eleven modes; a code
// above them is the extra item after them (index INPUT_MODE_COUNT).
int input_mode_index(uint8_t code);
bool input_mode_known(uint8_t code);
// Choice index to mode code; none for the extra item and any index outside
// the list, which keep the stored code.
std::optional<uint8_t> input_mode_code(int index);

// The text an 8-byte name slot shows: its bytes up to the first zero as
// UTF-8. A character cut short by the end of the slot is left out; any
// other byte that is not UTF-8 shows as U+FFFD.
wxString input_name_text(const uint8_t *slot);
// A typed name into an 8-byte slot: its first 8 bytes in UTF-8, even when
// that cuts a character, the rest zero; no terminator when full.
void store_input_name(const wxString &name, uint8_t *slot);

struct IoInputsValues {
    int mode_index[INPUT_COUNT] = {};
    wxString names[INPUT_COUNT];  // empty and unused below settings version 2
};
IoInputsValues io_inputs_values(const DeviceRecord &record);
// Stores the modes and, from settings version 2 on, the names into the
// working copy. A name field that still shows what its slot shows keeps
// the slot's bytes, so that OK does not rewrite a name it did not edit.
void apply_io_inputs_values(const IoInputsValues &values, DeviceRecord *copy);

// ---- Converter ports (model 616)

constexpr int CONVERTER_PORT_MODE_COUNT = 4;
extern const char *const CONVERTER_PORT_MODE_ITEMS[CONVERTER_PORT_MODE_COUNT];

// How many of the port modes the device offers: "P710 (transmiter)" from
// firmware x.2 on.
int converter_port_mode_count(int32_t fw_minor);
// Port-mode code to choice index: 3, 4 and 5 are items 1, 2 and 3; any
// other code shows as item 0, "wyłączony".
int converter_port_index(uint8_t code);
// Whether a port's code is one its device does not offer (code 5 below
// firmware x.2): its choice then gets the extra item in the place of index 3.
bool converter_port_unknown(int32_t fw_minor, uint8_t code);
// Choice index to port-mode code; none for an index outside the modes the
// device offers (the extra item of a mode it does not offer included),
// which keeps the stored code.
std::optional<uint8_t> converter_port_code(int index, int32_t fw_minor);
// The P710 data receiver is kept from settings block version 2 on.
bool has_receiver(const DeviceRecord &record);

struct ConverterPortsValues {
    wxString modbus_address;
    int port1_index = 0;
    int port2_index = 0;
    bool send_to_receiver = false;  // the rest is used only from settings version 2 on
    wxString receiver_ip;
    wxString receiver_port;
};
ConverterPortsValues converter_ports_values(const DeviceRecord &record);
// Stores the MODBUS address, the two port modes and the receiver into the
// working copy, checking in page order. Without sending, the receiver
// address becomes 0.0.0.0 and its port stays.
PortsResult apply_converter_ports_values(const ConverterPortsValues &values, DeviceRecord *copy);
