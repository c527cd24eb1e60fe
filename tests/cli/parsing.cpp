// The command line's own parsers and texts, checked without a socket: MAC
// addresses, input option texts, password files, texts for a terminal, and a change
// through the pages' rules on a record.
#include <CLI/CLI.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "cli/cli_text.h"
#include "cli/device_output.h"
#include "cli/input_files.h"
#include "cli/password_input.h"
#include "plan/settings_change.h"
#include "plan/settings_rules.h"
#include "rules/field_rules.h"

namespace {

// parse_mac takes six groups of two hex digits in either case, joined by "-" or ":" but not by a
// mix of them, and mac_string writes the result back with dashes and capitals. The refused rows
// have a short or long last group, mixed separators, a digit that is not hex, no text and no
// separators.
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
        // Filled with ones so that a partial write shows: the refused texts that are not empty
        // begin with "02", so a parser storing groups as it reads them would leave 2 in mac[0].
        uint8_t mac[6] = {1, 1, 1, 1, 1, 1};
        EXPECT_EQ(parse_mac(c.text, mac), c.good) << c.text;
        if (c.good)
            EXPECT_EQ(mac_string(mac), "02-54-52-00-0A-FF");
        else
            EXPECT_EQ(mac[0], 1) << "changed by a failed parse: " << c.text;
    }
}

// --lang is found before the parser runs, so that the help is built in it.
TEST(CliText, LanguageOption)
{
    // The last --lang on the line wins, so "en" followed by "pl" gives Polish. A language the
    // program does not have and a --lang with no value both give nullopt instead of an error, and
    // "--language=en" shows that a longer option with the same beginning is not taken for it.
    const struct {
        std::vector<std::string> arguments;
        std::optional<Language> language;
    } cases[] = {
        {{"trnetcfg-cli", "search"}, std::nullopt},
        {{"trnetcfg-cli", "--lang", "en", "search"}, Language::english},
        {{"trnetcfg-cli", "search", "--lang=en"}, Language::english},
        {{"trnetcfg-cli", "--lang", "en", "search", "--lang", "pl"}, Language::polish},
        {{"trnetcfg-cli", "--lang", "de"}, std::nullopt},
        {{"trnetcfg-cli", "--lang"}, std::nullopt},
        {{"trnetcfg-cli", "--language=en"}, std::nullopt},
        // After "--" an argument is no option; the program's own name neither.
        {{"trnetcfg-cli", "set", "--", "--lang", "en"}, std::nullopt},
        {{"--lang=en"}, std::nullopt},
    };
    for (const auto &c : cases) {
        // Only for the failure message: the arguments joined back into one readable line.
        std::string line;
        for (const std::string &argument : c.arguments)
            line += argument + " ";
        EXPECT_EQ(language_option(c.arguments), c.language) << line;
    }
}

