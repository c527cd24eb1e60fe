// The configuration dialog on a record of its own: its tabs and title, what
// each page loads and enables, what OK stores, and every refused value with
// its message, its page brought forward and its field focused.
#include <wx/display.h>
#include <wx/stattext.h>
#include <wx/time.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comm/device_record.h"
#include "dialog_conf_test.h"

namespace {

DeviceRecord make_record(int generation, int frame_version, int model)
{
    DeviceRecord record;
    // Clearing the whole object matters because the tests compare entire records with memcmp,
    // which also sees the bytes after a text's closing zero.
    std::memset(&record, 0, sizeof record);
    record.generation = generation;
    record.port = generation == GENERATION_BOOT ? 68 : 546;
    record.frame_version = frame_version;
    record.model = model;
    std::strcpy(record.model_name, "TR-720");
    std::strcpy(record.serial_text, "1234");
    std::strcpy(record.name, "Hala 2");
    const uint8_t ip[4] = {192, 168, 1, 5}, mask[4] = {255, 255, 255, 0}, gw[4] = {192, 168, 1, 1};
    std::memcpy(record.ip_address, ip, 4);
    std::memcpy(record.subnet_mask, mask, 4);
    std::memcpy(record.gateway, gw, 4);
    return record;
}

// Stops at the first zero byte or after RECORD_TEXT_SIZE bytes, whichever comes first, so a text
// without a closing zero is not read beyond that count.
std::string text_of(const char *text)
{
    return std::string(text, strnlen(text, RECORD_TEXT_SIZE));
}

// The tabs depend on generation and frame version together: the second generation has all three,
// while under GENERATION_BOOT version 1 lacks the name page and version 3 lacks the password page.
// A page index is therefore not the same page on every device.
TEST(ConfigDialog, TabsAndTitleByDevice)
{
    const struct {
        const char *what;
        DeviceRecord record;
        std::vector<const char *> tabs;
    } cases[] = {
        {"second generation", make_record(GENERATION_OPTION, 0, 0), {"Hasło", "Nazwa", "Sieć"}},
        {"frame version 1", make_record(GENERATION_BOOT, 1, 720), {"Hasło", "Sieć"}},
        {"frame version 2", make_record(GENERATION_BOOT, 2, 720), {"Hasło", "Nazwa", "Sieć"}},
        {"frame version 3", make_record(GENERATION_BOOT, 3, 720), {"Nazwa", "Sieć"}},
    };
    // Each case is copied because the table is const and the dialog takes a pointer to a record it
    // may write.
    for (auto c : cases) {
        DialogConf dialog(main_frame(), &c.record);
        EXPECT_EQ(dialog.GetTitle(), "TR-720 #1234 - konfiguracja") << c.what;
        EXPECT_EQ(dialog.GetName(), "dialog");
        // A wrong page count has to end the test here, since the loop below asks for the title of
        // every expected index.
        ASSERT_EQ(dialog.GetBookCtrl()->GetPageCount(), c.tabs.size()) << c.what;
        for (size_t i = 0; i < c.tabs.size(); ++i)
            EXPECT_EQ(tab_title(&dialog, int(i)), utf8(c.tabs[i])) << c.what;
        EXPECT_EQ(dialog.GetBookCtrl()->GetSelection(), 0) << c.what;
        EXPECT_NE(dialog.FindWindow(wxID_OK), nullptr);
        EXPECT_NE(dialog.FindWindow(wxID_CANCEL), nullptr);
    }
    // The dialog is registered with wxWidgets' run-time class information under this name.
    // IsDynamic() is false because the class cannot be created by name through that registry.
    const wxClassInfo *info = wxClassInfo::FindClass("DialogConf");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(wxString(info->GetBaseClassName1()), "wxPropertySheetDialog");
    EXPECT_FALSE(info->IsDynamic());
}

TEST(ConfigDialog, UnprotectedDeviceStoresNoPasswordsAndKeepsTheRecordOnOk)
{
    DeviceRecord record = make_record(GENERATION_OPTION, 0, 0);
    // Leftovers from an earlier use are planted in the record, so that OK has to clear them and
    // not merely leave zeros alone.
    record.set_new_password = 1;
    std::strcpy(record.current_password, "old");
    ShownDialog shown(&record);
    DialogConf *dialog = &shown.dialog;

    // Without protection the page has no current-password field at all, so FindWindow returns
    // null; the new-password fields do exist but start disabled.
    EXPECT_EQ(dialog->FindWindow("current_password"), nullptr);
    EXPECT_FALSE(control<wxCheckBox>(dialog, "new_password_check")->IsChecked());
    for (const char *name : {"new_password", "repeat_password"})
        EXPECT_FALSE(field(dialog, name)->IsEnabled()) << name;
    EXPECT_FALSE(dialog->FindWindow(ID_NEW_PASSWORD_LABEL)->IsEnabled());
    EXPECT_FALSE(dialog->FindWindow(ID_NEW_PASSWORD_NOTE)->IsEnabled());
    EXPECT_EQ(field(dialog, "name")->GetValue(), "Hala 2");

    // Text left in the new fields after the check box was cleared again is ignored.
    click_check(dialog, "new_password_check", true);
    EXPECT_TRUE(field(dialog, "new_password")->IsEnabled());
    EXPECT_TRUE(dialog->FindWindow(ID_NEW_PASSWORD_NOTE)->IsEnabled());
    type_text(dialog, "new_password", "abc");
    type_text(dialog, "repeat_password", "xyz");
    click_check(dialog, "new_password_check", false);
    EXPECT_FALSE(field(dialog, "repeat_password")->IsEnabled());

    // Taken after the typing and before OK, the copy is then given the two expected changes by
    // hand. Any further difference, in whatever field, makes the comparison below fail.
    DeviceRecord before = record;
    ASSERT_TRUE(press_ok(dialog));
    EXPECT_EQ(record.set_new_password, 0);
    EXPECT_EQ(text_of(record.current_password), "");
    EXPECT_EQ(text_of(record.new_password), "");
    // Nothing else changed: the name, the addresses and all the rest as loaded.
    before.set_new_password = 0;
    // The whole field is cleared, not just its first byte: for the records to match, OK must leave
    // no trace of "old" behind the closing zero.
    std::memset(before.current_password, 0, sizeof before.current_password);
    EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0);
}

