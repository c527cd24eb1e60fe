// The window in English (TRNETCFG_LANG=en, the catalogue of the build tree):
// menu with its keys, toolbar, list headers, status bar, the dialog's title
// and pages, a refused value's message, the toolkit's own words, and the
// language menu remembering the choice for the next start.
#include <wx/button.h>
#include <wx/config.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <fstream>
#include <iterator>
#include <libintl.h>

#include "dialog_conf_test.h"
#include "rules/display_text.h"
#include "rules/language.h"
#include "support/simulator.h"

namespace {

TEST(English, LanguageOfTheRun)
{
    EXPECT_EQ(language_in_use(), Language::english);
    EXPECT_EQ(main_frame()->GetTitle(), "trnetcfg - network configurator - version 2.1.2");
    EXPECT_EQ(main_frame()->GetStatusBar()->GetStatusText(), "Ready");
}

TEST(English, MenuKeepsItsKeys)
{
    wxMenuBar *menu_bar = main_frame()->GetMenuBar();
    ASSERT_EQ(menu_bar->GetMenuCount(), 3u);
    EXPECT_EQ(menu_bar->GetMenuLabel(0), "&Menu");
    EXPECT_EQ(menu_bar->GetMenuLabel(1), "&Help");
    EXPECT_EQ(menu_bar->GetMenuLabel(2), wxString::FromUTF8("&Język / Language"));
    const struct {
        int id;
        const char *label;  // with its mnemonic
        int key;
        const char *help;
    } items[] = {
        {ID_SEARCH, "&Search", 'S', "Search for every device in the local network segment"},
        {ID_CONFIGURE, "&Configure", 'C', "Configure the device selected in the list"},
        {ID_FIRMWARE, "&Firmware", 'F', "Load firmware into the selected device"},
        {wxID_EXIT, "E&xit", 'X', "Quit the program"},
    };
    for (const auto &item : items) {
        SCOPED_TRACE(item.label);
        wxMenuItem *menu_item = menu_bar->FindItem(item.id);
        ASSERT_NE(menu_item, nullptr);
        EXPECT_EQ(menu_item->GetItemLabel().BeforeFirst('\t'), item.label);
        EXPECT_EQ(menu_item->GetHelp(), item.help);
        wxAcceleratorEntry *key = menu_item->GetAccel();
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->GetFlags(), wxACCEL_ALT);
        EXPECT_EQ(key->GetKeyCode(), item.key);
        delete key;
    }
    EXPECT_EQ(menu_bar->FindItem(wxID_ABOUT)->GetItemLabelText(), "About");
    EXPECT_TRUE(menu_bar->IsChecked(ID_LANGUAGE_ENGLISH));
}

TEST(English, ToolbarAndListHeaders)
{
    wxToolBar *tool_bar = main_frame()->GetToolBar();
    const char *const labels[] = {"Search", "Configure", "Firmware"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tool_bar->GetToolByPos(i)->GetLabel(), labels[i]);
    EXPECT_EQ(tool_bar->GetToolByPos(4)->GetLabel(), "Help");
    const char *const headers[] = {"type", "no.", "name", "firmware", "MAC", "IP", "interface",
                                   "remarks"};
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        device_list_ctrl()->GetColumn(column, item);
        EXPECT_EQ(item.GetText(), headers[column]);
    }
}

TEST(English, SearchConfigureAndARefusedValue)
{
    Simulator simulator;
    SimDevice device = boot_device(2, 615, 1234, sim_mac(1));
    device.password = "Tajne";
    device.ip = {198, 18, 0, 9};
    simulator.devices = {device};
    ASSERT_TRUE(simulator.start());
    search();
    ASSERT_EQ(device_list_ctrl()->GetItemCount(), 1);
    EXPECT_EQ(main_frame()->GetStatusBar()->GetStatusText(), "Devices found: 1");
    EXPECT_TRUE(main_frame()->GetStatusBar()->GetStatusText(1).StartsWith("Searched on: "));
    EXPECT_EQ(cell(0, LIST_COLUMN_REMARKS), "password protected");

    select_device(device.mac);
    bool shown = false;
    wxTEST_DIALOG(configure(), ExpectDialogConf([&shown](DialogConf *dialog) {
                      shown = true;
                      EXPECT_EQ(dialog->GetTitle(), "TR-615 #1234 - configuration");
                      const char *const tabs[] = {"Password", "Name", "Network", "Ports", "Inputs"};
                      EXPECT_EQ(dialog->GetBookCtrl()->GetPageCount(), 5u);
                      for (int page = 0; page < 5; ++page)
                          EXPECT_EQ(tab_title(dialog, page), tabs[page]);
                      type_text(dialog, "current_password", "Tajne");
                      type_text(dialog, "ip_address", "198.18.0");
                      ShownMessage message;
                      bool closed = true;
                      wxTEST_DIALOG(closed = press_ok(dialog), ExpectMessage(&message));
                      EXPECT_FALSE(closed);
                      EXPECT_EQ(message.caption, "Error");
                      EXPECT_EQ(message.message, "Invalid IP address!");
                      return wxID_CANCEL;
                  }));
    EXPECT_TRUE(shown);
    device_list_ctrl()->DeleteAllItems();
}

// The toolkit's own words follow the program's language: wx's texts and
// GTK's, which draws the stock buttons of message boxes and dialogs.
TEST(English, ToolkitWordsAreEnglish)
{
    wxGenericProgressDialog progress("TR615 no. 1 - firmware", wxEmptyString, 100, main_frame(),
                                     wxPD_CAN_ABORT);
    auto *cancel = dynamic_cast<wxButton *>(progress.FindWindow(wxID_CANCEL));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->GetLabelText(), "Cancel");
    EXPECT_STREQ(std::getenv("LANGUAGE"), "en");
    EXPECT_STREQ(dgettext("gtk30", "_Cancel"), "_Cancel");
}

// The choice is remembered in the user's settings (here the test's own
// XDG_CONFIG_HOME) and holds from the next start, which the window says
// when the choice differs from the language it shows.
TEST(English, LanguageMenuRemembersTheChoice)
{
    ShownMessage message;
    wxCommandEvent polish(wxEVT_MENU, ID_LANGUAGE_POLISH);
    wxTEST_DIALOG(main_frame()->ProcessWindowEvent(polish), ExpectMessage(&message));
    EXPECT_EQ(remembered_language(), Language::polish);
    EXPECT_TRUE(message.message.Contains(wxString::FromUTF8("następnym uruchomieniu")));
    EXPECT_TRUE(message.message.Contains("started again"));
    // Still English until the next start.
    EXPECT_EQ(main_frame()->GetMenuBar()->GetMenuLabel(1), "&Help");

    // Back to the language shown: nothing to say.
    wxCommandEvent english(wxEVT_MENU, ID_LANGUAGE_ENGLISH);
    main_frame()->ProcessWindowEvent(english);
    EXPECT_EQ(remembered_language(), Language::english);
    // TRNETCFG_LANG is over the remembered choice.
    EXPECT_EQ(chosen_language(), Language::english);
    // In the file the window's settings are kept in, beside its other settings.
    wxConfigBase::Get()->Flush();
    const char *settings = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(settings, nullptr);
    std::ifstream file(std::string(settings) + "/trnetcfg.conf");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("language=en"), std::string::npos) << text;
}

}  // namespace
