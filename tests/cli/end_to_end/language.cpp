// trnetcfg-cli in its two languages against a simulated device: Polish by
// default, English with --lang en or TRNETCFG_LANG=en (the option over the
// variable), the JSON the same byte for byte in both, and with the catalogue
// that brackets every text no word of the program's outside brackets.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/firmware_files.h"
#include "support/paths.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

const std::vector<std::string> FAST_SEARCH = {"--rounds", "2", "--listen", "200"};

std::vector<std::string> with_search(std::vector<std::string> arguments)
{
    arguments.insert(arguments.end(), FAST_SEARCH.begin(), FAST_SEARCH.end());
    return arguments;
}

// TRNETCFG_LANG for the runs of one scope.
class LanguageVariable {
public:
    explicit LanguageVariable(const char *value) { setenv("TRNETCFG_LANG", value, 1); }
    ~LanguageVariable() { setenv("TRNETCFG_LANG", "", 1); }
};

// The words of a text outside brackets, with what is no word of the
// program's taken out first: MAC and IP addresses, paths, and the option,
// argument and key names the messages quote.
std::string words_outside_brackets(std::string text)
{
    static const std::regex not_words(
        "([0-9A-Fa-f]{2}-){5}[0-9A-Fa-f]{2}|[0-9]+(\\.[0-9]+){3}|/[^ :\\])]+|--[a-z0-9-]+|\\bMAC:|\"[^\"]*\"");
    text = std::regex_replace(text, not_words, " ");
    // Innermost brackets first, so that a bracketed text inside another goes too.
    static const std::regex bracketed("\\[[^\\[\\]]*\\]");
    for (std::string previous; previous != text;) {
        previous = text;
        text = std::regex_replace(text, bracketed, " ");
    }
    std::string words;
    for (const char c : text)
        if (std::isalpha(static_cast<unsigned char>(c)) || (c & 0x80))
            words += c;
    return words;
}

class CliLanguage : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.devices = {boot_device(2, 615, 1, sim_mac(1)), option_device(sim_mac(2))};
        ASSERT_TRUE(sim.start());
    }

    std::vector<std::string> refused_address() const
    {
        return with_search({"set", sim_mac_text(sim.devices[0].mac.data()), "--ip", "10.0.0"});
    }

    Simulator sim;
    ScratchDir dir;
};

TEST_F(CliLanguage, RefusedAddressInEitherLanguage)
{
    const std::string mac = sim_mac_text(sim.devices[0].mac.data());
    const std::string polish = mac + ": Nieprawidłowy adres IP !\n";
    const std::string english = mac + ": Invalid IP address!\n";
    const struct {
        const char *what;
        const char *variable;
        std::vector<std::string> language;
        std::string message;
    } cases[] = {
        {"by default", "", {}, polish},
        {"--lang en", "", {"--lang", "en"}, english},
        {"--lang=en after the command", "", {"--lang=en"}, english},
        {"TRNETCFG_LANG=en", "en", {}, english},
        {"--lang pl over TRNETCFG_LANG=en", "en", {"--lang", "pl"}, polish},
        {"--lang en over TRNETCFG_LANG=pl", "pl", {"--lang", "en"}, english},
        {"TRNETCFG_LANG naming no language", "fr", {}, polish},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LanguageVariable variable(c.variable);
        std::vector<std::string> arguments = refused_address();
        arguments.insert(arguments.end(), c.language.begin(), c.language.end());
        const CliResult result = run_cli(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.message);
    }
    EXPECT_TRUE(sim.events("settings").empty());
}