// The parser's own sentences for the usage errors of the program's options,
// made by the parser itself, said in the program's words (Polish: no
// catalogue here); a sentence of another shape stays as it is.
TEST(CliText, ParserErrorsInTheProgramsWords)
{
    // The value 0 is a number out of range and "x" is no number at all, yet both fail the same
    // range check and are told in the same sentence.
    const struct {
        std::vector<std::string> arguments;
        const char *text;
    } cases[] = {
        {{"f", "--bogus"}, "nieoczekiwane argumenty: --bogus"},
        {{}, "FILE: brak wymaganego argumentu"},
        {{"f", "--rounds"}, "--rounds: brak wartości"},
        {{"f", "--rounds", "0"}, "--rounds: wartość 0 spoza zakresu od 1 do 100"},
        {{"f", "--rounds", "x"}, "--rounds: wartość x spoza zakresu od 1 do 100"},
        {{"f", "--mode", "dhcp6"}, "--mode: dhcp6 nie należy do {static,dhcp}"},
        {{"f", "--keep", "--drop"}, "--keep i --drop wykluczają się"},
    };
    for (const auto &c : cases) {
        // A new parser and new bound variables for each row, so that nothing parsed in one row
        // counts in the next. The options mirror what the rows need: a required positional, a
        // range, a set of words and two flags that exclude each other.
        CLI::App app;
        std::string file, mode;
        int rounds = 0;
        app.add_option("FILE", file)->required();
        app.add_option("--rounds", rounds)->check(CLI::Range(1, 100));
        app.add_option("--mode", mode)->check(CLI::IsMember({"static", "dhcp"}));
        CLI::Option *keep = app.add_flag("--keep");
        app.add_flag("--drop")->excludes(keep);
        // CLI11's parse for a vector takes the arguments from its back, so they are handed over
        // reversed: {"f", "--rounds", "0"} goes in as {"0", "--rounds", "f"}.
        std::vector<std::string> arguments(c.arguments.rbegin(), c.arguments.rend());
        // Stays empty when parse does not throw. No row expects an empty text, so a command line
        // accepted by mistake fails the comparison below.
        std::string said;
        try {
            app.parse(arguments);
        } catch (const CLI::ParseError &error) {
            said = parser_error_text(error.what());
        }
        EXPECT_EQ(said, c.text);
    }
    // The first sentence has no shape of the parser's and comes back untouched. The second is
    // given as text because the parser built above has no subcommands and could not raise it.
    EXPECT_EQ(parser_error_text("MAC: to nie jest adres MAC"), "MAC: to nie jest adres MAC");
    EXPECT_EQ(parser_error_text("A subcommand is required"),
              "brak polecenia: search, firmware, set lub apply");
}

TEST(CliText, TerminalSafeTextsKeepTheirWidth)
{
    // One "?" stands for one character, not one byte. After "[2J" come a tab, DEL and U+009B, a
    // control character of two bytes in UTF-8, and they make three question marks, while the two
    // Polish letters pass unchanged.
    EXPECT_EQ(terminal_safe("Hala \x1b[2J\t\x7f" "\xc2\x9b" "ąę"), "Hala ?[2J???ąę");
    // Right-to-left override, zero width space, line and paragraph separators.
    EXPECT_EQ(terminal_safe("gnp\u202E.exe\u200B|\u2028|\u2029|\U000E0041"), "gnp?.exe?|?|?|?");
    // Not UTF-8: every byte beyond ASCII is one "?".
    EXPECT_EQ(terminal_safe("p\xff\x1b]0;x\x07"), "p??]0;x?");
    // Eight bytes but six characters, since "ó" and "ł" take two bytes each. Padding columns by
    // size() would leave this name's line two places short.
    EXPECT_EQ(display_width("Północ"), 6u);

    // Zeroed records: the MAC of both is then all zeros, which is the text the loop below looks
    // for to find the column.
    DeviceRecord polish{}, plain{};
    std::strcpy(polish.model_name, "TR-615");
    std::strcpy(polish.name, "Północ");
    std::strcpy(plain.model_name, "TR-616");
    std::strcpy(plain.name, "ab");
    const std::string table = device_table({&polish, &plain});
    // The MAC column starts at the same character in every line, a name of
    // Polish letters (two bytes each) included.
    size_t lines_seen = 0;
    // npos means that no line has been measured yet. The header sets the column and the device
    // lines are compared with it.
    size_t column = std::string::npos;
    // Walks the lines that end with a newline; text after the last newline would not be visited or
    // counted. The position is turned into a display width before it is compared, because byte
    // offsets differ between "Północ" and "ab" even when the columns line up.
    for (size_t start = 0, end; (end = table.find('\n', start)) != std::string::npos;
         start = end + 1, ++lines_seen) {
        const std::string line = table.substr(start, end - start);
        const size_t at = lines_seen == 0 ? line.find("MAC") : line.find("00-00-00-00-00-00");
        ASSERT_NE(at, std::string::npos) << line;
        if (column == std::string::npos)
            column = display_width(line.substr(0, at));
        EXPECT_EQ(display_width(line.substr(0, at)), column) << line;
    }
    // The header and one line for each of the two records. Without this count a table with no
    // newline in it would pass, as the loop would check nothing.
    EXPECT_EQ(lines_seen, 3u);
}

