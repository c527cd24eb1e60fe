/*
 * Keeps the network tests inside the private network and gives them the segments' files and the
 * search results. TRNETCFG_SEGMENTS is the root of the paths built here, so
 * require_private_network() has to run first: it ends the process when the variable is missing.
 * The readers load a segment's population and log through text_of(), while search_for() and
 * listed_devices() work on the shared device list.
 */
#include "segment_support.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "comm/discovery.h"
#include "comm/errors.h"
#include "comm/transport.h"

namespace {

[[noreturn]] void refuse(const char *why)
{
    std::fprintf(stderr,
                 "%s: this program broadcasts out of every interface it sees; run it with "
                 "tools/wine-run inside tests/windows/segments\n",
                 why);
    std::exit(2);
}

// A file that cannot be opened gives an empty string; in segment_population() it is then the JSON
// parser that fails.
std::string text_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void require_private_network()
{
    if (std::getenv("TRNETCFG_TESTNET") == nullptr || std::getenv("TRNETCFG_SEGMENTS") == nullptr)
        refuse("not started by tools/testnet and tests/windows/segments");
    // Under wine the program is a Linux process whose files are on drive Z:.
    // testnet makes a user namespace along with the network namespace; the
    // machine's own user namespace maps every user id to itself. Windows
    // itself has no such file.
    std::ifstream uid_map("Z:\\proc\\self\\uid_map");
    unsigned long inside = 0, outside = 0, count = 0;
    if (!(uid_map >> inside >> outside >> count))
        refuse("not under wine in a Linux namespace");
    if (inside == 0 && outside == 0 && count == 4294967295UL)
        refuse("in the machine's own namespaces, with a variable left over from tools/testnet");
}

std::string segment_path(int n, const std::string &file)
{
    // With the variable at /tmp/x, segment 1 and "out/a.raw" give Z:\tmp\x\seg1\out\a.raw.
    std::string path = "Z:" + std::string(std::getenv("TRNETCFG_SEGMENTS")) + "/seg" +
                       std::to_string(n) + (file.empty() ? "" : "/" + file);
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

int segment_count()
{
    int n = 0;
    // Stops at the first missing number: with seg1 and seg3 alone the count is 1.
    while (GetFileAttributesA(segment_path(n + 1).c_str()) != INVALID_FILE_ATTRIBUTES)
        ++n;
    return n;
}

nlohmann::json segment_population(int n)
{
    return nlohmann::json::parse(text_of(segment_path(n, "population.json")));
}

std::vector<nlohmann::json> segment_log(int n)
{
    std::vector<nlohmann::json> events;
    std::string text = text_of(segment_path(n, "log.jsonl"));
    size_t start = 0;
    // A line still being written has no newline yet; it is left out.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        events.push_back(nlohmann::json::parse(text.substr(start, end - start)));
    return events;
}

std::vector<uint8_t> file_bytes(const std::string &path)
{
    const std::string text = text_of(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> mac_bytes(const std::string &text)
{
    std::vector<uint8_t> mac;
    // Steps of three skip the separators: the pairs start at 0, 3 and so on up to 15. Shorter text
    // gives fewer than six bytes, and a pair without a hex number makes std::stoul throw.
    for (size_t i = 0; i + 2 <= text.size() && mac.size() < 6; i += 3)
        mac.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return mac;
}

DeviceRecord *search_for(const std::string &mac, int rounds)
{
    // The old list goes first, so a record found below answered in this search.
    device_list_free();
    if (device_discover(nullptr, rounds, DISCOVERY_DEFAULT_LISTEN_MS, 0, 0, nullptr, nullptr) !=
        ERROR_SUCCESS)
        return nullptr;
    return device_list_find(mac_bytes(mac).data());
}

size_t listed_devices()
{
    size_t count = 0;
    for (const DeviceRecord *record = device_list.head; record != nullptr; record = record->next)
        ++count;
    return count;
}
