// The Configure command end to end in a private network with the device
// simulator, driven through the main window: the dialog, the settings
// write, the confirmation and the refreshed row, the device's new state in
// a new search, a refused password, a silent device, a device too new for
// this program, and every way to start the command.
#include <wx/evtloop.h>
#include <wx/listctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialog_conf_test.h"
#include "support/simulator.h"

namespace {

void expect_confirmation(const ShownMessage &shown)
{
    EXPECT_TRUE(shown.shown);
    EXPECT_EQ(shown.message, utf8("Ustawienia zostały zmienione"));
    EXPECT_EQ(shown.caption, utf8("Zmiana ustawień"));
    EXPECT_EQ(shown.parent, main_frame());
    EXPECT_EQ(shown.style & wxICON_MASK, wxICON_INFORMATION);
}

// What the device told the simulator about the last settings request it took.
nlohmann::json last_settings(const Simulator &simulator, const SimMac &mac)
{
    const std::vector<nlohmann::json> events = simulator.events("settings", mac.data());
    return events.empty() ? nlohmann::json() : events.back();
}

// The active event loop while it lives: at every yield it notes whether the
// busy cursor was on and whether a configuration dialog was still shown.
class YieldWatch : public wxGUIEventLoop {
public:
    YieldWatch() : previous_(wxEventLoopBase::GetActive()) { wxEventLoopBase::SetActive(this); }
    ~YieldWatch() override { wxEventLoopBase::SetActive(previous_); }

    int busy_yields = 0;
    bool dialog_shown_while_busy = false;

protected:
    void DoYieldFor(long events_to_process) override
    {
        if (wxIsBusy()) {
            ++busy_yields;
            for (wxWindow *window : wxTopLevelWindows)
                if (dynamic_cast<DialogConf *>(window) != nullptr && window->IsShown())
                    dialog_shown_while_busy = true;
        }
        wxGUIEventLoop::DoYieldFor(events_to_process);
    }

private:
    wxEventLoopBase *previous_;
};

// Plays the one device, searches, and selects its row, which it leaves in *row.
void start_and_select(Simulator &simulator, const SimDevice &device, long *row)
{
    simulator.devices = {device};
    ASSERT_TRUE(simulator.start());
    search();
    *row = select_device(device.mac);
    ASSERT_GE(*row, 0);
}

// A new name, static addresses and a first password; then the password
// changed; then removed. Each time the confirmation, the row, and a new
// search that finds the device as it was left.
void configure_password_round_trip(const SimDevice &device)
{
    Simulator simulator;
    long row;
    ASSERT_NO_FATAL_FAILURE(start_and_select(simulator, device, &row));

    ShownMessage confirmation;
    wxTEST_DIALOG(configure(), ExpectDialogConf([](DialogConf *dialog) {
                      EXPECT_EQ(dialog->FindWindow("current_password"), nullptr);
                      type_text(dialog, "name", "Hala 7");
                      select_radio(dialog, "address_mode", 0);
                      type_text(dialog, "ip_address", "10.20.30.40");
                      type_text(dialog, "subnet_mask", "255.255.0.0");
                      type_text(dialog, "gateway", "10.20.0.1");
                      click_check(dialog, "new_password_check", true);
                      type_text(dialog, "new_password", "abc12");
                      type_text(dialog, "repeat_password", "abc12");
                      return press_ok(dialog) ? wxID_OK : wxID_CANCEL;
                  }),
                  ExpectMessage(&confirmation));
    expect_confirmation(confirmation);
    EXPECT_EQ(cell(row, 2), "Hala 7");
    EXPECT_EQ(cell(row, 5), "10.20.30.40");
    nlohmann::json applied = last_settings(simulator, device.mac);
    EXPECT_EQ(applied.value("result", ""), "applied");
    // The simulator logs whether the password changed, never the password;
    // the next write, accepted with this one as the current password, shows it.
    EXPECT_EQ(applied.value("password_changed", false), true);
    EXPECT_EQ(applied.value("protected", false), true);
    EXPECT_EQ(applied.value("name", "?"), "Hala 7");

    search();
    row = select_device(device.mac);
    ASSERT_GE(row, 0);
    EXPECT_EQ(cell(row, 2), "Hala 7");
    EXPECT_EQ(cell(row, 5), "10.20.30.40");
    DeviceRecord *record = main_frame()->selected_device();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->password_protected, 1);
    EXPECT_EQ(record->address_mode, 0);
    const uint8_t mask[4] = {255, 255, 0, 0}, gateway[4] = {10, 20, 0, 1};
    EXPECT_EQ(std::memcmp(record->subnet_mask, mask, 4), 0);
    EXPECT_EQ(std::memcmp(record->gateway, gateway, 4), 0);

