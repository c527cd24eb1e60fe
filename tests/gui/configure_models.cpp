// Configure end to end for models 615 and 616 in a private network with the
// device simulator, driven through the main window: ports, MODBUS address,
// input modes and names, the P710 receiver, codes this version does not
// know; each time the settings block the device applied, byte for byte.
#include <wx/listctrl.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "rules/port_rules.h"
#include "dialog_conf_test.h"
#include "support/simulator.h"

namespace {

using Block = std::array<uint8_t, SETTINGS_SIZE>;

// Two uppercase digits per byte, high half first, so 0xA8 becomes "A8". The device's report
// carries the settings as such text, and comparing whole strings checks every byte of the block at
// once.
std::string hex(const Block &block)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : block) {
        text.push_back(DIGITS[byte >> 4]);
        text.push_back(DIGITS[byte & 15]);
    }
    return text;
}

// Overwrites exactly bytes.size() bytes from offset and leaves the rest of the block alone. The
// caller must keep offset plus length within SETTINGS_SIZE. Data holding zero bytes has to come as
// a std::string with an explicit length, since a plain literal ends at its first zero.
void put(Block *block, int offset, const std::string &bytes)
{
    std::memcpy(block->data() + offset, bytes.data(), bytes.size());
}

// Runs Configure on the device's row with the user's actions, expects the
// confirmation, and returns the device's report of the settings it took.
nlohmann::json configure_device(const Simulator &simulator, const SimMac &mac,
                                const ExpectDialogConf::Action &user)
{
    // Without a row there is nothing to configure. The null json returned here makes the caller's
    // value() throw, which ends that test.
    if (select_device(mac) < 0)
        return nlohmann::json();
    ShownMessage confirmation;
    // The expectations are met in order: first the settings dialog, where the user's actions run,
    // then the message box that fills confirmation. The text can therefore be read only after this
    // line.
    wxTEST_DIALOG(configure(), ExpectDialogConf(user), ExpectMessage(&confirmation));
    EXPECT_EQ(confirmation.message, utf8("Ustawienia zostały zmienione"));
    // The events are filtered by MAC, and the last one is used because a test may configure the
    // same device more than once.
    const std::vector<nlohmann::json> events = simulator.events("settings", mac.data());
    if (events.empty()) {
        ADD_FAILURE() << "the device got no settings";
        return nlohmann::json();
    }
    EXPECT_EQ(events.back().value("result", ""), "applied");
    return events.back();
}

