// The command line's own parsers and texts, checked without a socket: MAC
// addresses, input option texts, password files, texts for a terminal, and a change
// through the pages' rules on a record.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "cli/cli_text.h"
#include "cli/device_output.h"
#include "cli/password_input.h"
#include "cli/settings_change.h"
#include "cli/settings_rules.h"

namespace {

// Either separator is accepted, but one text may not mix them, and each of the six groups needs
// exactly two hexadecimal digits. Both good rows spell the same address in different letter case,
// which is why one expected string serves them.
TEST(CliText, MacAddresses)
{
    const struct {
        const char *text;
        bool good;
    } cases[] = {
        {"02-54-52-00-0a-FF", true}, {"02:54:52:00:0A:ff", true},  {"02-54-52-00-00-0", false},
        {"02-54-52-00-00-001", false}, {"02:54-52-00-00-01", false}, {"02-54-52-00-00-0g", false},
        {"", false},                  {"0254520000010", false},
    };
    for (const auto &c : cases) {
        // Apart from the empty one, the bad texts begin with 02, so a parser that wrote while it
        // read would turn the first 1 into 2.
        uint8_t mac[6] = {1, 1, 1, 1, 1, 1};
        EXPECT_EQ(parse_mac(c.text, mac), c.good) << c.text;
        if (c.good)
            EXPECT_EQ(mac_string(mac), "02-54-52-00-0A-FF");
        else
            EXPECT_EQ(mac[0], 1) << "changed by a failed parse: " << c.text;
    }
}

TEST(CliText, TerminalSafeTextsKeepTheirWidth)
{
    EXPECT_EQ(terminal_safe("Hala \x1b[2J\t\x7f" "\xc2\x9b" "ąę"), "Hala ?[2J???ąę");
    EXPECT_EQ(display_width("Północ"), 6u);

    DeviceRecord polish{}, plain{};
    std::strcpy(polish.model_name, "TR-615");
    std::strcpy(polish.name, "Północ");
    std::strcpy(plain.model_name, "TR-616");
    std::strcpy(plain.name, "ab");
    const std::string table = device_table({&polish, &plain});
    // The MAC column starts at the same character in every line, a name of
    // Polish letters (two bytes each) included.
    size_t lines_seen = 0;
    size_t column = std::string::npos;
    for (size_t start = 0, end; (end = table.find('\n', start)) != std::string::npos;
         start = end + 1, ++lines_seen) {
        const std::string line = table.substr(start, end - start);
        const size_t at = lines_seen == 0 ? line.find("MAC") : line.find("00-00-00-00-00-00");
        ASSERT_NE(at, std::string::npos) << line;
        if (column == std::string::npos)
            column = display_width(line.substr(0, at));
        EXPECT_EQ(display_width(line.substr(0, at)), column) << line;
    }
    EXPECT_EQ(lines_seen, 3u);
}

TEST(CliSettingsChange, InputOptionTexts)
{
    const struct {
        const char *text;
        bool good;
        int number;
        const char *name;  // nullptr: none
        int mode;          // -1: none
    } cases[] = {
        {"3:Piec", true, 3, "Piec", -1},      {"3:Piec:5", true, 3, "Piec", 5},
        {"8:a:b", true, 8, "a:b", -1},        {"1:a:b:10", true, 1, "a:b", 10},
        {"1:", true, 1, "", -1},              {"1::4", true, 1, "", 4},
        {"0:x", false, 0, nullptr, -1},       {"9:x", false, 0, nullptr, -1},
        {"x", false, 0, nullptr, -1},         {"-1:x", false, 0, nullptr, -1},
    };
    for (const auto &c : cases) {
        InputChange input;
        std::string error;
        ASSERT_EQ(parse_input(c.text, &input, &error), c.good) << c.text << " " << error;
        if (!c.good)
            continue;
        EXPECT_EQ(input.number, c.number) << c.text;
        EXPECT_EQ(input.name.value_or("<none>"), c.name) << c.text;
        EXPECT_EQ(input.mode.value_or(-1), c.mode) << c.text;
    }
    InputChange input;
    std::string error;
    EXPECT_TRUE(parse_input_mode("2:7", &input, &error));
    EXPECT_EQ(input.number, 2);
    EXPECT_EQ(input.mode.value_or(-1), 7);
    EXPECT_FALSE(input.name);
    for (const char *bad : {"2", "2:", "2:x", "2:256", "2:-1"})
        EXPECT_FALSE(parse_input_mode(bad, &input, &error)) << bad;
}

class PasswordFile : public ::testing::Test {
protected:
    std::string write(const std::string &content)
    {
        std::ofstream(path_, std::ios::binary) << content;
        return path_;
    }
    void TearDown() override { std::remove(path_.c_str()); }

    std::string path_ = "/tmp/trnetcfg-cli-password-" + std::to_string(getpid());
};

TEST_F(PasswordFile, FirstLineWithoutItsEnd)
{
    const struct {
        std::string content;
        std::string password;
    } cases[] = {{"tajne\n", "tajne"},       {"tajne\r\nnext\n", "tajne"}, {"bez końca", "bez końca"},
                 {"", ""},                  {"\n", ""},                  {" spacje \n", " spacje "}};
    for (const auto &c : cases) {
        std::string password, error;
        EXPECT_TRUE(read_password(write(c.content), "", &password, &error)) << error;
        EXPECT_EQ(password, c.password);
    }
}

TEST_F(PasswordFile, UnusableFilesAreRefused)
{
    std::string password, error;
    EXPECT_FALSE(read_password(write("z\xff\xfe\n"), "", &password, &error));
    EXPECT_NE(error.find("UTF-8"), std::string::npos);
    EXPECT_TRUE(password.empty());
    EXPECT_FALSE(read_password(write(std::string(5000, 'a')), "", &password, &error));
    EXPECT_FALSE(read_password("/nonexistent/password", "", &password, &error));
    EXPECT_NE(error.find("/nonexistent/password"), std::string::npos);
}

// The repeat of a new password can only differ when typed on a terminal;
// the rule behind it is the page's, and a refused change leaves the record
// as it was.
TEST(CliSettingsRules, RefusedChangeLeavesTheRecord)
{
    DeviceRecord record{};
    record.generation = GENERATION_OPTION;
    record.port = 546;
    std::strcpy(record.name, "Stara");
    const DeviceRecord before = record;

    // The name is changed along with the password to show that a refusal over the password holds
    // the name back too.
    SettingsChange change;
    change.name = "Nowa";
    change.new_password_file = "-";
    PasswordTexts passwords;
    passwords.set_new = true;
    passwords.new_password = "jeden";
    passwords.repeat = "jedne";
    std::string message;
    EXPECT_FALSE(change_record(&record, change, passwords, &message));
    EXPECT_EQ(message, "Nowe hasło nie zostało poprawnie powtórzone !\nPodaj nowe hasło jeszcze raz.");
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);

    passwords.repeat = "jeden";
    EXPECT_TRUE(change_record(&record, change, passwords, &message)) << message;
    EXPECT_STREQ(record.name, "Nowa");
    EXPECT_STREQ(record.new_password, "jeden");
    EXPECT_EQ(record.set_new_password, 1);
}

}  // namespace
