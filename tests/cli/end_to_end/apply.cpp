// trnetcfg-cli apply against simulated devices: one search, then every
// entry in turn, with a line (or a JSON object) of outcome each and a
// summary; a file that cannot be used sends nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/firmware_files.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

class CliApply : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimDevice io = boot_device(2, 615, 1, sim_mac(1));
        io.settings[0] = 2;
        io.settings[2] = 1;
        SimDevice locked = option_device(sim_mac(2));
        locked.password = "zamek";
        SimDevice plain = option_device(sim_mac(3));
        SimDevice converter = boot_device(2, 616, 4, sim_mac(4));
        converter.settings[0] = 2;
        converter.settings[2] = 1;
        // An apply file names a device once: these take the second entries
        // of a kind.
        SimDevice other_plain = option_device(sim_mac(5));
        SimDevice other_locked = option_device(sim_mac(6));
        other_locked.password = "zamek";
        sim.devices = {io, locked, plain, converter, other_plain, other_locked};
        ASSERT_TRUE(sim.start());
        write_password_file(dir.path("wrong"), "zle");
        write_password_file(dir.path("right"), "zamek\n");
    }

    std::string write_file(const json &document)
    {
        const std::string path = dir.path("apply.json");
        std::ofstream(path) << document.dump();
        return path;
    }

    CliResult apply(const json &document, std::vector<std::string> more = {})
    {
        std::vector<std::string> arguments = {"apply", write_file(document), "--rounds", "2",
                                              "--listen", "200"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return run_cli(arguments);
    }

    Simulator sim;
    ScratchDir dir;
    ScratchDir outside;  // another folder of the same user's
};

// Good and bad entries: every device is tried, each gets its line, and the
// failures make the status 1.
TEST_F(CliApply, GoodAndBadEntriesReportEachDevice)
{
    const json entries = json::array({
        {{"mac", "02-54-52-00-00-01"}, {"modbus", 9}, {"port1", "11"}, {"input", {"2:Piec:5"}}},
        {{"mac", "02:54:52:00:00:02"}, {"name", "Z hasłem"}, {"password_file", dir.path("wrong")}},
        {{"mac", "02-54-52-00-00-03"}, {"ip", "10.0.0.300"}},
        {{"mac", "02-54-52-00-00-63"}, {"name", "Nikt"}},
        {{"mac", "02-54-52-00-00-04"}, {"receiver", "10.9.8.7:4000"}, {"address_mode", "dhcp"}},
        {{"mac", "02-54-52-00-00-05"}, {"modbus", 3}},
    });
    const CliResult result = apply(entries);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out,
              "02-54-52-00-00-01: zmieniono: Ustawienia zostały zmienione\n"
              "02-54-52-00-00-02: błąd: błąd 86: Nieprawidłowe hasło !\n"
              "02-54-52-00-00-03: odrzucono: Nieprawidłowy adres IP !\n"
              "02-54-52-00-00-63: błąd: urządzenie nie odpowiedziało na wyszukiwanie\n"
              "02-54-52-00-00-04: zmieniono: Ustawienia zostały zmienione\n"
              "02-54-52-00-00-05: odrzucono: --modbus: porty szeregowe mają tylko modele 615 i 616\n"
              "wpisy: 6; zmieniono: 2, bez zmian: 0, odrzucono: 2, błąd: 2\n");
    // What the report says is what the devices did.
    std::vector<std::string> applied;
    for (const json &event : sim.events("settings"))
        applied.push_back(event.at("mac").get<std::string>() + " " +
                          event.at("result").get<std::string>());
    EXPECT_EQ(applied, (std::vector<std::string>{"02-54-52-00-00-01 applied",
                                                 "02-54-52-00-00-02 refused",
                                                 "02-54-52-00-00-04 applied"}));
}