// Sets up a block with known codes, an unknown input mode and names at the limits of their 8
// bytes, edits some fields, and expects the rest back unchanged.
TEST(ConfigureModels, IoModulePortsAndInputs)
{
    Simulator simulator;
    SimDevice device = boot_device(2, 615, 1234, sim_mac(61));
    device.firmware = "1.5.1";
    device.name = "Hala A";
    device.ip = {192, 168, 1, 20};
    device.mask = {255, 255, 255, 0};
    Block block{};
    // Bytes 1, 4 and 6 mean nothing to this program and go back as they came.
    put(&block, 0, std::string("\x02\x11\x01\x05\x44\x02\x66", 7));
    put(&block, SETTINGS_INPUT_MODES, std::string("\x03\x03\x04\x04\x05\x06\x07\x0B", 8));
    // Eight names of 8 bytes each, padded with zeros. The seventh fills its slot with no
    // terminator, and the eighth ends in 0xC5, the first half of a two-byte UTF-8 letter.
    put(&block, SETTINGS_INPUT_NAMES,
        std::string("Temp.1\0\0Temp.2\0\0Poziom\0\0Ci\xC5\x9Bn.\0\0"
                    "Drzwi\0\0\0Alarm\0\0\0Licznik1abcdefg\xC5",
                    64));
    std::copy(block.begin(), block.end(), device.settings.begin());
    simulator.devices = {device};
    ASSERT_TRUE(simulator.start());
    search();

    const nlohmann::json applied =
        configure_device(simulator, device.mac, [](DialogConf *dialog) {
            EXPECT_EQ(field(dialog, "modbus_address")->GetValue(), "1");
            EXPECT_EQ(control<wxChoice>(dialog, "port1_type")->GetStringSelection(),
                      "RS485 MODBUS/RTU 19200/8E1");
            EXPECT_EQ(control<wxChoice>(dialog, "port2_type")->GetStringSelection(), "OFF");
            EXPECT_EQ(field(dialog, "input_name4")->GetValue(), utf8("Ciśn."));
            // The cut letter at the end is not shown, yet its byte must survive, as the expected
            // block keeps it for this untouched field.
            EXPECT_EQ(field(dialog, "input_name8")->GetValue(), "abcdefg");
            EXPECT_EQ(control<wxChoice>(dialog, "input_mode8")->GetStringSelection(),
                      "nieznany (kod 11)");
            type_text(dialog, "modbus_address", "17");
            // A list position is not the stored code: position 9 here gives code 11, and position
            // 1 of port 2 gives code 3.
            control<wxChoice>(dialog, "port1_type")->SetSelection(9);  // "P710"
            control<wxChoice>(dialog, "port2_type")->SetSelection(1);  // "USB"
            type_text(dialog, "input_name1", "Ciśnieni");
            type_text(dialog, "input_name5", "");
            control<wxChoice>(dialog, "input_mode1")->SetSelection(1);   // "kalibracja"
            control<wxChoice>(dialog, "input_mode2")->SetSelection(10);  // "0-20mA skalowane"
            // If OK is refused the dialog is cancelled, so the test fails on the missing
            // confirmation instead of waiting in an open dialog.
            return press_ok(dialog) ? wxID_OK : wxID_CANCEL;
        });

    // Starting from the original block means that whatever is not overwritten below is checked to
    // have come back unchanged.
    Block expected = block;
    expected[SETTINGS_MODBUS_ADDRESS] = 17;
    expected[SETTINGS_PORT1_TYPE] = 11;
    expected[SETTINGS_PORT2_TYPE] = 3;
    expected[SETTINGS_INPUT_MODES] = 1;
    expected[SETTINGS_INPUT_MODES + 1] = 10;
    // The typed "Ciśnieni" takes 9 bytes in UTF-8 because "ś" needs two, so the last "i" is
    // dropped to fit 8.
    put(&expected, SETTINGS_INPUT_NAMES, "Ci\xC5\x9Bnien");
    // The fifth name starts at 4 * 8 = 32; clearing it must zero the whole slot, leaving nothing
    // of "Drzwi".
    put(&expected, SETTINGS_INPUT_NAMES + 32, std::string(8, '\0'));
    EXPECT_EQ(applied.value("settings", ""), hex(expected));
    EXPECT_EQ(applied.value("payload_length", 0), 52 + 77);

    // A new search finds the device as it was left.
    search();
    ASSERT_GE(select_device(device.mac), 0);
    DeviceRecord *record = main_frame()->selected_device();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::memcmp(record->settings, expected.data(), SETTINGS_SIZE), 0);
}