    // Changed: the dialog now asks for the current password.
    confirmation = ShownMessage();
    wxTEST_DIALOG(configure(), ExpectDialogConf([](DialogConf *dialog) {
                      type_text(dialog, "current_password", "abc12");
                      click_check(dialog, "new_password_check", true);
                      type_text(dialog, "new_password", "xyz");
                      type_text(dialog, "repeat_password", "xyz");
                      return press_ok(dialog) ? wxID_OK : wxID_CANCEL;
                  }),
                  ExpectMessage(&confirmation));
    expect_confirmation(confirmation);
    applied = last_settings(simulator, device.mac);
    // The device took "xyz": the next change, made with it, is accepted.
    EXPECT_TRUE(applied.value("password_changed", false));
    EXPECT_TRUE(applied.value("protected", false));
    EXPECT_EQ(record->password_protected, 1);

    // Removed with an empty new password.
    confirmation = ShownMessage();
    wxTEST_DIALOG(configure(), ExpectDialogConf([](DialogConf *dialog) {
                      type_text(dialog, "current_password", "xyz");
                      click_check(dialog, "new_password_check", true);
                      return press_ok(dialog) ? wxID_OK : wxID_CANCEL;
                  }),
                  ExpectMessage(&confirmation));
    expect_confirmation(confirmation);
    applied = last_settings(simulator, device.mac);
    EXPECT_TRUE(applied.value("password_changed", false));
    EXPECT_FALSE(applied.value("protected", true));
    EXPECT_EQ(record->password_protected, 0);

    search();
    ASSERT_GE(select_device(device.mac), 0);
    record = main_frame()->selected_device();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->password_protected, 0);
    EXPECT_STREQ(record->name, "Hala 7");
}

TEST(Configure, FirstGenerationFrameVersion2EndToEnd)
{
    SimDevice device = boot_device(2, 720, 4321, sim_mac(21));
    device.name = "Hala 1";
    device.address_mode = 2;
    device.ip = {192, 168, 1, 50};
    configure_password_round_trip(device);
}

TEST(Configure, SecondGenerationEndToEnd)
{
    SimDevice device = option_device(sim_mac(22));
    device.name = "Magazyn";
    device.address_mode = 1;
    device.ip = {172, 16, 0, 9};
    configure_password_round_trip(device);
}

TEST(Configure, UnchangedSecondGenerationNameKeepsItsLetters)
{
    Simulator simulator;
    SimDevice device = option_device(sim_mac(23));
    device.name = "Magazyn Północ";
    device.ip = {172, 16, 0, 9};
    long row;
    ASSERT_NO_FATAL_FAILURE(start_and_select(simulator, device, &row));
    ShownMessage confirmation;
    wxTEST_DIALOG(configure(), ExpectDialogConf([](DialogConf *dialog) {
                      EXPECT_EQ(field(dialog, "name")->GetValue(), utf8("Magazyn Północ"));
                      type_text(dialog, "ip_address", "172.16.0.10");
                      return press_ok(dialog) ? wxID_OK : wxID_CANCEL;
                  }),
                  ExpectMessage(&confirmation));
    expect_confirmation(confirmation);
    EXPECT_EQ(last_settings(simulator, device.mac).value("name", "?"), "Magazyn Północ");
    EXPECT_EQ(cell(row, 2), utf8("Magazyn Północ"));
    EXPECT_EQ(cell(row, 5), "172.16.0.10");
}

TEST(Configure, RefusedPasswordShowsItsMessageAndLeavesTheRow)
{
    Simulator simulator;
    SimDevice device = boot_device(2, 720, 11, sim_mac(24));
    device.name = "Hala 1";
    device.password = "tajne";
    long row;
    ASSERT_NO_FATAL_FAILURE(start_and_select(simulator, device, &row));
    ShownMessage error;
    wxTEST_DIALOG(configure(), ExpectDialogConf([](DialogConf *dialog) {
                      type_text(dialog, "current_password", "zle");
                      type_text(dialog, "name", "Inna");
                      return press_ok(dialog) ? wxID_OK : wxID_CANCEL;
                  }),
                  ExpectMessage(&error));
    EXPECT_EQ(error.message, utf8("Nieprawidłowe hasło !"));
    EXPECT_EQ(error.caption, utf8("Błąd"));
    EXPECT_EQ(cell(row, 2), "Hala 1");
    EXPECT_EQ(last_settings(simulator, device.mac).value("result", ""), "refused");
}