// The JSON report carries the comm layer's code and message; the password
// of the command line serves the entries that name none.
TEST_F(CliApply, JsonReportAndACommonPassword)
{
    const json entries = json::array({
        {{"mac", "02-54-52-00-00-02"}, {"name", "Wspólne"}},
        {{"mac", "02-54-52-00-00-06"}, {"name", "Złe"}, {"password_file", dir.path("wrong")}},
    });
    const CliResult result = apply(entries, {"--json", "--password-file", dir.path("right")});
    EXPECT_EQ(result.status, 1) << result.err;
    const json report = json::parse(result.out);
    EXPECT_EQ(report.at("changed"), 1);
    EXPECT_EQ(report.at("unchanged"), 0);
    EXPECT_EQ(report.at("refused"), 0);
    EXPECT_EQ(report.at("failed"), 1);
    ASSERT_EQ(report.at("results").size(), 2u);
    EXPECT_EQ(report["results"][0],
              json({{"mac", "02-54-52-00-00-02"}, {"result", "changed"}, {"changed", true},
                    {"code", nullptr}, {"message", "Ustawienia zostały zmienione"},
                    {"changes", {{"name", {"", "Wsp_lne"}}}}}));
    EXPECT_EQ(report["results"][1],
              json({{"mac", "02-54-52-00-00-06"}, {"result", "failed"}, {"changed", false},
                    {"code", 86}, {"message", "Nieprawidłowe hasło !"}}));
    EXPECT_EQ(result.out.find("zamek"), std::string::npos);
}

TEST_F(CliApply, AllGoodIsStatusZero)
{
    const CliResult result = apply(json::array({{{"mac", "02-54-52-00-00-03"}, {"name", "A"}}}));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "02-54-52-00-00-03: zmieniono: Ustawienia zostały zmienione\n"
                          "wpisy: 1; zmieniono: 1, bez zmian: 0, odrzucono: 0, błąd: 0\n");
}

