// The status of an acknowledgement read from any message.
#include <cstdlib>
#include <memory>

#include "comm/option_message.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<uint8_t[]> message = exact_copy(data, size);
    unsigned status = option_status(message.get(), static_cast<int>(size));
    // Without a whole status option first there is no status to read.
    bool has_status = size >= 10 && message[4] == 0 && message[5] == OPTION_STATUS &&
                      (message[6] << 8 | message[7]) >= 2;
    if (status > 0xFFFF || (!has_status && status != 1) ||
        (has_status && status != static_cast<unsigned>(message[8] << 8 | message[9])))
        std::abort();
    return 0;
}
