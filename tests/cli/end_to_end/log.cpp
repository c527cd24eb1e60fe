// The change log after trnetcfg-cli's writes: a settings write, one the
// device refuses for its password and a firmware upload each leave one line
// with its fields, and no password shows anywhere in it; trnetcfg-cli log
// prints it as a table or JSON and skips a damaged line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/firmware_files.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

// The network tests' main points XDG_STATE_HOME at a folder of their own.
std::string log_path()
{
    // The variable must be set before this is called, since a std::string cannot be built from a
    // null pointer.
    return std::string(std::getenv("XDG_STATE_HOME")) + "/trnetcfg/audit.jsonl";
}

// Returns the whole file, or an empty string when there is none.
std::string log_text()
{
    std::ifstream file(log_path());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each test starts without a log and with two devices: MAC 1 is protected and has a name to
// change, MAC 2 is open and takes the firmware.
class CliLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The result is ignored on purpose: having no log to remove is just as good a start.
        std::remove(log_path().c_str());
        SimDevice locked = option_device(sim_mac(1));
        // The "right" file holds this password, while "wrong" matches neither this one nor the one
        // in "new".
        locked.password = "zamek1";
        locked.name = "Stara";
        SimDevice io = boot_device(2, 615, 4321, sim_mac(2));
        io.firmware = "1.4.0";
        sim.devices = {locked, io};
        ASSERT_TRUE(sim.start());
        write_password_file(dir.path("right"), "zamek1\n");
        write_password_file(dir.path("wrong"), "zlehaslo\n");
        write_password_file(dir.path("new"), "nowe12\n");
    }

    Simulator sim;
    ScratchDir dir;
};

