// What every fuzz target shares: the input in a heap block of exactly its
// size, so that AddressSanitizer reports a read even one byte past its end,
// and a check that stops the run when a property fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

inline std::unique_ptr<uint8_t[]> exact_copy(const uint8_t *data, size_t size)
{
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
    if (size > 0)
        std::memcpy(copy.get(), data, size);
    return copy;
}

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}