// A file that cannot be used as a whole is refused before the search.
TEST_F(CliApply, UnusableFilesSendNothing)
{
    const std::string OUTSIDE_RULE =
        "plik hasła podany w pliku apply musi leżeć w katalogu pliku apply lub niżej";
    // The other folder as the apply file's folder sees it: ../trnetcfg-test-XXXXXX/credentials.
    const std::string beside_outside =
        "../" + std::filesystem::path(outside.path("")).parent_path().filename().string() +
        "/credentials";
    const struct {
        json document;
        std::string error;
    } cases[] = {
        {json::object({{"mac", "02-54-52-00-00-01"}}), "tablicę JSON"},
        {json::array({{{"name", "x"}}}), "wpis 1: \"mac\""},
        {json::array({{{"mac", "02-54-52-00-00-01"}}, {{"mac", "02-54-52-00-00-01"}, {"nmae", "x"}}}),
         "wpis 2: nieznany klucz \"nmae\""},
        {json::array({{{"mac", "02-54-52-00-00-01"}, {"name", "a"}},
                      {{"mac", "02:54:52:00:00:01"}, {"name", "b"}}}),
         "wpis 2: adres MAC 02-54-52-00-00-01 podano już we wcześniejszym wpisie"},
        {json::array({{{"mac", "02-54-52-00-00-01"}, {"ethernet", "1000-full"}}}), "\"ethernet\""},
        {json::array({{{"mac", "02-54-52-00-00-01"}, {"password", "jawne"}}}),
         "nieznany klucz \"password\""},
        {json::array({{{"mac", "02-54-52-00-00-01"}, {"password_file", "-"}}}), "ścieżką pliku"},
        {json::array({{{"mac", "02-54-52-00-00-01"}, {"new_password_file", dir.path("none")}}}),
         "none"},
        {json::array({{{"mac", "02-54-52-00-00-01"}, {"input", {"9:x"}}}}), "od 1 do 8"},
        {json::array({{{"mac", "02-54-52-00-00-01"}, {"input", {"1:x:300"}}}}), "musi być kodem"},
        // A password file others may read is no secret (the first line of
        // /etc/shadow once went out in the clear).
        {json::array({{{"mac", "02-54-52-00-00-01"}, {"password_file", "shared"}}}),
         "chmod 600 " + dir.path("shared")},
        {json::array({{{"mac", "02-54-52-00-00-01"}, {"password_file", "empty"}}}),
         "plik jest pusty"},
        // Someone else's apply file names none of the user's private files
        // outside its folder, relative, absolute or through a link.
        {json::array({{{"mac", "02-54-52-00-00-01"}, {"password_file", beside_outside}}}),
         beside_outside + ": " + OUTSIDE_RULE},
        {json::array(
             {{{"mac", "02-54-52-00-00-01"}, {"password_file", outside.path("credentials")}}}),
         outside.path("credentials") + ": " + OUTSIDE_RULE},
        {json::array({{{"mac", "02-54-52-00-00-01"}, {"new_password_file", "link"}}}),
         "link: " + OUTSIDE_RULE},
        {json::array({{{"mac", "02-54-52-00-00-01"}, {"password_file", "/proc/self/environ"}}}),
         OUTSIDE_RULE},
    };
    std::ofstream(dir.path("shared")) << "jawne\n";
    ASSERT_EQ(chmod(dir.path("shared").c_str(), 0644), 0);
    write_password_file(dir.path("empty"), "");
    write_password_file(outside.path("credentials"), "https://ja:tajne@example.org\n");
    ASSERT_EQ(symlink(outside.path("credentials").c_str(), dir.path("link").c_str()), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document.dump());
        const CliResult result = apply(c.document);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
    // Texts that are no usable apply file, and files that are none at all.
    std::ofstream(dir.path("broken.json")) << "[{\"mac\": ";
    std::ofstream(dir.path("deep.json"))
        << "[{\"mac\": \"02-54-52-00-00-01\", \"input\": " << std::string(300000, '[')
        << std::string(300000, ']') << "}]";
    std::ofstream(dir.path("twice.json"))
        << R"([{"mac": "02-54-52-00-00-01", "mac": "02-54-52-00-00-03", "name": "x"}])";
    std::ofstream(dir.path("escape.json")) << "[{\"mac\": \"02-54-52-00-00-01\", \"\\u001b[2J\": 1}]";
    std::ofstream(dir.path("big.json")) << std::string((4 << 20) + 1, ' ');
    ASSERT_EQ(mkfifo(dir.path("fifo.json").c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string error;
    } files[] = {
        {dir.path("broken.json"), "to nie jest dokument JSON"},
        {dir.path("deep.json"), "zagnieżdżone głębiej niż 8"},
        {dir.path("twice.json"), "wpis 1: klucz \"mac\" podano dwa razy"},
        {dir.path("escape.json"), "nieznany klucz \"?[2J\""},
        {dir.path("big.json"), "większy niż 4194304 bajtów"},
        {dir.path("fifo.json"), "to nie jest zwykły plik"},
        {dir.path(""), "to nie jest zwykły plik"},
        {dir.path("none.json"), "No such file"},
    };
    for (const auto &c : files) {
        SCOPED_TRACE(c.path);
        const CliResult result = run_cli({"apply", c.path});
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
    }
    EXPECT_TRUE(sim.events("recv").empty()) << "something was sent";
}

// A relative password file is found beside the apply file, and an empty new
// password refuses its entry alone: nothing goes to that device.
TEST_F(CliApply, PasswordFilesBesideTheFileAndEmptyNewPasswords)
{
    write_password_file(dir.path("empty-line"), "\n");
    const json entries = json::array({
        {{"mac", "02-54-52-00-00-02"}, {"name", "Obok"}, {"password_file", "right"}},
        {{"mac", "02-54-52-00-00-03"}, {"new_password_file", "empty-line"}},
        {{"mac", "02-54-52-00-00-05"}, {"name", "Dalej"}},
    });
    const CliResult result = apply(entries);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out,
              "02-54-52-00-00-02: zmieniono: Ustawienia zostały zmienione\n"
              "02-54-52-00-00-03: odrzucono: nowe hasło jest puste; hasło usuwa opcja "
              "--remove-password\n"
              "02-54-52-00-00-05: zmieniono: Ustawienia zostały zmienione\n"
              "wpisy: 3; zmieniono: 2, bez zmian: 0, odrzucono: 1, błąd: 0\n");
    EXPECT_TRUE(sim.events("settings", sim.devices[2].mac.data()).empty());
    const std::vector<json> applied = sim.events("settings", sim.devices[4].mac.data());
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].value("name", ""), "Dalej");
    EXPECT_EQ(applied[0].value("result", ""), "applied");
}

}  // namespace