// The three runs build on each other. The first changes name and password, the second is refused
// and the third uploads, and the log lines are then checked in that order.
TEST_F(CliLog, OneLineForEachWriteAndUploadAndNoPassword)
{
    const std::string locked = sim_mac_text(sim_mac(1).data());
    CliResult result = run_cli(with_fast_search({"set", locked, "--name", "Nowa", "--password-file",
                                            dir.path("right"), "--new-password-file",
                                            dir.path("new")}));
    ASSERT_EQ(result.status, 0) << result.err;
    // Fails on its password, so the device stays "Nowa". The attempt must still be logged.
    result = run_cli(with_fast_search({"set", locked, "--name", "Inna", "--password-file",
                                  dir.path("wrong")}));
    ASSERT_EQ(result.status, 1) << result.err;
    std::vector<uint8_t> image;
    const std::string file =
        make_image_file(dir, "tr615.fw", 615, random_bytes(61000, 5), {}, &image);
    result = run_cli(with_fast_search({"firmware", sim_mac_text(sim_mac(2).data()), file}));
    ASSERT_EQ(result.status, 0) << result.err;

    const std::string text = log_text();
    // Covers the old password, the refused one and the new one.
    for (const char *password : {"zamek1", "zlehaslo", "nowe12"})
        EXPECT_EQ(text.find(password), std::string::npos) << password << " in " << text;
    std::vector<json> lines;
    std::istringstream stream(text);
    // Each line has to be a complete JSON document of its own; parse throws on one that is not.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(json::parse(line));
    ASSERT_EQ(lines.size(), 3u) << text;
    // Matches a form such as 2026-01-02T03:04:05.678Z: three digits of milliseconds and a literal
    // Z.
    const std::regex time("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z");
    for (const json &line : lines) {
        EXPECT_TRUE(std::regex_match(line.at("time").get<std::string>(), time)) << line;
        EXPECT_EQ(line.at("program"), "trnetcfg-cli");
        EXPECT_FALSE(line.at("user").get<std::string>().empty());
        // Only the type is checked, so an empty host name passes, unlike an empty user.
        EXPECT_TRUE(line.at("host").is_string());
    }
    const json &set = lines[0];
    EXPECT_EQ(set.at("action"), "settings");
    EXPECT_EQ(set.at("mac"), locked);
    EXPECT_EQ(set.at("serial"), "1");
    EXPECT_EQ(set.at("model"), "TR-615");
    // A change is a pair of old and new value. The password gets just the word "changed", which
    // gives away neither value.
    EXPECT_EQ(set.at("changes"),
              json::parse(R"({"name": ["Stara", "Nowa"], "password": "changed"})"));
    EXPECT_EQ(set.at("code"), 0);
    EXPECT_EQ(set.at("message"), "Ustawienia zostały zmienione");
    const json &refused = lines[1];
    // The old value is "Nowa", left by the first run, and "Inna" is what was asked for though
    // never applied. There is no password entry, as this run set no new one.
    EXPECT_EQ(refused.at("changes"), json::parse(R"({"name": ["Nowa", "Inna"]})"));
    EXPECT_EQ(refused.at("code"), 86);
    EXPECT_EQ(refused.at("message"), "Nieprawidłowe hasło !");
    const json &upload = lines[2];
    EXPECT_EQ(upload.at("action"), "firmware");
    EXPECT_EQ(upload.at("serial"), "4321");
    // The bare file name, although the command was given a path inside the scratch folder.
    EXPECT_EQ(upload.at("file"), "tr615.fw");
    EXPECT_EQ(upload.at("firmware_before"), "1.4.0");
    // A SHA-256 is 32 bytes, so 64 hexadecimal digits. Only the length is checked, not the digest.
    EXPECT_EQ(upload.at("sha256").get<std::string>().size(), 64u);
    EXPECT_EQ(upload.at("code"), 0);
    EXPECT_FALSE(upload.contains("changes"));
    // The fields in their order.
    std::vector<std::string> keys;
    // Plain json sorts its keys by name, so the written order needs ordered_json. The search for a
    // line break starts at size - 2 to step over the final one: in "a\nb\n", of size 4, it starts
    // at 2, finds the break at 1 and yields "b\n".
    const nlohmann::ordered_json last =
        nlohmann::ordered_json::parse(text.substr(text.rfind('\n', text.size() - 2) + 1));
    for (const auto &item : last.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"time", "program", "user", "host", "action", "mac",
                                              "serial", "model", "file", "sha256",
                                              "firmware_before", "code", "message"}));

    // The log command prints the three, and skips a damaged line it counts.
    std::ofstream(log_path(), std::ios::app) << "{\"time\": \"2026-12-3\n";
    result = run_cli({"log", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The output must equal the three entries parsed before the damaged line was appended; that
    // line may show only in the message on standard error.
    EXPECT_EQ(json::parse(result.out), json(lines));
    EXPECT_NE(result.err.find("1 damaged line of " + log_path() + " skipped"), std::string::npos)
        << result.err;
    result = run_cli({"log"});
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> table;
    std::istringstream rows(result.out);
    for (std::string row; std::getline(rows, row);)
        table.push_back(row);
    // The header and three rows; the damaged line gets no row.
    ASSERT_EQ(table.size(), 4u) << result.out;
    EXPECT_EQ(table[0].substr(0, 4), "time");
    EXPECT_NE(table[1].find("name: Stara → Nowa; password: changed"), std::string::npos)
        << table[1];
    EXPECT_NE(table[3].find("tr615.fw"), std::string::npos) << table[3];
    // From tomorrow on nothing; a date that is none is refused.
    result = run_cli({"log", "--json", "--since", "2999-01-01"});
    // An empty result is still an array, not empty output.
    EXPECT_EQ(json::parse(result.out), json::array());
    result = run_cli({"log", "--since", "wczoraj"});
    EXPECT_EQ(result.status, 2);
}

// A log that cannot be written is said once; the write goes on.
TEST_F(CliLog, ALogThatCannotBeWrittenStopsNothing)
{
    // mkdir fails if anything already has this name, so the path is cleared first.
    std::remove(log_path().c_str());
    ASSERT_EQ(mkdir(log_path().c_str(), 0700), 0);  // a folder where the file would be
    const CliResult result = run_cli(with_fast_search({"set", sim_mac_text(sim_mac(2).data()),
                                                  "--name", "Dalej"}));
    EXPECT_EQ(result.status, 0) << result.err;
    // Standard output is the same as for a logged write; the complaint about the log goes to
    // standard error alone.
    EXPECT_EQ(result.out, "02-54-52-00-00-02: Ustawienia zostały zmienione\n");
    EXPECT_NE(result.err.find("cannot be written"), std::string::npos) << result.err;
    // The simulator's own record confirms that the settings reached the device.
    EXPECT_EQ(sim.events("settings").size(), 1u);
    // Frees the path, so that a later test can have a file there again.
    rmdir(log_path().c_str());
}

}  // namespace
