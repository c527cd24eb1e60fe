// trnetcfg-cli set against simulated devices: the settings of a 615, a 616
// and a second-generation device changed and read back through a search;
// every check of the dialog's pages reached from the command line with the
// dialog's message; options a device's pages do not have refused. A refused
// change sends nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/firmware_files.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

const std::vector<std::string> FAST_SEARCH = {"--rounds", "3", "--listen", "200"};

std::vector<std::string> set_args(const SimMac &mac, std::vector<std::string> options)
{
    std::vector<std::string> arguments = {"set", sim_mac_text(mac.data())};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), FAST_SEARCH.begin(), FAST_SEARCH.end());
    return arguments;
}

std::string changed(const SimMac &mac)
{
    return sim_mac_text(mac.data()) + ": Ustawienia zostały zmienione\n";
}

std::vector<uint8_t> bytes_of_hex(const std::string &hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

class CliSet : public ::testing::Test {
protected:
    // The device as a search through the command line reports it now.
    json searched(const SimMac &mac)
    {
        const CliResult result = run_cli({"search", "--json", "--rounds", "2", "--listen", "200"});
        EXPECT_EQ(result.status, 0) << result.err;
        for (const json &device : json::parse(result.out))
            if (device.at("mac") == sim_mac_text(mac.data()))
                return device;
        ADD_FAILURE() << "not found: " << sim_mac_text(mac.data());
        return json::object();
    }

    std::vector<uint8_t> settings_of(const SimMac &mac)
    {
        return bytes_of_hex(searched(mac).value("settings_hex", ""));
    }

    Simulator sim;
    ScratchDir dir;
};

TEST_F(CliSet, IoModulePortsModbusAndInputs)
{
    SimDevice device = boot_device(2, 615, 1, sim_mac(1));
    device.settings[0] = 2;  // block version 2: input names
    device.settings[2] = 5;
    device.settings[7 + 7] = 4;  // input 8 keeps its mode
    std::memcpy(device.settings.data() + 15 + 8 * 7, "Osmy", 4);
    sim.devices = {device};
    ASSERT_TRUE(sim.start());

    const CliResult result = run_cli(set_args(
        device.mac, {"--modbus", "17", "--port1", "11", "--port2", "3", "--input", "3:Piec:5",
                     "--input", "1:Sześć:zł:9", "--input-mode", "4:6"}));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, changed(device.mac));

    const std::vector<uint8_t> settings = settings_of(device.mac);
    ASSERT_EQ(settings.size(), 79u);
    EXPECT_EQ(settings[2], 17);
    EXPECT_EQ(settings[3], 11);
    EXPECT_EQ(settings[5], 3);
    EXPECT_EQ(std::vector<uint8_t>(settings.begin() + 7, settings.begin() + 15),
              (std::vector<uint8_t>{9, 0, 5, 6, 0, 0, 0, 4}));
    // A name is its first 8 bytes of UTF-8, the colon in it included.
    EXPECT_EQ(std::string(settings.begin() + 15, settings.begin() + 23), "Sze\xc5\x9b\xc4\x87:");
    EXPECT_EQ(std::string(settings.begin() + 31, settings.begin() + 39), std::string("Piec\0\0\0\0", 8));
    EXPECT_EQ(std::string(settings.begin() + 71, settings.begin() + 79), std::string("Osmy\0\0\0\0", 8));
}

TEST_F(CliSet, ConverterReceiverSetAndCleared)
{
    SimDevice device = boot_device(2, 616, 2, sim_mac(2));
    device.settings[0] = 2;
    device.settings[2] = 1;
    device.firmware = "1.2.0";
    sim.devices = {device};
    ASSERT_TRUE(sim.start());

    CliResult result = run_cli(set_args(device.mac, {"--receiver", "10.1.2.3:5000", "--port1", "5"}));
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<uint8_t> settings = settings_of(device.mac);
    ASSERT_EQ(settings.size(), 79u);
    EXPECT_EQ(settings[3], 5);
    EXPECT_EQ(std::vector<uint8_t>(settings.begin() + 7, settings.begin() + 13),
              (std::vector<uint8_t>{10, 1, 2, 3, 0x13, 0x88}));

    // Without a receiver the address is cleared and the port stays.
    result = run_cli(set_args(device.mac, {"--receiver", "none"}));
    ASSERT_EQ(result.status, 0) << result.err;
    settings = settings_of(device.mac);
    ASSERT_EQ(settings.size(), 79u);
    EXPECT_EQ(std::vector<uint8_t>(settings.begin() + 7, settings.begin() + 13),
              (std::vector<uint8_t>{0, 0, 0, 0, 0x13, 0x88}));
}

