// What the window's search benchmarks share, on Linux and under wine alike
// (bench_support.h is POSIX only): the clock, the records in the list, and
// a pause for the window to be painted.
#pragma once

#include <wx/app.h>

#include <chrono>

#include "comm/transport.h"

namespace window_search {

using Clock = std::chrono::steady_clock;

inline double elapsed_ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline unsigned listed_records()
{
    unsigned count = 0;
    for (DeviceRecord *record = device_list.head; record != nullptr; record = record->next)
        ++count;
    return count;
}

// Lets the window be mapped and painted before anything is measured.
inline void settle()
{
    const Clock::time_point start = Clock::now();
    while (elapsed_ms(start) < 300)
        wxTheApp->Yield(true);
}

}  // namespace window_search