// The text is a number from 1 to 8, a name and an optional mode. With a further colon after the
// name begins, the last field is the mode and what stands before it is the name, colons included:
// "1:a:b:10" is input 1, name "a:b", mode 10, while "8:a:b" fails because "b" is no code.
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
        {"8:a:b", false, 0, nullptr, -1},     {"1:a:b:10", true, 1, "a:b", 10},
        // A last field that is not a code is refused, not kept as part of the name.
        {"1:x:300", false, 0, nullptr, -1},   {"1:x:5a", false, 0, nullptr, -1},
        {"1:", true, 1, "", -1},              {"1::4", true, 1, "", 4},
        {"0:x", false, 0, nullptr, -1},       {"9:x", false, 0, nullptr, -1},
        {"x", false, 0, nullptr, -1},         {"-1:x", false, 0, nullptr, -1},
    };
    for (const auto &c : cases) {
        // New for each row, so that a name or mode left by an earlier text cannot pass for one
        // that this text should have set.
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
    // The form without a name: it sets the number and mode and leaves the name unset, so the
    // change can tell "not given" from "empty". A mode is required and must fit a byte, hence 256
    // and -1 among the refused texts.
    EXPECT_TRUE(parse_input_mode("2:7", &input, &error));
    EXPECT_EQ(input.number, 2);
    EXPECT_EQ(input.mode.value_or(-1), 7);
    EXPECT_FALSE(input.name);
    for (const char *bad : {"2", "2:", "2:x", "2:256", "2:-1"})
        EXPECT_FALSE(parse_input_mode(bad, &input, &error)) << bad;
}

class PasswordFile : public ::testing::Test {
protected:
    // A file of its own for each call, so that a table can hold several.
    std::string write(const std::string &content, mode_t mode = 0600)
    {
        // The number is the count of files written so far in this test, so the first file ends in
        // "-0" and the fifth in "-4". UnusableFilesAreRefused relies on this numbering.
        const std::string path = path_ + "-" + std::to_string(written_.size());
        // The temporary stream is closed at the end of this statement, so the content is on the
        // path before the mode is changed or the file is read.
        std::ofstream(path, std::ios::binary) << content;
        // Set explicitly because a stream creates the file with a mode that depends on the umask,
        // and read_password refuses files open to the group or others.
        chmod(path.c_str(), mode);
        written_.push_back(path);
        return path;
    }
    // Runs after a failed assertion too, so an early return from a test does not leave its files
    // in /tmp.
    void TearDown() override
    {
        for (const std::string &path : written_)
            std::remove(path.c_str());
    }

    std::vector<std::string> written_;

    // The process id keeps test processes running at the same time from writing over each other's
    // files.
    std::string path_ = "/tmp/trnetcfg-cli-password-" + std::to_string(getpid());
};

// The password is what stands before the first line feed, without a carriage return just before
// it; a file with no line end is read whole. Spaces are kept, and an empty first line is read
// successfully as an empty password, so refusing an empty new password is not this function's
// task.
TEST_F(PasswordFile, FirstLineWithoutItsEnd)
{
    const struct {
        std::string content;
        std::string password;
    } cases[] = {{"tajne\n", "tajne"},       {"tajne\r\nnext\n", "tajne"}, {"bez końca", "bez końca"},
                 {"\n", ""},                  {" spacje \n", " spacje "},
                 // An editor's byte-order mark is no part of the password.
                 {"\xEF\xBB\xBFtajne\n", "tajne"}, {"zażółć\n", "zażółć"}};
    for (const auto &c : cases) {
        std::string password, error;
        EXPECT_TRUE(read_password(write(c.content), "", &password, &error)) << error;
        EXPECT_EQ(password, c.password);
    }
}

