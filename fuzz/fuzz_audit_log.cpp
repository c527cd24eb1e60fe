// The change log's reader over any text, from any --since: it never reads
// past its input nor recurses with the nesting, and every line is either
// an entry with a time and an action or counted as damaged.
#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "plan/audit_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto copy = exact_copy(data, size);
    const std::string input(reinterpret_cast<const char *>(copy.get()), size);
    // The first line is the --since text, the rest the log.
    const size_t end = input.find('\n');
    const std::string since = end == std::string::npos ? std::string() : input.substr(0, end);
    const std::string text = end == std::string::npos ? input : input.substr(end + 1);
    const AuditEntries read = read_audit_log(text, audit_since_valid(since) ? since : "");
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n')) + 1;
    require(read.entries.size() + read.damaged <= lines);
    for (const nlohmann::json &entry : read.entries)
        require(entry.is_object() && entry["time"].is_string() && entry["action"].is_string());
    return 0;
}