// One dialog goes through a chain of refusals, each step mending just the fault reported before
// it. The order shown is: missing current password, then new passwords that differ, then length.
// The record must stay byte for byte as it was until the last OK.
TEST(ConfigDialog, ProtectedDevicePasswordRulesInOrder)
{
    DeviceRecord record = make_record(GENERATION_BOOT, 2, 720);
    record.password_protected = 1;
    const DeviceRecord untouched = record;
    ShownDialog shown(&record);
    DialogConf *dialog = &shown.dialog;
    wxTextCtrl *current = field(dialog, "current_password");
    wxTextCtrl *fresh = field(dialog, "new_password");
    wxTextCtrl *repeat = field(dialog, "repeat_password");
    // These pointers are used without further checks down to the end of the test, and stay good
    // because the same dialog lives that long.
    ASSERT_TRUE(current && fresh && repeat);
    EXPECT_TRUE(current->HasFlag(wxTE_PASSWORD));
    EXPECT_TRUE(is_focused(current));

    // The notice of a protected device is bold.
    bool bold_notice = false;
    // The notice is looked for among the siblings of the password field. Text and weight must
    // match on the same label; a bold label with other words does not count. The cast gives null
    // for children that are not static text, and they are skipped.
    for (wxWindow *child : current->GetParent()->GetChildren())
        if (auto *text = dynamic_cast<wxStaticText *>(child))
            bold_notice |= text->GetLabel() ==
                               utf8("Dostęp do zmiany ustawień jest zabezpieczony hasem.") &&
                           text->GetFont().GetWeight() == wxFONTWEIGHT_BOLD;
    EXPECT_TRUE(bold_notice);

    // An empty current password is reported first, whatever the new fields hold.
    dialog->GetBookCtrl()->SetSelection(2);
    click_check(dialog, "new_password_check", true);
    type_text(dialog, "new_password", "abc");
    type_text(dialog, "repeat_password", "abc");
    ShownMessage message = press_ok_refused(dialog);
    EXPECT_EQ(message.message,
              utf8("Zmiana ustawień zabezpieczona jest hasłem dostępu !\nPodaj wymagane hasło."));
    EXPECT_EQ(current_tab(dialog), utf8("Hasło"));
    EXPECT_TRUE(is_focused(current));
    EXPECT_EQ(fresh->GetValue(), "abc");  // only the new-password failures clear the new fields

    // Two different passwords of 9 characters: not repeated, rather than too long.
    type_text(dialog, "current_password", "tajne");
    type_text(dialog, "new_password", "123456789");
    type_text(dialog, "repeat_password", "12345678X");
    // Again away from the password page, this time to the name page, so the switch back can be
    // seen.
    dialog->GetBookCtrl()->SetSelection(1);
    message = press_ok_refused(dialog);
    EXPECT_EQ(message.message,
              utf8("Nowe hasło nie zostało poprawnie powtórzone !\nPodaj nowe hasło jeszcze raz."));
    EXPECT_EQ(current_tab(dialog), utf8("Hasło"));
    EXPECT_TRUE(is_focused(fresh));
    EXPECT_EQ(fresh->GetValue(), "");
    EXPECT_EQ(repeat->GetValue(), "");
    // A fault in the new password empties both new fields but keeps the current one, so the user
    // need not type it again.
    EXPECT_EQ(current->GetValue(), "tajne");

    // Now the two agree, so the repeat rule passes and the length rule is reached: 9 characters
    // against a limit of 8.
    type_text(dialog, "new_password", "123456789");
    type_text(dialog, "repeat_password", "123456789");
    message = press_ok_refused(dialog);
    EXPECT_EQ(message.message,
              utf8("Nowe hasło jest zbyt długie !\nPodaj nowe hasło jeszcze raz - max 8 znaków."));
    EXPECT_TRUE(is_focused(fresh));
    EXPECT_EQ(fresh->GetValue(), "");
    EXPECT_EQ(repeat->GetValue(), "");
    EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0);

    // A character without a byte in the code page is refused and named, in
    // the field it was typed in; it would be sent as "?", another password.
    type_text(dialog, "new_password", "haslo\u0430");
    type_text(dialog, "repeat_password", "haslo\u0430");
    message = press_ok_refused(dialog);
    EXPECT_EQ(message.message, utf8("Znak „а” (U+0430) nie może wystąpić w haśle !\n"
                                    "Podaj hasło bez tego znaku."));
    EXPECT_TRUE(is_focused(fresh));
    EXPECT_EQ(fresh->GetValue(), "");
    EXPECT_EQ(repeat->GetValue(), "");
    // Six Cyrillic letters and two digits: the message names the first one that does not fit,
    // U+043F. The new fields hold a valid pair here, so the refusal must come from the current
    // password, and it leaves the pair in place.
    type_text(dialog, "current_password", "пароль12");
    type_text(dialog, "new_password", "12345678");
    type_text(dialog, "repeat_password", "12345678");
    message = press_ok_refused(dialog);
    EXPECT_EQ(message.message, utf8("Znak „п” (U+043F) nie może wystąpić w haśle !\n"
                                    "Podaj hasło bez tego znaku."));
    EXPECT_TRUE(is_focused(current));
    EXPECT_EQ(fresh->GetValue(), "12345678");
    EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0);

    // The new fields still hold "12345678" from the step before, so only the current password is
    // typed again. Exactly 8 characters is accepted.
    type_text(dialog, "current_password", "tajne");
    ASSERT_TRUE(press_ok(dialog));
    EXPECT_EQ(text_of(record.current_password), "tajne");
    EXPECT_EQ(text_of(record.new_password), "12345678");
    EXPECT_EQ(record.set_new_password, 1);
}

