// The configuration pages' rules without a display: page sets and title,
// the address parser, names, link modes, passwords and addresses stored
// into a working copy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rules/field_rules.h"

namespace {

// Checks the rules behind the configuration pages by working on DeviceRecord copies. The helpers
// make zeroed records of either generation. The tests then follow the way of a page: values are
// read out of a record with name_field_text or network_values, changed, and put back by an apply
// function that either stores them or returns the refused field with its message. For passwords,
// clear_passwords has to run on the copy before apply_password_values. What is compared is often
// the bytes left in the record, not only its texts.
wxString utf8(const char *text)
{
    return wxString::FromUTF8(text);
}

DeviceRecord zeroed_record()
{
    DeviceRecord record;
    std::memset(&record, 0, sizeof record);
    return record;
}

// A first-generation record. Frame version and model are parameters because together they decide
// which pages are shown.
DeviceRecord boot_record(int frame_version, int model)
{
    DeviceRecord record = zeroed_record();
    record.port = 68;
    record.generation = GENERATION_BOOT;
    record.frame_version = frame_version;
    record.model = model;
    return record;
}

// A second-generation record. Its model and frame version stay 0, so nothing that depends on model
// 615 or 616 applies to it.
DeviceRecord option_record()
{
    DeviceRecord record = zeroed_record();
    record.port = 546;
    record.generation = GENERATION_OPTION;
    return record;
}

// Takes the array by reference to keep its size, so a text that fills the array without a
// terminator is read up to its end and no further.
std::string text_of(const char (&text)[RECORD_TEXT_SIZE])
{
    return std::string(text, strnlen(text, sizeof text));
}

// Used on the bytes behind a text, where a comparison of strings would stop at the terminator and
// miss what is left over.
bool all_zero(const void *bytes, size_t size)
{
    const auto *p = static_cast<const unsigned char *>(bytes);
    for (size_t i = 0; i < size; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

using P = ConfigPage;

TEST(ConfigPages, ByGenerationFrameVersionAndModel)
{
    // Frame version 1 has no name page, version 3 has no password page, and version 2 has both.
    // The model then adds its pages at the end, whatever the frame version: two for 615, one for
    // 616.
    const struct {
        const char *what;
        DeviceRecord record;
        std::vector<ConfigPage> pages;
    } cases[] = {
        {"second generation", option_record(), {P::password, P::name, P::network}},
        {"frame version 1", boot_record(1, 720), {P::password, P::network}},
        {"frame version 2", boot_record(2, 720), {P::password, P::name, P::network}},
        {"frame version 3", boot_record(3, 720), {P::name, P::network}},
        {"version 3, model 615", boot_record(3, 615),
         {P::name, P::network, P::io_ports, P::io_inputs}},
        {"version 2, model 616", boot_record(2, 616),
         {P::password, P::name, P::network, P::converter_ports}},
        {"version 1, model 615", boot_record(1, 615),
         {P::password, P::network, P::io_ports, P::io_inputs}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(config_pages(c.record), c.pages) << c.what;

    // Matched by position with the pages below. Two different pages share the title "Porty", so a
    // title cannot be used to tell which page it is.
    const char *const titles[] = {"Hasło", "Nazwa", "Sieć", "Porty", "Porty", "Wejścia"};
    const ConfigPage pages[] = {P::password,        P::name,           P::network,
                                P::io_ports,        P::converter_ports, P::io_inputs};
    for (size_t i = 0; i < std::size(pages); ++i)
        EXPECT_STREQ(page_title(pages[i]), titles[i]);
}

TEST(ConfigPages, TitleFromModelAndSerialTexts)
{
    DeviceRecord record = boot_record(2, 615);
    std::strcpy(record.model_name, "TR-615");
    std::strcpy(record.serial_text, "1234");
    EXPECT_EQ(dialog_title(record), "TR-615 #1234 - konfiguracja");

    // The model number of this record is 0, yet the title shows TR-720: it is made from the two
    // texts, not from the numeric model.
    DeviceRecord option = option_record();
    std::strcpy(option.model_name, "TR-720 Północ");
    std::strcpy(option.serial_text, "SN-77");
    EXPECT_EQ(dialog_title(option), utf8("TR-720 Północ #SN-77 - konfiguracja"));
}

TEST(ConfigPages, NewerSettingsBlockOfModels615And616NeedsANewerProgram)
{
    // Version 2 is accepted and 3 refused, for these two models only. The 255 also shows that the
    // byte is taken as unsigned; read as -1 it would pass.
    const struct {
        DeviceRecord record;
        uint8_t settings_version;
        bool refused;
    } cases[] = {
        {boot_record(2, 616), 3, true},  {boot_record(2, 616), 2, false},
        {boot_record(3, 615), 255, true}, {boot_record(3, 615), 1, false},
        {boot_record(2, 720), 3, false}, {option_record(), 3, false},
    };
    // Taken by value, since the table is const and the version still has to be written into the
    // record's settings.
    for (auto c : cases) {
        c.record.settings[SETTINGS_VERSION] = c.settings_version;
        EXPECT_EQ(needs_newer_program(c.record), c.refused)
            << c.record.model << " version " << int(c.settings_version);
    }
}

TEST(ParseIpText, ScansFourNumbersUpTo255)
{
    // Blanks are skipped before a number but not before a dot, so "10. 0. 0. 1" parses and "1
    // .2.3.4" does not. A plus sign and leading zeros are accepted, and "010" is decimal 10, not
    // octal.
    const struct {
        const char *text;
        bool parsed;
        uint8_t address[4];
    } cases[] = {
        {"192.168.1.5", true, {192, 168, 1, 5}},
        {"1.2.3.4.5", true, {1, 2, 3, 4}},  // anything after the fourth number is ignored
        {"10. 0. 0. 1", true, {10, 0, 0, 1}},
        {" \t10.0.0.1", true, {10, 0, 0, 1}},
        {"0.0.0.0", true, {0, 0, 0, 0}},
        {"255.255.255.255", true, {255, 255, 255, 255}},
        {"010.001.0.00255", true, {10, 1, 0, 255}},
        {"1.2.3.4x", true, {1, 2, 3, 4}},
        {"1.2.3.4 junk", true, {1, 2, 3, 4}},
        {"+1.2.3.4", true, {1, 2, 3, 4}},
        {"256.1.1.1", false, {}},
        {"1.2.3.256", false, {}},
        {"1.2.3.99999999999999999999", false, {}},
        {"1.2.3", false, {}},
        {"1.2.3.", false, {}},
        {"1 .2.3.4", false, {}},  // a blank before a dot
        {"1.2 .3.4", false, {}},
        {"", false, {}},
        {"   ", false, {}},
        {"a.b.c.d", false, {}},
        {"1..2.3", false, {}},
        {"-1.2.3.4", false, {}},
        {"1,2,3,4", false, {}},
        {"１.2.3.4", false, {}},  // a full-width digit is no digit
    };
    for (const auto &c : cases) {
        uint8_t address[4] = {9, 9, 9, 9};
        EXPECT_EQ(parse_ip_text(utf8(c.text), address), c.parsed) << '"' << c.text << '"';
        const uint8_t unchanged[4] = {9, 9, 9, 9};
        EXPECT_EQ(std::memcmp(address, c.parsed ? c.address : unchanged, 4), 0)
            << '"' << c.text << '"';
    }
}

TEST(DeviceName, PrintableAsciiKeptOthersUnderscoredAt255)
{
    // Each character outside the kept range becomes one underscore, however many bytes it has in
    // UTF-8: "Łódź 1" gives "__d_ 1". The limit of 255 is counted in characters as well, so 256
    // letters "Ł" leave 255 underscores.
    const struct {
        wxString typed;
        std::string stored;
    } cases[] = {
        {"", ""},
        {utf8("Łódź 1"), "__d_ 1"},
        {utf8("x\x7fy"), "x\x7fy"},  // DEL is kept
        {"a\tb", "a_b"},
        {"a\nb\x1f", "a_b_"},
        {utf8("zażółć"), "za____"},
        {utf8("~ !"), "~ !"},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},  // 20 characters, all kept
        {wxString('n', 300), std::string(255, 'n')},
        {wxString(wxUniChar(0x141), 256), std::string(255, '_')},
    };
    for (const auto &c : cases)
        EXPECT_EQ(device_name_bytes(c.typed), c.stored) << c.typed.utf8_str();
}

TEST(DeviceName, KeptWhenTheFieldShowsWhatItWasLoadedWith)
{
    DeviceRecord record = option_record();
    std::strcpy(record.name, "Magazyn Północ");
    const wxString loaded = name_field_text(record);
    EXPECT_EQ(loaded, utf8("Magazyn Północ"));

    DeviceRecord copy = record;
    // The field still equals the text it was loaded with, so the stored bytes stay. Converting
    // them anyway would turn the Polish letters into underscores although nobody edited the name.
    apply_name_value(true, loaded, loaded, &copy);
    EXPECT_EQ(text_of(copy.name), "Magazyn Północ");

    copy = record;
    // One changed character is enough for the whole name to be converted, which is why "ł" and "ó"
    // are lost here although only " 2" was added.
    apply_name_value(true, utf8("Magazyn Północ 2"), loaded, &copy);
    EXPECT_EQ(text_of(copy.name), "Magazyn P__noc 2");

    // A name that is not UTF-8 shows as empty and survives an empty field.
    DeviceRecord raw = option_record();
    // These bytes are no valid UTF-8, so the field shows empty. An empty field then equals what
    // was loaded, and the name the user could not see is kept.
    std::strcpy(raw.name, "Rozdzielnia \xb3\xf3\xbf");
    EXPECT_EQ(name_field_text(raw), "");
    copy = raw;
    apply_name_value(true, "", name_field_text(raw), &copy);
    EXPECT_EQ(text_of(copy.name), "Rozdzielnia \xb3\xf3\xbf");
    // Against the same empty starting text, anything typed counts as an edit and replaces the
    // unreadable name.
    apply_name_value(true, "Nowa", name_field_text(raw), &copy);
    EXPECT_EQ(text_of(copy.name), "Nowa");

    // Without the page the name is cleared, every byte.
    copy = record;
    // Puts bytes behind the terminator, so the check below fails if only the first byte of the
    // name is cleared.
    std::memset(copy.name + 20, 'x', 100);
    apply_name_value(false, "", "", &copy);
    EXPECT_TRUE(all_zero(copy.name, sizeof copy.name));

    // A shorter edited name leaves no bytes of the longer one behind.
    copy = record;
    // "AB" takes two bytes, and everything from the third on has to be 0, or the end of "Magazyn
    // Północ" would stay in the record.
    apply_name_value(true, "AB", loaded, &copy);
    EXPECT_TRUE(all_zero(copy.name + 2, sizeof copy.name - 2));
}

TEST(EthernetMode, BitsToIndexAndBackForBothGenerations)
{
    // Index of bits 0 to 15 for the first generation: only bits 0 to 2 count.
    const int boot_index[16] = {0, 1, 0, 3, 0, 2, 0, 4, 0, 1, 0, 3, 0, 2, 0, 4};
    // Bit 0 decides first: when it is clear the index is 0, whatever bits 1 and 2 hold. Bits 1, 5,
    // 3 and 7 give indexes 1 to 4, and 9 counts as 1 because bit 3 is ignored.
    for (int32_t bits = 0; bits < 16; ++bits) {
        EXPECT_EQ(ethernet_mode_index(GENERATION_BOOT, bits), boot_index[bits]) << bits;
        // The second generation has a single mode to choose, so its index is 0 for all of these
        // bits.
        EXPECT_EQ(ethernet_mode_index(GENERATION_OPTION, bits), 0) << bits;
    }
    // Position is the index, value the bits stored for it. The values do not rise with the index:
    // index 2 is stored as 5 and index 3 as 3.
    const int32_t stored[] = {0, 1, 5, 3, 7};
    for (int index = 0; index < 5; ++index) {
        // An assertion that ends the test, because the optional is read in the next line.
        ASSERT_TRUE(ethernet_mode_bits(index).has_value());
        EXPECT_EQ(*ethernet_mode_bits(index), stored[index]);
        EXPECT_EQ(ethernet_mode_index(GENERATION_BOOT, stored[index]), index);
    }
    // An index just outside either end gives no bits at all, not the nearest mode; -1 is also what
    // a field without a selection passes.
    EXPECT_FALSE(ethernet_mode_bits(-1).has_value());
    EXPECT_FALSE(ethernet_mode_bits(5).has_value());

    EXPECT_EQ(ethernet_mode_items(GENERATION_OPTION).size(), 1u);
    // The size has to hold before the third item is read, so this check stops the test when it
    // fails.
    ASSERT_EQ(ethernet_mode_items(GENERATION_BOOT).size(), 5u);
    EXPECT_STREQ(ethernet_mode_items(GENERATION_BOOT)[2], "10 Mbit/s full-duplex");
}

TEST(EthernetMode, NoSelectionLeavesTheBits)
{
    DeviceRecord copy = boot_record(2, 615);
    // 9 is bit 0 and bit 3, a value the list of modes cannot express: it shows as index 1, but
    // storing index 1 writes a plain 1.
    copy.ethernet_mode = 9;
    NetworkValues values = network_values(copy);
    values.ethernet_mode_index = -1;
    // A result without a value means that everything was stored, hence the ASSERT_FALSE for
    // success.
    ASSERT_FALSE(apply_network_values(values, &copy));
    EXPECT_EQ(copy.ethernet_mode, 9);
    values.ethernet_mode_index = 1;
    ASSERT_FALSE(apply_network_values(values, &copy));
    EXPECT_EQ(copy.ethernet_mode, 1);  // bit 3 dropped
}

// The working copy after the store's start and the password share.
struct PasswordCase {
    const char *what;
    bool protected_device;
    PasswordValues values;
    // Empty when the values are expected to be stored. Otherwise it names the refused field, and
    // the expected passwords below are not compared.
    std::optional<PasswordField> refused;
    const char *message;
    // The expected bytes in windows-1250, not in UTF-8: "zażółć" is six bytes here, with "ż" as
    // BF.
    std::string current, fresh;
    // Expected to be 1 whenever the check box is set, even with an empty new password; that is how
    // removing the protection differs from leaving the password alone.
    int set_new;
};

TEST(Passwords, StoreRulesInOrder)
{
    // Makes the page's values from UTF-8 literals, in the order of the page: current password,
    // check box, new password, repetition.
    auto values = [](const char *current, bool set, const char *fresh, const char *repeat) {
        PasswordValues v;
        v.current_password = utf8(current);
        v.set_new_password = set;
        v.new_password = utf8(fresh);
        v.repeat_password = utf8(repeat);
        return v;
    };
    // The repetition is checked before the length, so two different texts of nine characters are
    // reported as not repeated. With the box cleared, the new fields are ignored and a protected
    // device gets its current password as the new one.
    const PasswordCase cases[] = {
        {"unprotected, nothing set", false, values("", false, "", ""), {}, nullptr, "", "", 0},
        {"unprotected, text in the cleared new fields ignored", false,
         values("", false, "abc", "xyz"), {}, nullptr, "", "", 0},
        {"protected, empty current, correct new", true, values("", true, "abc", "abc"),
         PasswordField::current_password, TEXT_CURRENT_PASSWORD_REQUIRED, "", "", 0},
        {"protected, cleared check box copies the current one", true,
         values("tajne", false, "", ""), {}, nullptr, "tajne", "tajne", 0},
        {"protected, new password", true, values("tajne", true, "nowe", "nowe"), {}, nullptr,
         "tajne", "nowe", 1},
        {"empty new password removes the protection", true, values("tajne", true, "", ""), {},
         nullptr, "tajne", "", 1},
        {"8 characters", false, values("", true, "12345678", "12345678"), {}, nullptr, "",
         "12345678", 1},
        {"9 characters", false, values("", true, "123456789", "123456789"),
         PasswordField::new_password, TEXT_NEW_PASSWORD_TOO_LONG, "", "", 0},
        {"mismatch reported before length", false, values("", true, "123456789", "12345678X"),
         PasswordField::new_password, TEXT_NEW_PASSWORD_NOT_REPEATED, "", "", 0},
        {"case counts", false, values("", true, "Abc", "abc"), PasswordField::new_password,
         TEXT_NEW_PASSWORD_NOT_REPEATED, "", "", 0},
        {"8 Polish letters are 8 bytes of windows-1250", true,
         values("zażółć", true, "żżżżżżżż", "żżżżżżżż"), {}, nullptr, "za\xbf\xf3\xb3\xe6",
         std::string(8, '\xbf'), 1},
    };
    for (const PasswordCase &c : cases) {
        DeviceRecord copy = option_record();
        copy.password_protected = c.protected_device;
        // Old values that no case expects, so the checks at the end also show that none of them
        // survives clearing and storing.
        copy.set_new_password = 7;
        std::strcpy(copy.current_password, "old current");
        std::strcpy(copy.new_password, "old new");
        clear_passwords(&copy);
        const StoreResult<PasswordField> result = apply_password_values(c.values, &copy);
        // Must stop the test when it fails, as the refused field of the case is read below
        // whenever there is a result.
        ASSERT_EQ(result.has_value(), c.refused.has_value()) << c.what;
        if (result) {
            EXPECT_EQ(result->field, *c.refused) << c.what;
            EXPECT_STREQ(result->message, c.message) << c.what;
            continue;
        }
        EXPECT_EQ(text_of(copy.current_password), c.current) << c.what;
        EXPECT_EQ(text_of(copy.new_password), c.fresh) << c.what;
        // From the end of the password to the end of its array every byte must be 0. For "tajne"
        // that begins at byte 5, where the tail of "old current" would otherwise show.
        EXPECT_TRUE(all_zero(copy.current_password + c.current.size(),
                             sizeof copy.current_password - c.current.size()))
            << c.what;
        EXPECT_TRUE(all_zero(copy.new_password + c.fresh.size(),
                             sizeof copy.new_password - c.fresh.size()))
            << c.what;
        EXPECT_EQ(copy.set_new_password, c.set_new) << c.what;
    }
}

// A character the code page has no byte for would be sent as "?", another
// password: refused, named, in the field it was typed in, in the order of
// the page's checks.
TEST(Passwords, ACharacterWithoutAByteIsRefusedAndNamed)
{
    // The current password is checked before the new one. For the new one the order is repetition,
    // length, then characters: "пароль123" is nine characters long and is refused for its length,
    // not for its letters.
    const struct {
        const char *what;
        bool protected_device;
        const char *current, *fresh, *repeat;
        std::optional<PasswordField> refused;
        const char *message;
        // The first character without a byte, in Polish quotes, with its code point. It stays
        // empty when the refusal has another reason.
        const char *subject;
    } cases[] = {
        {"current", true, "пароль12", "", "", PasswordField::current_password,
         TEXT_PASSWORD_CHARACTER, "„п” (U+043F)"},
        {"current before new", true, "tajneа", "漢", "漢", PasswordField::current_password,
         TEXT_PASSWORD_CHARACTER, "„а” (U+0430)"},
        {"new", true, "tajne", "a漢b", "a漢b", PasswordField::new_password,
         TEXT_PASSWORD_CHARACTER, "„漢” (U+6F22)"},
        {"new, not repeated first", false, "", "a漢b", "a漢c", PasswordField::new_password,
         TEXT_NEW_PASSWORD_NOT_REPEATED, ""},
        {"new, too long first", false, "", "пароль123", "пароль123", PasswordField::new_password,
         TEXT_NEW_PASSWORD_TOO_LONG, ""},
        {"current of an unprotected device is not read", false, "пароль", "", "", {}, nullptr,
         ""},
    };
    for (const auto &c : cases) {
        DeviceRecord copy = option_record();
        copy.password_protected = c.protected_device;
        clear_passwords(&copy);
        PasswordValues values;
        values.current_password = utf8(c.current);
        // Set in every case, so the new password is always examined, even where it is empty.
        values.set_new_password = true;
        values.new_password = utf8(c.fresh);
        values.repeat_password = utf8(c.repeat);
        const StoreResult<PasswordField> result = apply_password_values(values, &copy);
        ASSERT_EQ(result.has_value(), c.refused.has_value()) << c.what;
        if (!result)
            continue;
        EXPECT_EQ(result->field, *c.refused) << c.what;
        EXPECT_STREQ(result->message, c.message) << c.what;
        // Compared as UTF-8 bytes, since the subject holds characters outside the code page and an
        // ordinary literal is already in that form.
        EXPECT_EQ(result->subject.utf8_string(), c.subject) << c.what;
    }
    // The message is a pattern, and the subject goes in where the character is named.
    EXPECT_EQ(translated(TEXT_PASSWORD_CHARACTER, utf8("„п” (U+043F)")).utf8_string(),
              "Znak „п” (U+043F) nie może wystąpić w haśle !\nPodaj hasło bez tego znaku.");
}

TEST(Passwords, CurrentPasswordOf255CharactersIsCopiedOf256IsNot)
{
    // The last length that fits beside the terminator, and the first that does not. Too long a
    // current password is not refused: both arrays are then left empty, not filled with a
    // shortened password.
    for (const size_t length : {size_t(255), size_t(256)}) {
        DeviceRecord copy = option_record();
        copy.password_protected = 1;
        clear_passwords(&copy);
        PasswordValues values;
        // A letter of two bytes in UTF-8 but one in windows-1250, which shows that the limit is
        // about the converted bytes: 255 of them still fit.
        values.current_password = wxString(wxUniChar(0x17C), length);  // "ż"
        ASSERT_FALSE(apply_password_values(values, &copy));
        const std::string expected = length == 255 ? std::string(255, '\xbf') : "";
        EXPECT_EQ(text_of(copy.current_password), expected) << length;
        // The check box is not set here, so the new password follows the current one, in both
        // lengths.
        EXPECT_EQ(text_of(copy.new_password), expected) << length;
        // The last byte is the terminator and has to stay 0 even when the other 255 are in use.
        EXPECT_EQ(copy.current_password[255], 0);
    }
}

DeviceRecord network_record()
{
    DeviceRecord record = boot_record(2, 615);
    const uint8_t ip[4] = {192, 168, 1, 5}, mask[4] = {255, 255, 255, 0}, gw[4] = {192, 168, 1, 1};
    std::memcpy(record.ip_address, ip, 4);
    std::memcpy(record.subnet_mask, mask, 4);
    std::memcpy(record.gateway, gw, 4);
    return record;
}

TEST(Network, ValuesShownForARecord)
{
    DeviceRecord record = network_record();
    record.address_mode = 2;
    // Binary 110: bit 0 is clear, so index 0 is shown although two other bits are set.
    record.ethernet_mode = 6;
    NetworkValues values = network_values(record);
    EXPECT_EQ(values.ethernet_mode_index, 0);
    EXPECT_EQ(values.address_mode_index, 2);
    EXPECT_EQ(values.ip_address, "192.168.1.5");
    EXPECT_EQ(values.subnet_mask, "255.255.255.0");
    EXPECT_EQ(values.gateway, "192.168.1.1");
    EXPECT_FALSE(values.restrict_ip);
    EXPECT_EQ(values.restrict_address, "");

    const uint8_t peer[4] = {10, 0, 0, 200};
    // Any other address sets the box and appears in the field, with no separate flag in the
    // record.
    std::memcpy(record.restrict_ip, peer, 4);
    record.address_mode = 7;  // outside 0 to 2: shown as static, stored as 0
    values = network_values(record);
    EXPECT_TRUE(values.restrict_ip);
    EXPECT_EQ(values.restrict_address, "10.0.0.200");
    EXPECT_EQ(values.address_mode_index, 0);
    ASSERT_FALSE(apply_network_values(values, &record));
    EXPECT_EQ(record.address_mode, 0);
}

TEST(Network, FirstRefusedFieldInPageOrder)
{
    const struct {
        const char *what;
        int address_mode_index;
        const char *ip, *mask, *gateway;
        bool restrict_ip;
        // Read only when the box is set; the first case has "junk" here and is stored without
        // complaint.
        const char *restrict_address;
        std::optional<NetworkField> refused;
        const char *message;
    } cases[] = {
        {"all good", 0, "10.0.0.2", "255.0.255.0", "1.1.1.1", false, "junk", {}, nullptr},
        {"ip and mask bad: ip only", 0, "1.2.3.256", "x", "1.1.1.1", false, "",
         NetworkField::ip_address, TEXT_BAD_IP_ADDRESS},
        {"mask", 0, "1.2.3.4", "255.255.255", "1.1.1.1", false, "", NetworkField::subnet_mask,
         TEXT_BAD_SUBNET_MASK},
        {"gateway", 0, "1.2.3.4", "0.0.0.0", "", false, "", NetworkField::gateway,
         TEXT_BAD_GATEWAY},
        {"restriction empty", 0, "1.2.3.4", "0.0.0.0", "0.0.0.0", true, "",
         NetworkField::restrict_ip, TEXT_BAD_RESTRICT_IP},
        {"DHCP: the disabled ip still parsed", 2, "1.2.3.256", "", "x", false, "",
         NetworkField::ip_address, TEXT_BAD_IP_ADDRESS},
        {"BOOTP: the disabled gateway still parsed", 1, "1.2.3.4", "0.0.0.0", "x", false, "",
         NetworkField::gateway, TEXT_BAD_GATEWAY},
        {"BOOTP: restriction still checked", 1, "1.2.3.4", "0.0.0.0", "0.0.0.0", true, "1.2.3",
         NetworkField::restrict_ip, TEXT_BAD_RESTRICT_IP},
    };
    for (const auto &c : cases) {
        DeviceRecord copy = network_record();
        // Filled in by hand, not from the record, so that a case can hold texts no record could
        // produce.
        NetworkValues values;
        values.address_mode_index = c.address_mode_index;
        values.ip_address = c.ip;
        values.subnet_mask = c.mask;
        values.gateway = c.gateway;
        values.restrict_ip = c.restrict_ip;
        values.restrict_address = c.restrict_address;
        const StoreResult<NetworkField> result = apply_network_values(values, &copy);
        ASSERT_EQ(result.has_value(), c.refused.has_value()) << c.what;
        if (result) {
            EXPECT_EQ(result->field, *c.refused) << c.what;
            // Compares the characters, not the pointers, so it does not matter where the message
            // is kept.
            EXPECT_STREQ(result->message, c.message) << c.what;
        }
    }
}

TEST(Network, StoredAddresses)
{
    // DHCP: the disabled fields' addresses are stored all the same.
    DeviceRecord copy = network_record();
    // Starting from the record's own values keeps every field valid, so each step below changes
    // just the ones it is about.
    NetworkValues values = network_values(copy);
    values.address_mode_index = 2;
    values.ip_address = "10.9.8.7";
    values.subnet_mask = "255.255.0.0";
    values.gateway = "10.9.0.1";
    ASSERT_FALSE(apply_network_values(values, &copy));
    EXPECT_EQ(copy.address_mode, 2);
    // Numbers that differ from those of network_record() in all three places, so an address left
    // unstored would fail the comparison.
    const uint8_t ip[4] = {10, 9, 8, 7}, mask[4] = {255, 255, 0, 0}, gw[4] = {10, 9, 0, 1};
    EXPECT_EQ(std::memcmp(copy.ip_address, ip, 4), 0);
    EXPECT_EQ(std::memcmp(copy.subnet_mask, mask, 4), 0);
    EXPECT_EQ(std::memcmp(copy.gateway, gw, 4), 0);

    // A restriction to 0.0.0.0 is accepted, and is no restriction on the next load.
    values = network_values(copy);
    values.restrict_ip = true;
    values.restrict_address = "0.0.0.0";
    ASSERT_FALSE(apply_network_values(values, &copy));
    EXPECT_TRUE(all_zero(copy.restrict_ip, 4));
    EXPECT_FALSE(network_values(copy).restrict_ip);

    // A cleared check box stores no restriction whatever the field holds.
    const uint8_t peer[4] = {10, 1, 2, 3};
    // Puts a real restriction in the record first; without it the bytes would already be 0 and the
    // check below would prove nothing.
    std::memcpy(copy.restrict_ip, peer, 4);
    values = network_values(copy);
    values.restrict_ip = false;
    // A valid address, the same one the record holds, so only the cleared box can be the reason
    // that zeros are stored.
    values.restrict_address = "10.1.2.3";
    ASSERT_FALSE(apply_network_values(values, &copy));
    EXPECT_TRUE(all_zero(copy.restrict_ip, 4));
}

}  // namespace