// A character the code page of passwords has no byte for would go out as
// "?", another password: refused, named, before anything is sent.
TEST_F(PasswordFile, CharactersWithoutAByteAreRefusedAndNamed)
{
    // The mark in the second row follows "x", so it is not skipped as a leading one; having no
    // visible shape, it is shown as "?" and only its code point identifies it. In the third row
    // the Cyrillic letter looks like a Latin "a", and again the code point tells them apart.
    const struct {
        std::string content;
        const char *named;
    } cases[] = {{"пароль12\n", "„п” (U+043F)"},
                 // Only a leading byte-order mark is an editor's; a later one is no letter.
                 {"x\xEF\xBB\xBF\n", "„?” (U+FEFF)"},
                 {"tajne\u0430\n", "„а” (U+0430)"}};
    for (const auto &c : cases) {
        const std::string path = write(c.content);
        // Starts with a text so that the last check proves the refusal clears it: a caller
        // ignoring the result gets no stale or partly converted password.
        std::string password = "left over", error;
        EXPECT_FALSE(read_password(path, "", &password, &error)) << c.content;
        EXPECT_EQ(error, path + ": hasło zawiera znak " + c.named +
                             ", dla którego strona kodowa haseł nie ma bajtu");
        EXPECT_EQ(password, "");
    }
}

TEST_F(PasswordFile, UnusableFilesAreRefused)
{
    // Made with mkfifo and not with write(), so TearDown does not know it and the test removes it
    // itself at the end.
    const std::string fifo = path_ + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Rows in a braced list are evaluated in order, so the write() calls number their files from 0
    // down the table and the first one with mode 0644 is "-4". A row with write() put above it
    // changes the number its message must contain. The text with a NUL is given its length, 7,
    // because a string built from the bare literal would end at the NUL.
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {write("z\xff\xfe\n"), "UTF-8"},
        {write(std::string(5000, 'a')), "większy niż 4096 bajtów"},
        {write(std::string("ta\0jne\n", 7)), "NUL"},
        {write(""), "pusty"},
        {write("tajne\n", 0644), "chmod 600 " + path_ + "-4"},
        {write("tajne\n", 0620), "chmod 600"},
        {"/nonexistent/password", "/nonexistent/password: No such file"},
        // Neither blocks nor reads what is not a file: a FIFO, a folder, a
        // device, a pseudo-file that reports no size.
        {fifo, "to nie jest zwykły plik"},
        {"/tmp", "to nie jest zwykły plik"},
        {"/dev/zero", "to nie jest zwykły plik"},
        {"/proc/self/status", "pusty"},
    };
    for (const auto &c : cases) {
        // On failure the password may be left alone or cleared, depending on how far the reading
        // got, but it must not hold any part of the file.
        std::string password = "before", error;
        EXPECT_FALSE(read_password(c.path, "", &password, &error)) << c.path;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_TRUE(password.empty() || password == "before") << c.path;
    }
    std::remove(fifo.c_str());
}

TEST(CliInputFiles, SizeLimits)
{
    const std::string path = "/tmp/trnetcfg-cli-input-" + std::to_string(getpid());
    // One byte over the limit. The same file is refused with a limit of 4194304 and read with
    // 4194305, which shows that the limit itself is still an allowed size.
    std::ofstream(path, std::ios::binary) << std::string(APPLY_FILE_LIMIT + 1, ' ');
    std::string content, error;
    EXPECT_FALSE(read_input_file(path, InputFile{APPLY_FILE_LIMIT}, &content, &error));
    EXPECT_NE(error.find("większy niż 4194304 bajtów"), std::string::npos) << error;
    EXPECT_TRUE(read_input_file(path, InputFile{APPLY_FILE_LIMIT + 1}, &content, &error)) << error;
    EXPECT_EQ(content.size(), APPLY_FILE_LIMIT + 1);
    std::remove(path.c_str());

}

TEST(CliSettingsChange, TypedAddressesAreNothingButTheAddress)
{
    const struct {
        const char *text;
        bool good;
    } cases[] = {
        {"1.2.3.4", true},       {" 10.0.0.255\t", true}, {"0.0.0.0", true},
        {"255.255.255.255", true}, {"1.2.3.4/24", false},  {"1.2.3.4.5", false},
        {"1.2.3.4junk", false},  {"+1.2.3.4", false},      {"1.2.3.-4", false},
        {"1.2.3", false},        {"1.2.3.256", false},     {"1.2.3.0004", false},
        {"1..3.4", false},       {"1.2.3.4 5", false},     {"", false},
        {" ", false},            {"1.2.3.4:80", false},    {"1. 2.3.4", false},
    };
    for (const auto &c : cases) {
        // The refused texts that hold digits begin with 1, so a parser that stored parts before
        // reaching the error would replace the first 9.
        uint8_t address[4] = {9, 9, 9, 9};
        EXPECT_EQ(typed_address(c.text, address), c.good) << c.text;
        if (!c.good)
            EXPECT_EQ(address[0], 9) << c.text;
    }
}