// Two ways of leaving the new password blank that must be stored differently. With the box clear,
// the current password is copied to new_password and the flag is 0; with the box ticked and both
// fields empty, new_password is empty and the flag is 1, which removes neither the current
// password nor the request to change it.
TEST(ConfigDialog, ProtectedDeviceClearedCheckBoxOrEmptyNewPassword)
{
    DeviceRecord record = make_record(GENERATION_OPTION, 0, 0);
    record.password_protected = 1;
    {
        // The inner block destroys the first dialog before the same record is opened again.
        ShownDialog shown(&record);
        type_text(&shown.dialog, "current_password", "tajne");
        ASSERT_TRUE(press_ok(&shown.dialog));
    }
    EXPECT_EQ(text_of(record.current_password), "tajne");
    EXPECT_EQ(text_of(record.new_password), "tajne");
    EXPECT_EQ(record.set_new_password, 0);
    {
        // The record now carries "tajne" in new_password from the first run, so the empty result
        // below shows that OK overwrites it.
        ShownDialog shown(&record);
        type_text(&shown.dialog, "current_password", "tajne");
        click_check(&shown.dialog, "new_password_check", true);
        ASSERT_TRUE(press_ok(&shown.dialog));
    }
    EXPECT_EQ(text_of(record.current_password), "tajne");
    EXPECT_EQ(text_of(record.new_password), "");
    EXPECT_EQ(record.set_new_password, 1);
}

