// The client identifier search over any message: a MAC it finds lies wholly
// inside the message, right after a link-layer Ethernet DUID header.
#include <cstdlib>
#include <memory>

#include "comm/option_message.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<uint8_t[]> message = exact_copy(data, size);
    const uint8_t *mac = find_client_id(message.get(), static_cast<int>(size));
    if (mac == nullptr)
        return 0;
    const uint8_t *begin = message.get();
    if (mac < begin + 12 || mac + 6 > begin + size)
        std::abort();
    const uint8_t header[8] = {0, OPTION_CLIENT_ID, 0, 10, 0, 3, 0, 1};
    for (int i = 0; i < 8; ++i)
        if (mac[i - 8] != header[i])
            std::abort();
    return 0;
}
