/*
 * Turns a device count and a seed into a JSON object describing a made-up plant. For each number a
 * coin toss picks the first- or second-generation builder, which draws that device's own fields,
 * and the loop then adds the network fields both kinds share. Since one Dice serves the whole
 * build, adding, removing or moving a draw changes the devices after it for the same seed.
 */
#include "generate.h"

#include <cstdio>
#include <random>
#include <string>

#include "population.h"

namespace devsim {

namespace {

using nlohmann::json;

// Where devices stand in a plant; first-generation names are ASCII and at
// most 16 bytes, second-generation ones may carry Polish letters.
const char *const PLACES_ASCII[] = {"Hala",  "Magazyn", "Brama",     "Biuro",
                                    "Rampa", "Pompy",   "Kotlownia", "Sprezarki"};
// Both place tables are indexed with below(8), so that bound must change along with their lengths.
const char *const PLACES_UTF8[] = {"Hala",        "Magazyn Północ", "Kotłownia", "Suszarnia",
                                   "Rozdzielnia", "Śluza",          "Warsztat",  "Chłodnia"};

// Settings blocks as the devices of each model and block version keep them.
const char *const SETTINGS_615_V1 = "010002040000000103000000000000";
const char *const SETTINGS_615_V2 =
    "02000105000800030304040506070854656D702E31000054656D702E320000506F7A696F6D00004369C59B6E2E0000"
    "44727A7769000000416C61726D0000004C69637A6E696B00506F6D7061000000";
const char *const SETTINGS_616_V1 = "01000503000400";
const char *const SETTINGS_616_V2 = "02000A03000500C0A8010A1F90";
const char *const SETTINGS_842 = "010001";

// Callers with fewer than three numbers pass 0 for the rest, which snprintf ignores. Text beyond
// 63 characters is cut off.
std::string text_of(const char *format, unsigned a, unsigned b, unsigned c)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

// n must not be zero, since below divides by it.
class Dice {
public:
    explicit Dice(uint32_t seed) : engine_(seed) {}
    // 0 to n - 1; the raw engine output, so that a seed gives the same file everywhere.
    unsigned below(unsigned n) { return static_cast<unsigned>(engine_() % n); }
    bool one_in(unsigned n) { return below(n) == 0; }

private:
    std::mt19937 engine_;
};

json first_generation(Dice &dice, uint32_t number)
{
    // Frame version 2 is the common one; version 3 carries three-digit models only.
    const unsigned roll = dice.below(10);
    // Rolls 0 and 1 give version 1, 2 to 7 version 2, 8 and 9 version 3.
    const int frame_version = roll < 2 ? 1 : roll < 8 ? 2 : 3;
    const unsigned model_roll = dice.below(10);
    const unsigned model = model_roll < 5 ? 615 : model_roll < 9 ? 616 : 842;
    // Frame version 1 forces the old block and skips the draw; otherwise one device in four gets
    // it. Model 842 has a single block, so the result doesn't matter there.
    const bool old_block = frame_version == 1 || dice.one_in(4);
    const char *settings = model == 842   ? SETTINGS_842
                           : model == 615 ? (old_block ? SETTINGS_615_V1 : SETTINGS_615_V2)
                                          : (old_block ? SETTINGS_616_V1 : SETTINGS_616_V2);
    json device = {{"generation", 1},
                   {"frame_version", frame_version},
                   {"model", model},
                   {"serial", 1000 + number},
                   {"settings", settings},
                   {"ethernet_mode", dice.below(8)}};
    std::string firmware = text_of("1.%u.%u", 1 + dice.below(5), dice.below(10), 0);
    if (dice.one_in(5))
        firmware += "b" + std::to_string(1 + dice.below(4));
    device["firmware"] = firmware;
    // Frame version 1 has no name.
    if (frame_version > 1)
        device["name"] = std::string(PLACES_ASCII[dice.below(8)]) + " " + std::to_string(number);
    if (dice.one_in(5))
        device["password"] = "tajne";
    return device;
}

json second_generation(Dice &dice, uint32_t number)
{
    const unsigned models[] = {720, 730, 740};
    json device = {{"generation", 2},
                   {"model", models[dice.below(3)]},
                   {"serial", 100000 + number},
                   {"firmware", text_of("3.%u.%u", dice.below(4), dice.below(10), 0)},
                   {"name", std::string(PLACES_UTF8[dice.below(8)]) + " " + std::to_string(number)}};
    if (dice.one_in(5))
        device["password"] = "tajne";
    return device;
}

}  // namespace

json generate_population(uint32_t count, uint32_t seed)
{
    Dice dice(seed);
    // Made an array at once, so that a count of 0 yields an empty list and not null.
    json devices = json::array();
    for (uint32_t number = 1; number <= count; ++number) {
        json device = dice.one_in(2) ? first_generation(dice, number)
                                     : second_generation(dice, number);
        // The low 24 bits of the number fill the last three bytes, high byte first: number 258
        // ends in 00 01 02. The leading 02 marks a locally administered address.
        device["mac"] = mac_text({0x02, 0x54, 0x52, static_cast<uint8_t>(number >> 16),
                                  static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number)});
        // Each subnet takes 240 devices on hosts 10 to 249, clear of the gateway at 1. Number 240
        // gets host 249 in subnet 1, number 241 host 10 in subnet 2.
        const unsigned subnet = 1 + (number - 1) / 240;
        device["ip"] = text_of("192.168.%u.%u", subnet, 10 + (number - 1) % 240, 0);
        device["mask"] = "255.255.255.0";
        device["gateway"] = text_of("192.168.%u.1", subnet, 0, 0);
        device["address_mode"] = dice.below(3);
        devices.push_back(std::move(device));
    }
    return {{"seed", seed}, {"devices", devices}};
}

}  // namespace devsim