TEST(ConfigDialog, NetworkPageLoadsAndEnables)
{
    DeviceRecord record = make_record(GENERATION_BOOT, 2, 720);
    // 9 is 8 + 1. The list ignores the 8 and shows the entry for 1, "10 Mbit/s".
    record.ethernet_mode = 9;
    record.address_mode = 2;
    ShownDialog shown(&record);
    DialogConf *dialog = &shown.dialog;
    wxChoice *link = control<wxChoice>(dialog, "ethernet_mode");
    ASSERT_EQ(link->GetCount(), 5u);
    EXPECT_EQ(link->GetStringSelection(), "10 Mbit/s");
    wxRadioBox *radio = control<wxRadioBox>(dialog, "address_mode");
    EXPECT_EQ(radio->GetId(), ID_ADDRESS_MODE_RADIO);
    EXPECT_EQ(radio->GetStringSelection(), "DHCP");
    EXPECT_EQ(field(dialog, "ip_address")->GetValue(), "192.168.1.5");
    EXPECT_EQ(field(dialog, "subnet_mask")->GetValue(), "255.255.255.0");
    EXPECT_EQ(field(dialog, "gateway")->GetValue(), "192.168.1.1");
    EXPECT_EQ(field(dialog, "restrict_ip")->GetValue(), "");
    EXPECT_FALSE(control<wxCheckBox>(dialog, "restrict_check")->IsChecked());

    const int address_ids[] = {ID_IP_ADDRESS_LABEL, ID_SUBNET_MASK_LABEL, ID_GATEWAY_LABEL};
    // Fields and their labels must switch together. The fields are found by window name, the
    // labels by id.
    auto addresses_enabled = [&](bool enabled) {
        for (const char *name : {"ip_address", "subnet_mask", "gateway"})
            EXPECT_EQ(field(dialog, name)->IsEnabled(), enabled) << name;
        for (const int id : address_ids)
            EXPECT_EQ(dialog->FindWindow(id)->IsEnabled(), enabled) << id;
    };
    addresses_enabled(false);
    EXPECT_FALSE(field(dialog, "restrict_ip")->IsEnabled());
    // Only selection 0, the static one, opens the address fields; 2 (as loaded) and 1 both keep
    // them disabled.
    select_radio(dialog, "address_mode", 0);
    addresses_enabled(true);
    select_radio(dialog, "address_mode", 1);
    addresses_enabled(false);
    click_check(dialog, "restrict_check", true);
    EXPECT_TRUE(field(dialog, "restrict_ip")->IsEnabled());

    // OK unchanged: bit 3 of the link mode goes.
    click_check(dialog, "restrict_check", false);
    ASSERT_TRUE(press_ok(dialog));
    // 9 without the 8 is 1, so a plain OK can change this field even when the user touched nothing
    // on the list. The address mode is 1 from the last radio selection above.
    EXPECT_EQ(record.ethernet_mode, 1);
    EXPECT_EQ(record.address_mode, 1);
}