// What an apply file may hold: shallow nesting, each key once in an entry,
// each device in one entry.
TEST(CliSettingsChange, ApplyTexts)
{
    // 300000 nested arrays: a parser that recursed into each one could run out of stack, so the
    // depth must be refused before the document is built.
    const std::string deep = "[{\"mac\": \"02-54-52-00-00-01\", \"input\": " +
                             std::string(300000, '[') + std::string(300000, ']') + "}]";
    // The second row holds more than eight brackets inside a string, which do not count as
    // nesting. Entries are numbered from 1 in messages. In the row with "mac" given twice, the
    // first value also repeats entry 1, and the repeated key is what gets reported. A key quoted
    // in a message has its control characters replaced, so ESC shows as "?".
    const struct {
        std::string text;
        const char *error;  // nullptr: read
    } cases[] = {
        {R"([{"mac": "02-54-52-00-00-01", "input": ["1:a", "2:b:3"]}])", nullptr},
        {R"([{"mac": "02-54-52-00-00-01", "name": "[[[[[[[[[[{{{{{"}])", nullptr},
        {deep, "zagnieżdżone głębiej niż 8"},
        {R"([{"mac": "02-54-52-00-00-01", "name": "a", "name": "b"}])",
         "wpis 1: klucz \"name\" podano dwa razy"},
        {R"([{"mac": "02-54-52-00-00-01"}, {"mac": "02-54-52-00-00-01", "mac": "02-54-52-00-00-02"}])",
         "wpis 2: klucz \"mac\" podano dwa razy"},
        {R"([{"mac": "02-54-52-00-00-01"}, {"mac": "02-54-52-00-00-01", "name": "b"}])",
         "wpis 2: adres MAC 02-54-52-00-00-01 podano już we wcześniejszym wpisie"},
        {R"([{"mac": "02-54-52-00-00-01", "n\u001b[2Jx": 1}])", "nieznany klucz \"n?[2Jx\""},
        {R"([{"mac": "02-54-52-00-00-01", "input": "1:x:300"}])", "musi być kodem"},
        {"[{\"mac\": ", "to nie jest dokument JSON"},
    };
    for (const auto &c : cases) {
        std::vector<ApplyEntry> entries;
        std::string error;
        // The text is cut to 80 characters in the message, as the nested row is over 600000
        // characters long.
        EXPECT_EQ(read_apply_text(c.text, &entries, &error), c.error == nullptr)
            << c.text.substr(0, 80);
        if (c.error != nullptr)
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(CliText, JsonEscapesFormatCharactersAndSeparators)
{
    EXPECT_EQ(json_text("{\"name\": \"a\u202Eb\u2028c\u2029d\u00ADe\U000E0041ąę\"}"),
              "{\"name\": \"a\\u202eb\\u2028c\\u2029d\\u00ade\\udb40\\udc41ąę\"}");
    EXPECT_EQ(json_text("[\"Północ\"]"), "[\"Północ\"]");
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
    // Copied before the attempt; the whole record is compared with it afterwards.
    const DeviceRecord before = record;

    SettingsChange change;
    change.name = "Nowa";
    change.new_password_file = "-";
    PasswordTexts passwords;
    passwords.set_new = true;
    passwords.new_password = "jeden";
    // The same letters with two of them swapped, so a comparison of lengths alone would not notice
    // the difference.
    passwords.repeat = "jedne";
    std::string message;
    EXPECT_FALSE(change_record(&record, change, passwords, &message));
    EXPECT_EQ(message, "Nowe hasło nie zostało poprawnie powtórzone !\nPodaj nowe hasło jeszcze raz.");
    // The new name is valid by itself, yet it must not be stored either: a change is applied whole
    // or not at all.
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);

    // The same record and change again, with only the repeat corrected, which shows that nothing
    // else stood in the way. The name, the new password and the flag for setting it now arrive
    // together.
    passwords.repeat = "jeden";
    EXPECT_TRUE(change_record(&record, change, passwords, &message)) << message;
    EXPECT_STREQ(record.name, "Nowa");
    EXPECT_STREQ(record.new_password, "jeden");
    EXPECT_EQ(record.set_new_password, 1);
}

}  // namespace

namespace {

DeviceRecord boot_record(int32_t model, int32_t fw_minor)
{
    // Zeroed first, so the settings block, name and addresses are zeros until a test fills them
    // in.
    DeviceRecord record{};
    record.generation = GENERATION_BOOT;
    record.port = 68;
    record.frame_version = 2;
    record.model = model;
    record.fw_minor = fw_minor;
    std::strcpy(record.model_name, "TR-615");
    return record;
}

// Every field the change does not name goes back as the device reported it,
// even a value the pages would settle; a named one goes through the page's rule.
TEST(CliSettingsRules, UnnamedFieldsGoBackAsReported)
{
    DeviceRecord odd = boot_record(MODEL_IO_MODULE, 0);
    odd.address_mode = 9;
    odd.ethernet_mode = 0xFA;
    odd.settings[SETTINGS_VERSION] = 2;
    odd.settings[SETTINGS_MODBUS_ADDRESS] = 0;  // no address the page takes
    odd.settings[SETTINGS_PORT1_TYPE] = 255;
    odd.settings[SETTINGS_PORT2_TYPE] = 1;
    // The modes take one byte for each input, so this is the mode of input 2.
    odd.settings[SETTINGS_INPUT_MODES + 1] = 12;
    // 0xC5 opens a two-byte UTF-8 character but "x" cannot continue it, and "z" stands after a
    // NUL. Decoding this slot as text and writing it back would lose both, so it survives only if
    // its bytes are left alone.
    const uint8_t bad_slot[8] = {0xC5, 'x', 0, 'z', 0, 0, 0, 0};
    std::memcpy(odd.settings + SETTINGS_INPUT_NAMES, bad_slot, sizeof bad_slot);
    DeviceRecord converter = boot_record(MODEL_CONVERTER, 1);
    converter.settings[SETTINGS_VERSION] = 2;
    converter.settings[SETTINGS_MODBUS_ADDRESS] = 1;
    converter.settings[SETTINGS_PORT1_TYPE] = 5;  // no item below firmware x.2
    converter.settings[SETTINGS_PORT2_TYPE] = 7;
    converter.settings[SETTINGS_RECEIVER_IP] = 10;  // a receiver with port 0
    const struct {
        const char *what;
        const DeviceRecord *device;
        SettingsChange change;
        // An empty list means that the whole block must stay the same. For "--input 1:Piec" the
        // offsets 15 to 22 are the eight bytes of the first name; the mode byte of input 1 is not
        // listed, because no mode was given.
        std::vector<int> settings_changed;  // offsets of the block that may change
    } cases[] = {
        {"--name", &odd, [] { SettingsChange c; c.name = "Nowa"; return c; }(), {}},
        {"--modbus 17", &odd, [] { SettingsChange c; c.modbus = "17"; return c; }(),
         {SETTINGS_MODBUS_ADDRESS}},
        {"--input 1:Piec", &odd,
         [] { SettingsChange c; c.inputs.push_back({1, std::string("Piec"), {}}); return c; }(),
         {15, 16, 17, 18, 19, 20, 21, 22}},
        {"--port2 3", &converter, [] { SettingsChange c; c.port2 = 3; return c; }(),
         {SETTINGS_PORT2_TYPE}},
        {"--ip", &converter, [] { SettingsChange c; c.ip = "10.0.0.7"; return c; }(), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DeviceRecord record = *c.device;
        std::string message;
        ASSERT_TRUE(change_record(&record, c.change, PasswordTexts{}, &message)) << message;
        EXPECT_EQ(record.address_mode, c.device->address_mode);
        EXPECT_EQ(record.ethernet_mode, c.device->ethernet_mode);
        // Bytes at the listed offsets are skipped, not checked for a new value. That a named value
        // really arrives is checked for two fields after this loop.
        for (int i = 0; i < SETTINGS_SIZE; ++i)
            if (std::find(c.settings_changed.begin(), c.settings_changed.end(), i) ==
                c.settings_changed.end())
                EXPECT_EQ(record.settings[i], c.device->settings[i]) << "byte " << i;
    }
    // Two changes in turn on one record: an odd value already stored does not prevent a valid one
    // from replacing it. The address 0 becomes 17, and the address mode 9, untouched by the first
    // change, becomes 1 once it is named.
    DeviceRecord record = odd;
    SettingsChange modbus;
    modbus.modbus = "17";
    std::string message;
    ASSERT_TRUE(change_record(&record, modbus, PasswordTexts{}, &message)) << message;
    EXPECT_EQ(record.settings[SETTINGS_MODBUS_ADDRESS], 17);
    SettingsChange mode;
    mode.address_mode = 1;
    ASSERT_TRUE(change_record(&record, mode, PasswordTexts{}, &message)) << message;
    EXPECT_EQ(record.address_mode, 1);
}

// A name the device cannot keep whole, or a current password no device can
// have, is refused rather than cut.
TEST(CliSettingsRules, NoSilentCuts)
{
    DeviceRecord boot = boot_record(842, 0);
    DeviceRecord option{};
    option.generation = GENERATION_OPTION;
    option.port = 546;
    DeviceRecord locked = option;
    locked.password_protected = 1;
    // Lengths are counted in the bytes the device stores, one for each Polish letter, not in
    // UTF-8: "Łódź Łódź Łódź ł" is 26 bytes of UTF-8 but 16 stored, and 256 times "ż" is reported
    // as 256, not 512. The name limit depends on the generation, 16 for the boot record and 255
    // for the option record. In the last row the stored length is 1 because the name is "x".
    const struct {
        const char *what;
        const DeviceRecord *device;
        std::string name;
        bool truncate;
        std::string current;
        const char *refusal;  // nullptr: changed
        size_t stored;        // the name's length when changed
    } cases[] = {
        {"16 bytes", &boot, std::string(16, 'a'), false, "", nullptr, 16},
        {"17 bytes", &boot, std::string(17, 'a'), false, "", "przechowuje najwyżej 16 bajtów nazwy, a ta ma 17", 0},
        {"17 cut", &boot, std::string(17, 'a'), true, "", nullptr, 16},
        {"255 bytes", &option, std::string(255, 'b'), false, "", nullptr, 255},
        {"256 bytes", &option, std::string(256, 'b'), false, "", "najwyżej 255 bajtów", 0},
        {"Polish letters count as one byte each", &boot, "Łódź Łódź Łódź ł", false, "", nullptr, 16},
        {"a current password of 256", &locked, "x", false, std::string(256, 'p'),
         "--password-file: urządzenie przechowuje najwyżej 255 bajtów hasła, a to ma 256", 0},
        {"a current password of 256 Polish letters", &locked, "x", false,
         [] { std::string text; for (int i = 0; i < 256; ++i) text += "ż"; return text; }(),
         "urządzenie przechowuje najwyżej 255 bajtów hasła, a to ma 256", 0},
        {"a current password of 255", &locked, "x", false, std::string(255, 'p'), nullptr, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DeviceRecord record = *c.device;
        SettingsChange change;
        change.name = c.name;
        // With this set, a name that is too long is cut instead of refused: 17 letters are stored
        // as 16.
        change.truncate_name = c.truncate;
        PasswordTexts passwords;
        passwords.current = c.current;
        std::string message;
        EXPECT_EQ(change_record(&record, change, passwords, &message), c.refusal == nullptr)
            << message;
        if (c.refusal != nullptr)
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        else
            EXPECT_EQ(std::strlen(record.name), c.stored);
    }
}

}  // namespace
