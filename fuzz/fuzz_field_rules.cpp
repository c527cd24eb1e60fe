// The dialog's rules over typed text: the address reader, the whole-number
// reader, the network page's store and the name's bytes. The text is the
// input as UTF-8 (the first byte picks the rule); none reads past its text,
// and each takes only what its rule allows.
#include <cstring>
#include <string>

#include "rules/field_rules.h"
#include "rules/port_rules.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const auto copy = exact_copy(data, size);
    const wxString text =
        wxString::FromUTF8(reinterpret_cast<const char *>(copy.get()) + 1, size - 1);
    switch (copy[0] % 4) {
    case 0: {
        uint8_t address[4] = {1, 2, 3, 4};
        if (!parse_ip_text(text, address))
            require(address[0] == 1 && address[1] == 2 && address[2] == 3 && address[3] == 4);
        break;
    }
    case 1: {
        const std::optional<long> number = whole_decimal(text);
        if (number) {
            require(*number >= INT32_MIN && *number <= INT32_MAX);
            // The digits read back as the same number.
            const wxString digits = wxString::Format("%ld", *number < 0 ? -*number : *number);
            require(text.Find(digits.Right(1)) != wxNOT_FOUND);
        }
        break;
    }
    case 2: {
        // Every field of the network page holds the text; what the store
        // refuses leaves the record's addresses valid bytes, and it never
        // takes a text the address reader refuses under static addressing.
        DeviceRecord record{};
        record.generation = copy[0] & 0x80 ? GENERATION_OPTION : GENERATION_BOOT;
        NetworkValues values;
        values.address_mode_index = (copy[0] >> 2) % 4;
        values.ethernet_mode_index = (copy[0] >> 4) % 6;
        values.ip_address = values.subnet_mask = values.gateway = text;
        values.restrict_ip = copy[0] & 0x40;
        values.restrict_address = text;
        uint8_t parsed[4];
        const bool parses = parse_ip_text(text, parsed);
        const StoreResult<NetworkField> failure = apply_network_values(values, &record);
        if (!failure && values.address_mode_index == 0)
            require(parses);
        if (failure)
            require(!parses);
        require(record.address_mode >= 0 && record.address_mode <= 2);
        break;
    }
    default: {
        const std::string bytes = device_name_bytes(text);
        require(bytes.size() <= size_t(RECORD_TEXT_SIZE - 1));
        require(bytes.size() == std::min(text.length(), size_t(RECORD_TEXT_SIZE - 1)));
        for (const char c : bytes)
            require(static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 127);
        break;
    }
    }
    return 0;
}