TEST(ConfigDialog, SecondGenerationHasOnlyAutonegotiationAndOddModesShowStatic)
{
    DeviceRecord record = make_record(GENERATION_OPTION, 0, 0);
    // 5 matches none of the radio selections 0, 1 and 2. The page falls back to selection 0, with
    // the address fields enabled, and OK then stores 0 in place of 5.
    record.address_mode = 5;
    const uint8_t peer[4] = {10, 0, 0, 9};
    // A nonzero restricted address is what ticks the box on loading; there is no separate flag set
    // here.
    std::memcpy(record.restrict_ip, peer, 4);
    ShownDialog shown(&record);
    DialogConf *dialog = &shown.dialog;
    wxChoice *link = control<wxChoice>(dialog, "ethernet_mode");
    ASSERT_EQ(link->GetCount(), 1u);
    EXPECT_EQ(link->GetStringSelection(), "autonegocjacja");
    EXPECT_EQ(control<wxRadioBox>(dialog, "address_mode")->GetSelection(), 0);
    EXPECT_TRUE(field(dialog, "ip_address")->IsEnabled());
    EXPECT_TRUE(control<wxCheckBox>(dialog, "restrict_check")->IsChecked());
    EXPECT_TRUE(field(dialog, "restrict_ip")->IsEnabled());
    EXPECT_EQ(field(dialog, "restrict_ip")->GetValue(), "10.0.0.9");
    ASSERT_TRUE(press_ok(dialog));
    EXPECT_EQ(record.address_mode, 0);
    EXPECT_EQ(record.ethernet_mode, 0);
}

TEST(ConfigDialog, NetworkRefusalsBringTheirPageAndFieldForward)
{
    DeviceRecord record = make_record(GENERATION_OPTION, 0, 0);
    const DeviceRecord untouched = record;
    ShownDialog shown(&record);
    DialogConf *dialog = &shown.dialog;
    ASSERT_EQ(current_tab(dialog), utf8("Hasło"));

    // Listed in the order the dialog checks them, which the loop below relies on. The faults
    // differ: a part above 255, three parts instead of four, a space inside, and nothing at all.
    const struct {
        const char *name;
        const char *bad;
        const char *message;
    } fields[] = {
        {"ip_address", "1.2.3.256", "Nieprawidłowy adres IP !"},
        {"subnet_mask", "255.255.255", "Nieprawidłowa maska podsieci !"},
        {"gateway", "1 .2.3.4", "Nieprawidłowy adres domyślnej bramy !"},
        {"restrict_ip", "", "Nieprawidłowy adres ograniczonej komunikacji !"},
    };
    // The restricted address is tested with its box ticked, as the field is disabled otherwise.
    click_check(dialog, "restrict_check", true);
    // Every field bad at once: the first is reported; each mended in turn
    // brings the next one forward.
    for (const auto &f : fields)
        type_text(dialog, f.name, f.bad);
    for (const auto &f : fields) {
        // Going back to the password page on each pass makes the tab check mean something every
        // time.
        dialog->GetBookCtrl()->SetSelection(0);
        const ShownMessage message = press_ok_refused(dialog);
        EXPECT_EQ(message.message, utf8(f.message)) << f.name;
        EXPECT_EQ(current_tab(dialog), utf8("Sieć")) << f.name;
        EXPECT_TRUE(is_focused(field(dialog, f.name))) << f.name;
        // A refused address stays in its field for the user to correct, unlike a refused new
        // password.
        EXPECT_EQ(field(dialog, f.name)->GetValue(), utf8(f.bad)) << f.name;
        type_text(dialog, f.name, "0.0.0.0");
    }
    EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0);

    // DHCP: the disabled address fields are parsed all the same; the user
    // selects "statyczna" to mend one.
    type_text(dialog, "ip_address", "1.2.3.256");
    select_radio(dialog, "address_mode", 2);
    EXPECT_FALSE(field(dialog, "ip_address")->IsEnabled());
    EXPECT_EQ(press_ok_refused(dialog).message, utf8("Nieprawidłowy adres IP !"));
    EXPECT_EQ(current_tab(dialog), utf8("Sieć"));
    EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0);
    // The static selection enables the field again for typing; DHCP is chosen once more before OK.
    select_radio(dialog, "address_mode", 0);
    type_text(dialog, "ip_address", "10.0.0.7");
    select_radio(dialog, "address_mode", 2);
    ASSERT_TRUE(press_ok(dialog));
    EXPECT_EQ(record.address_mode, 2);
    const uint8_t ip[4] = {10, 0, 0, 7};
    // The address is stored although DHCP is selected and the field is disabled.
    EXPECT_EQ(std::memcmp(record.ip_address, ip, 4), 0);
    EXPECT_EQ(std::memcmp(record.subnet_mask, "\0\0\0\0", 4), 0);
    EXPECT_EQ(std::memcmp(record.restrict_ip, "\0\0\0\0", 4), 0);
}

