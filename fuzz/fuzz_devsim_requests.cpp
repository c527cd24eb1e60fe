// The simulator's request parsers over any datagram: the frame on UDP 68
// with the settings and firmware block readers of every frame version, and
// the option walk of a message on UDP 546 with the client identifier.
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "wire.h"

namespace {

void parse_as_frame(const uint8_t *datagram, size_t size)
{
    devsim::BootRequest request;
    if (!devsim::parse_boot_request(datagram, size, &request))
        return;
    require(size == devsim::FRAME_SIZE && request.frame == datagram);
    for (int version : {1, 2, 3}) {
        devsim::BootSettings settings;
        devsim::read_boot_settings(request, version, &settings);
        require(settings.settings_bytes > 0 &&
                settings.settings_bytes <= devsim::SETTINGS_BLOCK_SIZE);
        devsim::BootBlock block;
        if (devsim::read_boot_block(request, version, &block))
            require(block.data >= datagram && block.data + 128 <= datagram + size);
    }
}

void parse_as_message(const uint8_t *datagram, size_t size)
{
    // The simulator drops shorter messages before it reads the header.
    if (size < 4)
        return;
    require(devsim::xid_number(devsim::OPTION_PORT, datagram) <= 0xFFFFFF);
    std::vector<devsim::Option> options;
    const bool well_formed = devsim::parse_options(datagram, size, &options);
    // The options found lie inside the message one behind the other; a
    // well-formed message is exactly its header and its options.
    const uint8_t *next = datagram + 4;
    for (const devsim::Option &option : options) {
        require(option.value == next + 4 && option.length >= 0 &&
                option.value + option.length <= datagram + size);
        next = option.value + option.length;
        devsim::Mac mac;
        if (devsim::client_id_mac(option, &mac))
            require(option.length == 10);
    }
    require(!well_formed || next == datagram + size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<uint8_t[]> datagram = exact_copy(data, size);
    parse_as_frame(datagram.get(), size);
    parse_as_message(datagram.get(), size);
    return 0;
}