// Configures one converter twice: first changing ports and receiver, with a refused port number on
// the way, then switching the receiver off.
TEST(ConfigureModels, ConverterPortsAndReceiver)
{
    Simulator simulator;
    SimDevice device = boot_device(3, 616, 5120, sim_mac(62));
    device.firmware = "1.2.4";
    device.name = "Brama";
    device.ip = {192, 168, 1, 21};
    device.mask = {255, 255, 255, 0};
    Block block{};
    put(&block, 0, std::string("\x02\x11\x0A\x03\x44\x05\x66\xC0\xA8\x01\x0A\x1F\x90", 13));
    // What the converter keeps after the receiver goes back as it came.
    for (int i = 13; i < SETTINGS_SIZE; ++i)
        block[i] = static_cast<uint8_t>(0xA0 + i);
    std::copy(block.begin(), block.end(), device.settings.begin());
    simulator.devices = {device};
    ASSERT_TRUE(simulator.start());
    search();

    nlohmann::json applied = configure_device(simulator, device.mac, [](DialogConf *dialog) {
        EXPECT_EQ(control<wxChoice>(dialog, "port2_type")->GetStringSelection(),
                  "P710 (transmiter)");
        EXPECT_TRUE(control<wxCheckBox>(dialog, "receiver_check")->IsChecked());
        EXPECT_EQ(field(dialog, "receiver_ip")->GetValue(), "192.168.1.10");
        EXPECT_EQ(field(dialog, "receiver_port")->GetValue(), "8080");
        type_text(dialog, "modbus_address", "247");
        control<wxChoice>(dialog, "port1_type")->SetSelection(3);  // "P710 (transmiter)"
        control<wxChoice>(dialog, "port2_type")->SetSelection(0);  // "wyłączony"
        type_text(dialog, "receiver_ip", "10.1.2.3");
        // One above 65535, the largest port number.
        type_text(dialog, "receiver_port", "65536");
        ShownMessage refused;
        // Starts as true so that the check below passes only if press_ok really reported a
        // refusal. The dialog stays open with the other edits intact, and only the port is typed
        // again.
        bool closed = true;
        wxTEST_DIALOG(closed = press_ok(dialog), ExpectMessage(&refused));
        EXPECT_FALSE(closed);
        EXPECT_EQ(refused.message, utf8("Nieprawidłowy numer portu odbiorcy danych P710 !"));
        type_text(dialog, "receiver_port", "502");
        return press_ok(dialog) ? wxID_OK : wxID_CANCEL;
    });
    Block expected = block;
    // Address 247 is 0xF7, and position 3 of port 1 is stored as code 5.
    put(&expected, 2, "\xF7\x05");
    expected[SETTINGS_PORT2_TYPE] = 0;
    put(&expected, SETTINGS_RECEIVER_IP, std::string("\x0A\x01\x02\x03\x01\xF6", 6));
    EXPECT_EQ(applied.value("settings", ""), hex(expected));
    // Six bytes more than the converter without a receiver sends in the last test: four of address
    // and two of port.
    EXPECT_EQ(applied.value("payload_length", 0), 52 + 11);

    // Sending turned off: the address becomes 0.0.0.0, the port stays.
    applied = configure_device(simulator, device.mac, [](DialogConf *dialog) {
        // No search() is called between the two rounds, so the dialog must already show what the
        // first one sent.
        EXPECT_EQ(field(dialog, "receiver_ip")->GetValue(), "10.1.2.3");
        click_check(dialog, "receiver_check", false);
        return press_ok(dialog) ? wxID_OK : wxID_CANCEL;
    });
    // Builds on the block expected after the first round, so the port bytes 01 F6 (502) are still
    // required.
    put(&expected, SETTINGS_RECEIVER_IP, std::string(4, '\0'));
    EXPECT_EQ(applied.value("settings", ""), hex(expected));
}

// A converter whose firmware does not offer the P710 mode but whose port 2
// holds its code: the code is shown as unknown and kept.
TEST(ConfigureModels, ConverterCodeThisFirmwareDoesNotOfferIsKept)
{
    Simulator simulator;
    SimDevice device = boot_device(2, 616, 40711, sim_mac(63));
    device.firmware = "2.0.3b2";
    Block block{};
    // The block holds a receiver address and port although this dialog has no fields for them;
    // they must stay as they are.
    put(&block, 0, std::string("\x01\x00\x05\x03\x00\x05\x00\xC0\xA8\x01\x0A\x1F\x90", 13));
    std::copy(block.begin(), block.end(), device.settings.begin());
    simulator.devices = {device};
    ASSERT_TRUE(simulator.start());
    search();

    const nlohmann::json applied =
        configure_device(simulator, device.mac, [](DialogConf *dialog) {
            EXPECT_EQ(control<wxChoice>(dialog, "port1_type")->GetCount(), 3u);
            EXPECT_EQ(control<wxChoice>(dialog, "port2_type")->GetStringSelection(),
                      "nieznany (kod 5)");
            EXPECT_EQ(dialog->FindWindow("receiver_check"), nullptr);
            control<wxChoice>(dialog, "port1_type")->SetSelection(2);
            return press_ok(dialog) ? wxID_OK : wxID_CANCEL;
        });
    Block expected = block;
    // Position 2 is stored as code 4. Port 2 keeps code 5 because its unknown entry was left
    // selected.
    expected[SETTINGS_PORT1_TYPE] = 4;
    EXPECT_EQ(applied.value("settings", ""), hex(expected));
    EXPECT_EQ(applied.value("payload_length", 0), 52 + 5);
}

}  // namespace