TEST(ConfigDialog, RefusedOkThenCancelLeavesTheRecordAsItWas)
{
    DeviceRecord record = make_record(GENERATION_BOOT, 2, 720);
    record.password_protected = 1;
    record.ethernet_mode = 0x25;
    // Nonzero bytes make it visible if the dialog clears or rewrites a part of the record it has
    // no page for.
    std::memset(record.settings, 0x5A, sizeof record.settings);
    const DeviceRecord untouched = record;
    // Starts as a value other than wxID_CANCEL, so the check below needs the result of ShowModal.
    int code = 0;
    wxTEST_DIALOG(
        {
            DialogConf dialog(main_frame(), &record);
            code = dialog.ShowModal();
        },
        ExpectDialogConf([](DialogConf *dialog) {
            type_text(dialog, "current_password", "tajne");
            type_text(dialog, "name", "Nowa nazwa");
            // Only the last part, 999, is wrong; password and name are good. Were fields stored
            // one by one as they passed, the record would already hold those two when the gateway
            // is refused.
            type_text(dialog, "gateway", "10.0.0.999");
            press_ok_refused(dialog);
            // The value returned here ends the modal dialog and becomes the result of ShowModal.
            return wxID_CANCEL;
        }));
    EXPECT_EQ(code, wxID_CANCEL);
    EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0);
}

// The keyboard alone: Return in a field is OK, Escape is Cancel,
// Ctrl+PageDown turns the page, Tab follows the controls' order.
TEST(ConfigDialog, WorksFromTheKeyboard)
{
    DeviceRecord record = make_record(GENERATION_OPTION, 0, 0);
    // Simulated keys go to whichever window has the focus, as real ones do. Hence SetFocus before
    // them and wxYield after them, to let the events be handled before anything is checked.
    wxUIActionSimulator keys;
    {
        ShownDialog shown(&record);
        DialogConf *dialog = &shown.dialog;
        wxTextCtrl *name = field(dialog, "name");
        // The page has to be in front before a field on it can take the focus.
        dialog->GetBookCtrl()->SetSelection(1);
        name->SetFocus();
        wxYield();
        ASSERT_TRUE(is_focused(name));
        keys.Char(WXK_PAGEDOWN, wxMOD_CONTROL);
        wxYield();
        EXPECT_EQ(current_tab(dialog), utf8("Sieć"));
        keys.Char(WXK_PAGEUP, wxMOD_CONTROL);
        wxYield();
        EXPECT_EQ(current_tab(dialog), utf8("Nazwa"));
        keys.Char(WXK_PAGEDOWN, wxMOD_CONTROL);
        wxYield();
        EXPECT_EQ(current_tab(dialog), utf8("Sieć"));

        wxChoice *link = control<wxChoice>(dialog, "ethernet_mode");
        link->SetFocus();
        wxYield();
        // The record's address mode is 0, so the three address fields are enabled; Tab passes over
        // disabled controls.
        const char *const order[] = {"address_mode", "ip_address", "subnet_mask", "gateway",
                                     "restrict_check"};
        for (const char *next : order) {
            keys.Char(WXK_TAB);
            wxYield();
            // The climb through the parents ends at a window with the wanted name, at the dialog
            // itself, or at null when nothing has the focus; the last two fail the check.
            wxWindow *focus = wxWindow::FindFocus();
            // A radio box takes the focus on its selected button.
            while (focus != nullptr && focus->GetName() != next && focus != dialog)
                focus = focus->GetParent();
            EXPECT_TRUE(focus != nullptr && focus->GetName() == next) << next;
        }

        field(dialog, "ip_address")->SetFocus();
        type_text(dialog, "ip_address", "10.1.1.1");
        wxYield();
        keys.Char(WXK_RETURN);
        wxYield();
        // A hidden dialog alone could also mean Cancel; the stored address checked after the block
        // shows it was OK.
        EXPECT_FALSE(dialog->IsShown());
    }
    const uint8_t ip[4] = {10, 1, 1, 1};
    EXPECT_EQ(std::memcmp(record.ip_address, ip, 4), 0);
    {
        ShownDialog shown(&record);
        DialogConf *dialog = &shown.dialog;
        type_text(dialog, "name", "Inna");
        // Escape is sent from a check box, not from the edited field, and still has to close the
        // dialog and drop the typed name.
        control<wxCheckBox>(dialog, "new_password_check")->SetFocus();
        wxYield();
        keys.Char(WXK_ESCAPE);
        wxYield();
        EXPECT_FALSE(dialog->IsShown());
    }
    EXPECT_EQ(text_of(record.name), "Hala 2");
}