TEST(Configure, SilentDeviceTimesOutAndLeavesTheRow)
{
    Simulator simulator;
    SimDevice device = option_device(sim_mac(25));
    device.name = "Magazyn";
    device.ip = {172, 16, 0, 9};
    long row;
    ASSERT_NO_FATAL_FAILURE(start_and_select(simulator, device, &row));
    EXPECT_EQ(simulator.stop(), 0);

    ShownMessage error;
    YieldWatch watch;
    wxTEST_DIALOG(configure(), ExpectDialogConf([](DialogConf *dialog) {
                      type_text(dialog, "name", "Nowa");
                      type_text(dialog, "ip_address", "172.16.0.99");
                      return press_ok(dialog) ? wxID_OK : wxID_CANCEL;
                  }),
                  ExpectMessage(&error));
    EXPECT_EQ(error.message, utf8("Brak komunikacji !"));
    EXPECT_EQ(error.parent, main_frame());
    // Before the wait the window was repainted without the dialog, under the
    // busy cursor, which is gone when the outcome shows.
    EXPECT_GT(watch.busy_yields, 0);
    EXPECT_FALSE(watch.dialog_shown_while_busy);
    EXPECT_FALSE(error.busy);
    EXPECT_EQ(cell(row, 2), "Magazyn");
    EXPECT_EQ(cell(row, 5), "172.16.0.9");
    // The record keeps the edits for the next try.
    EXPECT_STREQ(main_frame()->selected_device()->name, "Nowa");
}

TEST(Configure, DeviceTooNewIsRefusedBeforeAnyDialog)
{
    Simulator simulator;
    SimDevice newer = boot_device(2, 616, 31, sim_mac(26));
    newer.settings[SETTINGS_VERSION] = 3;
    SimDevice known = boot_device(2, 616, 32, sim_mac(27));
    known.settings[SETTINGS_VERSION] = 2;
    simulator.devices = {newer, known};
    ASSERT_TRUE(simulator.start());
    search();

    ASSERT_GE(select_device(newer.mac), 0);
    ShownMessage refusal;
    wxTEST_DIALOG(configure(), ExpectMessage(&refusal));
    EXPECT_EQ(refusal.message,
              utf8("Do obsługi tego urządzenia wymagana jest nowsza wersja programu trnetcfg"));
    EXPECT_EQ(refusal.caption, utf8("Błąd"));
    EXPECT_EQ(refusal.style & wxICON_MASK, wxICON_ERROR);

    // Version 2 opens the dialog; Cancel sends nothing.
    ASSERT_GE(select_device(known.mac), 0);
    bool opened = false;
    wxTEST_DIALOG(configure(), ExpectDialogConf([&](DialogConf *) {
                      opened = true;
                      return wxID_CANCEL;
                  }));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(simulator.events("settings").empty());
}

// The toolbar, a row's activation (double click or Enter) and an OK on an
// unchanged dialog, which still sends the settings; and a command with no
// row selected does nothing.
TEST(Configure, StartsFromToolbarAndRowActivation)
{
    Simulator simulator;
    SimDevice first = option_device(sim_mac(28));
    first.name = "Pierwszy";
    SimDevice second = boot_device(3, 720, 33, sim_mac(29));
    second.name = "Drugi";
    simulator.devices = {first, second};
    ASSERT_TRUE(simulator.start());
    search();

    ASSERT_GE(select_device(first.mac), 0);
    wxToolBar *tools = main_frame()->GetToolBar();
    ShownMessage confirmation;
    wxString title;
    auto accept = [&](DialogConf *dialog) {
        title = dialog->GetTitle();
        return press_ok(dialog) ? wxID_OK : wxID_CANCEL;
    };
    wxTEST_DIALOG(
        {
            wxCommandEvent click(wxEVT_TOOL, ID_CONFIGURE);
            click.SetEventObject(tools);
            tools->ProcessWindowEvent(click);
        },
        ExpectDialogConf(accept), ExpectMessage(&confirmation));
    expect_confirmation(confirmation);
    EXPECT_EQ(title, "TR-615 #1 - konfiguracja");
    EXPECT_EQ(simulator.events("settings", first.mac.data()).size(), 1u);

    // Enter on the other row: the keyboard's activation of the list.
    const long row = select_device(second.mac);
    device_list_ctrl()->SetFocus();
    wxYield();
    confirmation = ShownMessage();
    wxTEST_DIALOG(
        {
            wxUIActionSimulator keys;
            keys.Char(WXK_RETURN);
            wxYield();
        },
        ExpectDialogConf(accept), ExpectMessage(&confirmation));
    expect_confirmation(confirmation);
    EXPECT_EQ(title, "TR-720 #33 - konfiguracja");
    EXPECT_EQ(simulator.events("settings", second.mac.data()).size(), 1u);

    // A double click, as the list reports it.
    confirmation = ShownMessage();
    wxTEST_DIALOG(
        {
            wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, ID_DEVICE_LIST);
            activated.SetEventObject(device_list_ctrl());
            activated.m_itemIndex = row;
            device_list_ctrl()->ProcessWindowEvent(activated);
        },
        ExpectDialogConf(accept), ExpectMessage(&confirmation));
    expect_confirmation(confirmation);
    EXPECT_EQ(simulator.events("settings", second.mac.data()).size(), 2u);

    // A search empties the list; a command that comes after it finds no row.
    search();
    EXPECT_EQ(main_frame()->selected_device(), nullptr);
    configure();
}

}  // namespace
