// Populations made on demand: any number of devices of both generations and
// the usual models, for the benchmarks, the tests of large segments and the
// demo.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

namespace devsim {

constexpr uint32_t GENERATE_MAX = 60000;  // every device keeps an address of its own

// A population file of count (1 to GENERATE_MAX) devices; the same count and
// seed give the same file. Device n (from 1) has the MAC 02-54-52 followed by
// the three bytes of n.
nlohmann::json generate_population(uint32_t count, uint32_t seed);

}  // namespace devsim