// Return on a check box, a radio button or a choice is the control's, never
// OK: the dialog of an unprotected device opens with the focus on "Ustaw nowe
// hasło", where Return ticks the box as Space does.
TEST(ConfigDialog, ReturnOnACheckBoxOrChoiceIsNotOk)
{
    DeviceRecord record = make_record(GENERATION_OPTION, 0, 0);
    const DeviceRecord untouched = record;
    wxUIActionSimulator keys;
    ShownDialog shown(&record);
    DialogConf *dialog = &shown.dialog;
    // GTK shows a button pressed for a moment before it acts.
    auto press_return = [&] {
        keys.Char(WXK_RETURN);
        // Events are handled for half a second after the key. The wait also gives a dialog that
        // closes late the time to do so, before the tests assert that it is still shown.
        const wxLongLong until = wxGetLocalTimeMillis() + 500;
        while (wxGetLocalTimeMillis() < until) {
            wxYield();
            wxMilliSleep(10);
        }
    };
    wxCheckBox *check = control<wxCheckBox>(dialog, "new_password_check");
    check->SetFocus();
    wxYield();
    ASSERT_TRUE(is_focused(check));
    press_return();
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_TRUE(check->IsChecked());
    EXPECT_TRUE(field(dialog, "new_password")->IsEnabled());
    // A second Return clears the box again, and the new-password field follows it both times.
    press_return();
    EXPECT_FALSE(check->IsChecked());
    EXPECT_FALSE(field(dialog, "new_password")->IsEnabled());

    dialog->GetBookCtrl()->SetSelection(2);
    for (const char *name : {"ethernet_mode", "address_mode", "restrict_check"}) {
        dialog->FindWindow(name)->SetFocus();
        wxYield();
        press_return();
        EXPECT_TRUE(dialog->IsShown()) << name;
    }
    // Return leaves the selections of the list and the radio box where they were, while on the
    // last control it ticks the box, which is why restrict_ip is enabled below.
    EXPECT_EQ(control<wxChoice>(dialog, "ethernet_mode")->GetSelection(), 0);
    EXPECT_EQ(control<wxRadioBox>(dialog, "address_mode")->GetSelection(), 0);
    EXPECT_TRUE(field(dialog, "restrict_ip")->IsEnabled());
    // The controls have changed but no OK was given, so the record must not have.
    EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0);
}

// The dialog stands in the middle of the screen, wherever the main window is.
TEST(ConfigDialog, CentredOnTheScreen)
{
    const wxPoint before = main_frame()->GetPosition();
    // With the main window in the corner, a dialog centred on its parent would land away from the
    // middle of the screen and fail.
    main_frame()->Move(0, 0);
    DeviceRecord record = make_record(GENERATION_OPTION, 0, 0);
    DialogConf dialog(main_frame(), &record);
    // The screen, less the desktop's panels (none under Xvfb).
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // The dialog is never shown here, so its position must already be set once it is constructed.
    const wxRect placed = dialog.GetRect();
    // One pixel is allowed because integer halving drops the remainder: a width of 401 gives 200.
    EXPECT_NEAR(placed.x + placed.width / 2, screen.x + screen.width / 2, 1);
    EXPECT_NEAR(placed.y + placed.height / 2, screen.y + screen.height / 2, 1);
    // The main window is shared with the other tests, so it goes back to where it stood. The
    // EXPECT checks above do not leave the test when they fail, so this line is still reached.
    main_frame()->Move(before);
}

}  // namespace