TEST_F(CliLanguage, JsonIsTheSameInBothLanguages)
{
    const CliResult polish = run_cli(with_search({"search", "--json"}));
    const CliResult english = run_cli(with_search({"search", "--json", "--lang", "en"}));
    ASSERT_EQ(polish.status, 0) << polish.err;
    ASSERT_EQ(english.status, 0) << english.err;
    ASSERT_EQ(json::parse(polish.out).size(), 2u);
    EXPECT_EQ(english.out, polish.out);

    // The apply report's messages are those of the JSON, whatever the language.
    const std::string file = dir.path("apply.json");
    const std::string entries =
        json::array({{{"mac", sim_mac_text(sim.devices[0].mac.data())}, {"ip", "10.0.0"}}}).dump();
    write_bytes(file, std::vector<uint8_t>(entries.begin(), entries.end()));
    const CliResult report_polish = run_cli(with_search({"apply", file, "--json"}));
    const CliResult report_english = run_cli(with_search({"apply", file, "--json", "--lang", "en"}));
    EXPECT_EQ(report_english.out, report_polish.out);
    EXPECT_NE(report_polish.out.find("Nieprawidłowy adres IP !"), std::string::npos)
        << report_polish.out;
}

TEST_F(CliLanguage, HelpIsPolishByDefault)
{
    const CliResult polish = run_cli({"--help"});
    const CliResult english = run_cli({"--help", "--lang", "en"});
    EXPECT_EQ(polish.status, 0);
    EXPECT_NE(polish.out.find("Użycie: trnetcfg-cli [OPCJE] POLECENIE"), std::string::npos)
        << polish.out;
    EXPECT_NE(polish.out.find("znajdź wszystkie urządzenia segmentu"), std::string::npos);
    EXPECT_NE(english.out.find("Usage: trnetcfg-cli [OPTIONS] COMMAND"), std::string::npos)
        << english.out;
    EXPECT_NE(english.out.find("find every device of the segment"), std::string::npos);
    // A language the program does not have is a usage error.
    const CliResult unknown = run_cli({"search", "--lang", "de"});
    EXPECT_EQ(unknown.status, 2);
}

// The catalogue that brackets every text, beside a copy of the program: what
// the program says itself is all in brackets.
TEST_F(CliLanguage, NoMessageEscapesTheLookup)
{
    const std::string mac = sim_mac_text(sim.devices[0].mac.data());
    const std::string missing = sim_mac_text(sim_mac(99).data());
    const std::string broken = dir.path("broken.json");
    write_bytes(broken, {'[', '{'});
    const std::vector<std::vector<std::string>> runs = {
        refused_address(),
        with_search({"set", mac, "--modbus", "300"}),
        with_search({"set", sim_mac_text(sim.devices[1].mac.data()), "--modbus", "5"}),
        with_search({"set", mac, "--input", "9:x"}),
        with_search({"set", missing, "--name", "x"}),
        with_search({"set", mac, "--name", "Hala"}),
        with_search({"firmware", missing, broken}),
        with_search({"apply", broken}),
        with_search({"search", "--verbose"}),
        with_search({"export", missing}),
        with_search({"address", "--first", "10.0.0.300", mac}),
        with_search({"address", "--first", "10.0.0.10", mac, mac}),
        with_search({"address", "--first", "10.0.0.255", mac, "--mask", "255.255.255.0"}),
        with_search({"address", "--first", "10.0.0.9", mac, "--dry-run"}),
        {"log", "--since", "gestern"},
        {"firmware", mac, mac, broken},
        {"firmware", mac, "02-54", broken},
        {"set", "no-mac"},
        {"set"},
        // The parser's own sentences, said again in the program's words.
        {"search", "--bogus"},
        {"search", "--rounds", "0"},
        {"search", "--lang", "de"},
        {"set", mac, "--name"},
        {"set", mac, "--new-password-file", "x", "--remove-password"},
        {"--version-of-what"},
    };
    for (const std::vector<std::string> &arguments : runs) {
        std::vector<std::string> english = arguments;
        english.insert(english.end(), {"--lang", "en"});
        const CliResult result = run_cli(english, "", {}, pseudo_cli_path());
        SCOPED_TRACE(arguments[0] + " " + (arguments.size() > 1 ? arguments[1] : ""));
        EXPECT_NE(result.status, -1);
        EXPECT_FALSE(result.err.empty() && result.out.empty());
        EXPECT_EQ(words_outside_brackets(result.err), "") << result.err;
        // Of the search's table, its header; the rows are the devices' own texts.
        const std::string header = result.out.substr(0, result.out.find('\n'));
        EXPECT_EQ(words_outside_brackets(header), "") << result.out;
    }
}

}  // namespace