// Name and static addressing, then a password set from a file and removed
// with the current one from standard input; no password is ever printed.
TEST_F(CliSet, SecondGenerationNameAddressAndPassword)
{
    SimDevice device = option_device(sim_mac(3));
    device.address_mode = 2;
    sim.devices = {device};
    ASSERT_TRUE(sim.start());
    write_password_file(dir.path("new"), "Sezam\r\nx");

    CliResult result = run_cli(set_args(
        device.mac, {"--name", "Rozdzielnia 2", "--address-mode", "static", "--ip", "10.0.0.50",
                     "--mask", "255.255.255.0", "--gateway", "10.0.0.1", "--restrict",
                     "10.0.0.9", "--new-password-file", dir.path("new")}));
    ASSERT_EQ(result.status, 0) << result.err;
    json now = searched(device.mac);
    EXPECT_EQ(now.at("name"), "Rozdzielnia 2");
    EXPECT_EQ(now.at("address_mode"), "static");
    EXPECT_EQ(now.at("ip"), "10.0.0.50");
    EXPECT_EQ(now.at("mask"), "255.255.255.0");
    EXPECT_EQ(now.at("gateway"), "10.0.0.1");
    EXPECT_EQ(now.at("restrict_ip"), "10.0.0.9");
    EXPECT_EQ(now.at("password_protected"), true);

    result = run_cli(set_args(device.mac, {"--remove-password", "--password-file", "-",
                                           "--restrict", "none"}),
                     "Sezam\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ((result.out + result.err).find("Sezam"), std::string::npos);
    now = searched(device.mac);
    EXPECT_EQ(now.at("password_protected"), false);
    EXPECT_EQ(now.at("restrict_ip"), "0.0.0.0");
    EXPECT_EQ(now.at("name"), "Rozdzielnia 2");  // what was not given stays
    EXPECT_EQ(now.at("ip"), "10.0.0.50");
}

// Every check of the pages, and every option a device's pages do not have:
// the dialog's message (or the refusal), status 2, and nothing sent.
TEST_F(CliSet, RefusedChangesSendNothing)
{
    SimDevice io = boot_device(2, 615, 1, sim_mac(1));
    io.settings[0] = 1;  // no input names
    io.settings[2] = 1;
    SimDevice converter = boot_device(2, 616, 2, sim_mac(2));
    converter.settings[0] = 2;
    converter.settings[2] = 1;
    converter.firmware = "1.1.0";  // no "P710 (transmiter)" port mode, code 5
    SimDevice locked = option_device(sim_mac(3));
    locked.password = "zamek";
    SimDevice old = boot_device(1, 842, 4, sim_mac(4));
    SimDevice v3 = boot_device(3, 615, 5, sim_mac(5));
    v3.settings[0] = 3;
    SimDevice v3_fit = boot_device(3, 615, 6, sim_mac(6));
    v3_fit.settings[0] = 2;
    v3_fit.settings[2] = 1;
    sim.devices = {io, converter, locked, old, v3, v3_fit};
    ASSERT_TRUE(sim.start());
    write_password_file(dir.path("long"), "123456789");
    write_password_file(dir.path("zamek"), "zamek");
    write_password_file(dir.path("300"), std::string(300, 'p'));
    const std::string with_password[] = {"--password-file", dir.path("zamek")};

    struct Case {
        const SimDevice *device;
        std::vector<std::string> options;
        std::string message;  // what standard error starts with after the MAC
    } cases[] = {
        {&locked, {"--ip", "1.2.3.256"}, "Zmiana ustawień zabezpieczona jest hasłem dostępu !\nPodaj wymagane hasło."},
        {&locked, {"--ip", "1.2.3.256", with_password[0], with_password[1]}, "Nieprawidłowy adres IP !"},
        {&locked, {"--mask", "255.255.255", with_password[0], with_password[1]}, "Nieprawidłowa maska podsieci !"},
        {&old, {"--gateway", "brama"}, "Nieprawidłowy adres domyślnej bramy !"},
        // A typed address must parse even where the dialog's field would be disabled.
        {&old, {"--address-mode", "dhcp", "--ip", "1.2.3"}, "Nieprawidłowy adres IP !"},
        {&old, {"--restrict", "1.1.1.1000"}, "Nieprawidłowy adres ograniczonej komunikacji !"},
        {&io, {"--new-password-file", dir.path("long")}, "Nowe hasło jest zbyt długie !\nPodaj nowe hasło jeszcze raz - max 8 znaków."},
        {&io, {"--modbus", "248"}, "Nieprawidłowy adres MODBUS !\nPodaj adres z zakresu 1-247"},
        {&converter, {"--modbus", "12a"}, "Nieprawidłowy adres MODBUS !\nPodaj adres z zakresu 1-247"},
        {&converter, {"--receiver", "10.0.0:80"}, "Nieprawidłowy adres odbiorcy danych P710 !"},
        {&converter, {"--receiver", "10.0.0.1:65536"}, "Nieprawidłowy numer portu odbiorcy danych P710 !"},
        {&converter, {"--receiver", "10.0.0.1"}, "Nieprawidłowy numer portu odbiorcy danych P710 !"},
        {&v3, {"--name", "x"}, "Do obsługi tego urządzenia wymagana jest nowsza wersja programu trnetcfg"},
        // Options the device's pages do not have.
        {&old, {"--name", "x"}, "--name: to urządzenie nie ma strony \"Nazwa\""},
        {&v3_fit, {"--remove-password"}, "--remove-password: to urządzenie nie ma strony \"Hasło\""},
        {&locked, {"--modbus", "5", with_password[0], with_password[1]}, "--modbus: porty szeregowe mają tylko modele 615 i 616"},
        {&locked, {"--ethernet", "100-full", with_password[0], with_password[1]}, "--ethernet: to urządzenie ma tylko tryb auto"},
        {&io, {"--receiver", "none"}, "--receiver: odbiorcę danych ma tylko model 616"},
        {&converter, {"--input", "1:x"}, "--input: wejścia ma tylko model 615"},
        {&io, {"--input", "1:x"}, "--input: to urządzenie nie przechowuje nazw wejść"},
        {&io, {"--input-mode", "1:11"}, "--input: żaden tryb wejścia nie ma kodu 11"},
        {&io, {"--port2", "2"}, "--port2: żaden typ portu nie ma kodu 2"},
        {&converter, {"--port1", "5"}, "--port1: to urządzenie nie ma trybu portu o kodzie 5"},
        // An address typed is the address and nothing after it.
        {&io, {"--ip", "1.2.3.4/24"}, "Nieprawidłowy adres IP !"},
        {&io, {"--ip", "1.2.3.4.5"}, "Nieprawidłowy adres IP !"},
        {&io, {"--ip", "1.2.3.4junk"}, "Nieprawidłowy adres IP !"},
        {&io, {"--ip", "+1.2.3.4"}, "Nieprawidłowy adres IP !"},
        {&io, {"--gateway", "10.0.0.1 x"}, "Nieprawidłowy adres domyślnej bramy !"},
        {&io, {"--restrict", "10.0.0.1.2"}, "Nieprawidłowy adres ograniczonej komunikacji !"},
        {&converter, {"--receiver", "1.2.3.4:80:90"}, "Nieprawidłowy numer portu odbiorcy danych P710 !"},
        {&converter, {"--receiver", "1.2.3.4.5:80"}, "Nieprawidłowy adres odbiorcy danych P710 !"},
        {&converter, {"--receiver", "0.0.0.0:80"}, "--receiver: 0.0.0.0 nie jest odbiorcą; wysyłanie wyłącza --receiver none"},
        // No silent cuts: a name the device cannot keep, a password no device has.
        {&io, {"--name", "seventeen-bytes-x"}, "--name: to urządzenie przechowuje najwyżej 16 bajtów nazwy, a ta ma 17"},
        {&locked, {"--name", "x", "--password-file", dir.path("300")},
         dir.path("300") + ": urządzenie przechowuje najwyżej 255 bajtów hasła, a to ma 300"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1 % c.options.size()]);
        const CliResult result = run_cli(set_args(c.device->mac, c.options));
        EXPECT_EQ(result.status, 2) << result.err;
        // The message starts the report; a refusal goes on to say what there is.
        EXPECT_EQ(result.err.rfind(sim_mac_text(c.device->mac.data()) + ": " + c.message, 0), 0u)
            << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
    // A password character without a byte is refused before the search, named.
    write_password_file(dir.path("cyrillic"), "пароль");
    for (const char *option : {"--password-file", "--new-password-file"}) {
        SCOPED_TRACE(option);
        const CliResult result =
            run_cli(set_args(locked.mac, {"--name", "x", option, dir.path("cyrillic")}));
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(result.err, dir.path("cyrillic") + ": hasło zawiera znak „п” (U+043F), dla "
                                                     "którego strona kodowa haseł nie ma bajtu\n");
    }
    EXPECT_TRUE(sim.events("settings").empty());
}

// Files and passwords refused before the search: nothing is sent, and an
// empty new password never removes the protection.
TEST_F(CliSet, PasswordFilesRefusedBeforeTheSearch)
{
    SimDevice device = option_device(sim_mac(7));
    device.password = "stare";
    sim.devices = {device};
    ASSERT_TRUE(sim.start());
    write_password_file(dir.path("stare"), "stare\n");
    write_password_file(dir.path("empty-line"), "\n");
    write_password_file(dir.path("empty"), "");
    write_password_file(dir.path("nul"), std::string("ab\0c\n", 5));
    write_password_file(dir.path("shared"), "stare\n");
    chmod(dir.path("shared").c_str(), 0644);
    ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);
    const std::string current[] = {"--password-file", dir.path("stare")};

    const struct {
        std::vector<std::string> options;
        std::string error;
    } cases[] = {
        {{current[0], current[1], "--new-password-file", dir.path("empty-line")},
         "nowe hasło jest puste; hasło usuwa opcja --remove-password"},
        {{current[0], current[1], "--new-password-file", dir.path("empty")}, "plik jest pusty"},
        {{current[0], current[1], "--new-password-file", "/dev/null"}, "to nie jest zwykły plik"},
        {{current[0], current[1], "--new-password-file", dir.path("nul")}, "NUL"},
        {{"--password-file", dir.path("shared"), "--name", "x"},
         "ogranicz go poleceniem: chmod 600 " + dir.path("shared")},
        {{"--password-file", dir.path("fifo"), "--name", "x"}, "to nie jest zwykły plik"},
        {{"--password-file", "/proc/self/environ", "--name", "x"}, "plik jest pusty"},
        {{"--password-file", dir.path(""), "--name", "x"}, "to nie jest zwykły plik"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options[c.options.size() - 1]);
        const CliResult result = run_cli(set_args(device.mac, c.options));
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
    EXPECT_TRUE(sim.events("recv").empty()) << "something was sent";
}

// Only what is named changes: an address mode or link mode this program has
// no item for, port codes without an item and an unknown input mode go back
// byte for byte, in the block the device applies.
TEST_F(CliSet, UnnamedSettingsGoBackAsReported)
{
    SimDevice device = boot_device(2, 615, 1, sim_mac(8));
    device.address_mode = 9;
    device.ethernet_mode = 0xFA;
    device.settings[0] = 2;
    device.settings[2] = 5;
    device.settings[3] = 255;
    device.settings[5] = 1;
    device.settings[8] = 12;
    sim.devices = {device};
    ASSERT_TRUE(sim.start());

    const struct {
        std::vector<std::string> options;
        std::vector<std::pair<size_t, uint8_t>> block_changes;
    } cases[] = {
        {{"--name", "Nowa"}, {}},
        {{"--modbus", "17"}, {{2, 17}}},
        {{"--input-mode", "1:3"}, {{2, 17}, {7, 3}}},
    };
    std::array<uint8_t, 79> expected = device.settings;
    size_t applied = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options[0]);
        const CliResult result = run_cli(set_args(device.mac, c.options));
        ASSERT_EQ(result.status, 0) << result.err;
        for (const auto &[offset, value] : c.block_changes)
            expected[offset] = value;
        const std::vector<json> events = sim.events("settings", device.mac.data());
        ASSERT_EQ(events.size(), ++applied);
        ASSERT_EQ(events.back().value("result", ""), "applied");
        EXPECT_EQ(bytes_of_hex(events.back().value("settings", "")),
                  std::vector<uint8_t>(expected.begin(), expected.end()));
        const json now = searched(device.mac);
        EXPECT_EQ(now.at("address_mode"), 9);
        EXPECT_EQ(now.at("ethernet_mode"), 0xFA);
    }
}

}  // namespace
