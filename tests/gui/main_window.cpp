// The main window as it starts, the enabling of the commands that need a
// selected device, the error and About boxes, and the refresh of a row.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <libintl.h>

#include <cstring>

#include "comm/device_record.h"
#include "gui_test.h"

namespace {

// The zero fill makes fields that are not set below read as zero bytes and the texts as empty,
// terminated strings. Calls return equal but separate records, so a test that needs to tell two of
// them apart has to change a field or compare addresses.
DeviceRecord sample_record()
{
    DeviceRecord record;
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.model_name, "TR-615");
    std::strcpy(record.serial_text, "1234");
    std::strcpy(record.name, "Hala 2");
    std::strcpy(record.firmware_text, "1.5.1b2");
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::memcpy(record.mac, mac, sizeof mac);
    const uint8_t ip[4] = {192, 168, 1, 5};
    std::memcpy(record.ip_address, ip, sizeof ip);
    return record;
}

// Rows made by a test point at its own records; none may outlive it.
class MainWindow : public testing::Test {
protected:
    // gtest calls this after the test body, also when an ASSERT_ left the body early, so the next
    // test of this fixture starts without rows.
    void TearDown() override { device_list_ctrl()->DeleteAllItems(); }
};

// The toolkit's own words are Polish whatever the session's language (the
// tests run in the C locale): wx's texts from its catalogue, and GTK's,
// which draws the stock buttons of message boxes and dialogs, through gettext.
TEST_F(MainWindow, ToolkitWordsArePolish)
{
    // The generic dialog builds its button and labels as wx child windows, which the test can look
    // up. The two style flags are what make the Cancel button and the elapsed-time label exist. It
    // is never run modally, so no dialog hook is needed.
    wxGenericProgressDialog progress("TR615 nr 1 - firmware", wxEmptyString, 100, main_frame(),
                                     wxPD_CAN_ABORT | wxPD_ELAPSED_TIME);
    // The cast gives null both for a missing window and for one that is no button, so the one
    // ASSERT covers both before the label is read.
    auto *cancel = dynamic_cast<wxButton *>(progress.FindWindow(wxID_CANCEL));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->GetLabelText(), "Anuluj");
    bool elapsed_shown = false;
    // The label is looked for by its text among all children, and the flag stays true once one
    // matches, whatever children follow.
    for (wxWindow *child : progress.GetChildren())
        if (auto *text = dynamic_cast<wxStaticText *>(child))
            elapsed_shown = elapsed_shown || text->GetLabel() == utf8("Upłynęło już:");
    EXPECT_TRUE(elapsed_shown);
    // dgettext returns the key itself when it finds no translation, so a missing catalogue shows
    // up as "_Cancel" instead of passing unnoticed. The underscore marks the mnemonic and belongs
    // to the translated text too.
    EXPECT_STREQ(dgettext("gtk30", "_Cancel"), "_Anuluj");
    EXPECT_STREQ(dgettext("gtk30", "_Yes"), "_Tak");
    EXPECT_STREQ(dgettext("gtk30", "_No"), "_Nie");
}

// Reads the window as it starts, so it holds only while nothing before it has searched, resized
// the window or left rows in the list.
TEST_F(MainWindow, StartsWithTitleColumnsSizeAndReady)
{
    MainFrame *frame = main_frame();
    EXPECT_EQ(frame->GetTitle(), "trnetcfg - konfigurator sieciowy - wersja 2.1.2");
    EXPECT_TRUE(frame->IsShown());

    wxListCtrl *list = device_list_ctrl();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetId(), ID_DEVICE_LIST);
    EXPECT_TRUE(list->InReportView());
    // Several rows can be selected, for the commands on many devices.
    EXPECT_FALSE(list->HasFlag(wxLC_SINGLE_SEL));
    EXPECT_EQ(list->GetItemCount(), 0);
    // The six columns, then the interface and the remarks.
    const char *const headers[] = {"typ", "nr", "nazwa", "firmware", "MAC", "IP", "interfejs", "uwagi"};
    // Paired with the headers by index. The strings are only measured, never shown; the MAC and IP
    // ones have the shape of the longest text those columns hold.
    const char *const templates[] = {"XXXXXX",    "XXXXX",
                                     "XXXXXXXXXXXXXXXX", "VXX.XX.XX",
                                     "XX-XX-XX-XX-XX-XX", "XXX.XXX.XXX.XXX",
                                     "XXXXXXXXX", "XXXXXXXXXXXXXXXXXXXXXXXX"};
    // An ASSERT, because the loop below indexes the two arrays of eight by column.
    ASSERT_EQ(list->GetColumnCount(), 8);
    int columns_width = 0;
    for (int column = 0; column < 8; ++column) {
        wxListItem item;
        // GetColumn fills in only the fields named in the mask; without it the text and alignment
        // compared below would not be fetched.
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT);
        list->GetColumn(column, item);
        EXPECT_EQ(item.GetText(), headers[column]);
        EXPECT_EQ(item.GetAlign(), wxLIST_FORMAT_LEFT);
        columns_width += list->GetColumnWidth(column);
    }
    // Each column fits the widest text expected in it (not its header),
    // with the toolkit's own margin and 10 pixels more; the first one the
    // mark at the row's start too. The window opens wide enough for them
    // all; the last column takes what room the window gives beyond that.
    const int mark_width = 16 + 8;
    // The width that all eight columns need for their templates, independent of how far the last
    // one is stretched now.
    const int template_width = frame->device_list().template_width();
    int first_seven = 0;
    for (int column = 0; column < 8; ++column) {
        const int text_width = list->GetTextExtent(templates[column]).x;
        // The last column may be stretched, so its template share is derived, not read. When
        // column 7 is reached, first_seven already holds the sum of columns 0 to 6: with a
        // template width of 900 and 700 for those seven, 200 is what gets checked.
        const int width = column < 7 ? list->GetColumnWidth(column) : template_width - first_seven;
        EXPECT_GE(width, text_width + 10) << column;
        // The tolerance above text and 10 pixels is 16 for the toolkit's margin; column 0 may have
        // 24 more for the mark, so at most 50 pixels over its text against 26 for the others.
        EXPECT_LE(width, text_width + 10 + 16 + (column == 0 ? mark_width : 0)) << column;
        first_seven += column < 7 ? width : 0;
    }
    EXPECT_GE(list->GetColumnWidth(7), template_width - first_seven);
    // With 900 for the templates, 700 for the first seven and a last column stretched to 230, the
    // sum must be 930; unstretched it is exactly 900.
    EXPECT_EQ(columns_width, std::max(template_width, first_seven + list->GetColumnWidth(7)));

    const wxSize size = frame->GetSize();
    // A template width of 900 gives a window of 920 by 690. The height multiplies before it
    // divides, so the integer division drops less than one pixel.
    EXPECT_EQ(size.x, template_width + 20);
    EXPECT_EQ(size.y, 3 * (template_width + 20) / 4);

    // The second field names the interfaces a search looked on.
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 2);
    // Without an argument GetStatusText reads field 0.
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(), "Ready");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "");
}

TEST_F(MainWindow, MenuAndToolbarCarryTheCommands)
{
    wxMenuBar *menu_bar = main_frame()->GetMenuBar();
    ASSERT_NE(menu_bar, nullptr);
    ASSERT_EQ(menu_bar->GetMenuCount(), 2u);
    EXPECT_EQ(menu_bar->GetMenuLabel(0), "&Menu");
    EXPECT_EQ(menu_bar->GetMenuLabel(1), "&Pomoc");
    // The label is the raw one: "&" before the mnemonic letter and, after a tab, the accelerator.
    struct Item {
        int id;
        const char *label;
        const char *help;
    };
    const Item items[] = {
        {ID_SEARCH, "&Szukaj\tAlt-S", "Wyszukaj wszystkie urządzenia w lokalnym segmencie sieci"},
        {ID_CONFIGURE, "&Konfiguracja\tAlt-C", "Konfiguruj urządzenie wybrane z listy"},
        {ID_FIRMWARE, "&Firmware\tAlt-F", "Ładowanie firmware do wybranego urządzenia"},
        {ID_FIRMWARE_PARALLEL, "Ładowanie &równoległe…", "Do ilu urządzeń naraz ładować firmware"},
        {ID_SAVE_SETTINGS, "&Zapisz ustawienia…",
         "Zapisz do pliku ustawienia wybranych urządzeń (wszystkich, gdy nie wybrano żadnego)"},
        {ID_LOAD_SETTINGS, "W&czytaj ustawienia…",
         "Wczytaj ustawienia urządzeń z pliku i zmień te, które się różnią"},
        {ID_NUMBER_ADDRESSES, "&Adresy po kolei…",
         "Nadaj wybranym urządzeniom kolejne statyczne adresy IP"},
        {ID_CHANGE_LOG, "&Dziennik zmian…", "Pokaż dziennik zmian ustawień i ładowania firmware"},
        {wxID_EXIT, "&Wyjście\tAlt-X", "Zakończ działanie programu"},
        {wxID_ABOUT, "&O programie\tF1", "Informacje o programie"},
    };
    for (const Item &item : items) {
        SCOPED_TRACE(item.label);
        // The menu bar searches all its menus by id, so this finds an item without saying which
        // menu holds it.
        wxMenuItem *menu_item = menu_bar->FindItem(item.id);
        ASSERT_NE(menu_item, nullptr);
        // GetItemLabel keeps "&" and the accelerator, so a changed shortcut fails here as well;
        // GetItemLabelText would strip them.
        EXPECT_EQ(menu_item->GetItemLabel(), utf8(item.label));
        EXPECT_EQ(menu_item->GetHelp(), utf8(item.help));
        EXPECT_FALSE(menu_item->IsCheckable());
    }
    wxMenu *menu = menu_bar->GetMenu(0);
    // Separators count as items: the two at positions 4 and 9 leave nine places for commands. The
    // ASSERT keeps the position lookups below in range.
    ASSERT_EQ(menu->GetMenuItemCount(), 11u);
    EXPECT_TRUE(menu->FindItemByPosition(4)->IsSeparator());
    EXPECT_TRUE(menu->FindItemByPosition(9)->IsSeparator());

    wxToolBar *tool_bar = main_frame()->GetToolBar();
    ASSERT_NE(tool_bar, nullptr);
    EXPECT_EQ(tool_bar->GetName(), "toolbar");
    // In toolbar order; a null label stands for a separator.
    const struct {
        int id;
        const char *label;
    } tools[] = {{ID_SEARCH, "Szukaj"}, {ID_CONFIGURE, "Konfiguracja"}, {ID_FIRMWARE, "Firmware"},
                 {wxID_NONE, nullptr}, {wxID_ABOUT, "Pomoc"}};
    ASSERT_EQ(tool_bar->GetToolsCount(), 5u);
    for (size_t position = 0; position < 5; ++position) {
        const wxToolBarToolBase *tool = tool_bar->GetToolByPos(static_cast<int>(position));
        // A separator has no id, label or help to compare, so the rest of the loop is skipped for
        // it.
        if (tools[position].label == nullptr) {
            EXPECT_TRUE(tool->IsSeparator());
            continue;
        }
        EXPECT_EQ(tool->GetId(), tools[position].id);
        EXPECT_EQ(tool->GetLabel(), tools[position].label);
        // The expected text comes from the menu item with the same id, so a tool and its menu
        // command have to keep the same help.
        EXPECT_EQ(tool->GetShortHelp(), menu_bar->FindItem(tool->GetId())->GetHelp());
        EXPECT_EQ(tool->GetLongHelp(), tool->GetShortHelp());
        EXPECT_EQ(tool->GetNormalBitmap().GetSize(), wxSize(16, 15));
    }
}

TEST_F(MainWindow, ConfigureAndFirmwareNeedASelectedRow)
{
    MainFrame *frame = main_frame();
    wxMenuBar *menu_bar = frame->GetMenuBar();
    wxToolBar *tool_bar = frame->GetToolBar();
    // Configure is enabled with one selected row, Firmware with one or more.
    const auto expect_enabled = [&](bool configure, bool firmware) {
        // Enabled states are normally refreshed in idle time, which this test never reaches.
        // Without this call the checks would see the states from before the selection changed; the
        // recursion carries the update to child windows such as the toolbar.
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        for (auto [id, enabled] :
             {std::pair{ID_CONFIGURE, configure}, std::pair{ID_FIRMWARE, firmware}}) {
            EXPECT_EQ(menu_bar->IsEnabled(id), enabled) << "menu item " << id;
            EXPECT_EQ(tool_bar->GetToolEnabled(id), enabled) << "tool " << id;
        }
        // These commands must stay enabled whatever is selected. The casts give the braced list a
        // single element type, int.
        for (int id : {ID_SEARCH, int(wxID_ABOUT)})
            EXPECT_TRUE(tool_bar->GetToolEnabled(id)) << "tool " << id;
        for (int id : {ID_SEARCH, int(wxID_ABOUT), int(wxID_EXIT)})
            EXPECT_TRUE(menu_bar->IsEnabled(id)) << "menu item " << id;
    };

    expect_enabled(false, false);
    DeviceRecord first = sample_record();
    DeviceRecord second = sample_record();
    // With false show_device adds a row, and the new row is not selected, as the next check shows.
    frame->show_device(&first, false);
    frame->show_device(&second, false);
    expect_enabled(false, false);
    EXPECT_EQ(frame->selected_device(), nullptr);

    // The last argument is the mask: only the selected bit changes, and a state of 0 with the same
    // mask, as used further down, clears it.
    device_list_ctrl()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    expect_enabled(true, true);
    EXPECT_EQ(frame->selected_device(), &second);

    // Two rows: Configure acts on one device, Firmware and the addresses on both.
    device_list_ctrl()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    expect_enabled(false, true);
    // Null stands for several selected rows just as for none, so a null result does not mean that
    // the selection is empty.
    EXPECT_EQ(frame->selected_device(), nullptr);
    // The records come in row order, not in the order of selection: row 1 was selected before row
    // 0.
    EXPECT_EQ(frame->device_list().selected_records(),
              (std::vector<DeviceRecord *>{&first, &second}));
    EXPECT_TRUE(menu_bar->IsEnabled(ID_NUMBER_ADDRESSES));

    device_list_ctrl()->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    device_list_ctrl()->SetItemState(1, 0, wxLIST_STATE_SELECTED);
    expect_enabled(false, false);
    EXPECT_EQ(frame->selected_device(), nullptr);
    EXPECT_FALSE(menu_bar->IsEnabled(ID_NUMBER_ADDRESSES));
    // Saving and loading settings do not depend on a selection; with none, saving covers all
    // devices, as the command's help says.
    EXPECT_TRUE(menu_bar->IsEnabled(ID_SAVE_SETTINGS));
    EXPECT_TRUE(menu_bar->IsEnabled(ID_LOAD_SETTINGS));

    // Ctrl+A selects every row.
    wxCommandEvent select_all(wxEVT_MENU, wxID_SELECTALL);
    // The handler runs before this call returns, so the selection can be counted at once.
    frame->ProcessWindowEvent(select_all);
    EXPECT_EQ(device_list_ctrl()->GetSelectedItemCount(), 2);
    expect_enabled(false, true);
}

// Four codes have a text of their own; the others, negative ones included, fall back to the number
// printed with its sign.
TEST_F(MainWindow, ShowErrorPicksTheTextForTheCode)
{
    const struct {
        int code;
        const char *text;
    } cases[] = {
        {86, "Nieprawidłowe hasło !"},
        {1460, "Brak komunikacji !"},
        {13, "Nieprawidłowy plik !"},
        {8, "Brak pamięci !"},
        {10038, "error code #10038"},
        {995, "error code #995"},
        {-1, "error code #-1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // A new record for each case, so a box shown for an earlier code cannot satisfy a later
        // one. ExpectMessage keeps only the pointer and fills the record in when the box is
        // invoked.
        ShownMessage shown;
        wxTEST_DIALOG(main_frame()->show_error(c.code), ExpectMessage(&shown));
        ASSERT_TRUE(shown.shown);
        EXPECT_EQ(shown.message, utf8(c.text));
        EXPECT_EQ(shown.caption, utf8("Błąd"));
        // The style combines several groups of flags, so each check masks out its own: here the
        // icon, below the buttons, where equality with wxOK also rules out Cancel and Yes/No.
        EXPECT_EQ(shown.style & wxICON_MASK, wxICON_ERROR);
        EXPECT_EQ(shown.style & (wxOK | wxCANCEL | wxYES_NO), wxOK);
        EXPECT_EQ(shown.parent, main_frame());
    }
}

TEST_F(MainWindow, AboutShowsNameAndVersion)
{
    ShownMessage shown;
    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    wxTEST_DIALOG(main_frame()->ProcessWindowEvent(about), ExpectMessage(&shown));
    ASSERT_TRUE(shown.shown);
    EXPECT_EQ(shown.caption, "O programie");
    // The window's title is expected to carry the same version number, so a new version changes
    // both tests.
    EXPECT_EQ(shown.message, "Konfigurator sieciowy\nwersja 2.1.2 (2009-07-29)");
    EXPECT_EQ(shown.style & (wxOK | wxCANCEL | wxYES_NO), wxOK);
    EXPECT_TRUE(shown.style & wxCENTRE);
}

TEST_F(MainWindow, ExitClosesTheWindowWithoutAsking)
{
    // A second window, so that the application's own stays for the other tests.
    MainFrame *other = new MainFrame("other");
    bool asked = false;
    // A handler bound at run time is asked before the class's own event table. Skip passes the
    // event on; without it the frame would not be closed.
    other->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent &event) {
        asked = true;
        // An event that cannot be vetoed means the close was forced, so no handler can keep the
        // window open.
        EXPECT_FALSE(event.CanVeto());
        event.Skip();
    });
    wxCommandEvent exit(wxEVT_MENU, wxID_EXIT);
    other->ProcessWindowEvent(exit);
    EXPECT_TRUE(asked);
    // Destroying a top-level window only queues it for deletion, so the pointer is still valid
    // here.
    EXPECT_TRUE(wxPendingDelete.Member(other));
    // Idle processing deletes the queued window. Afterwards the pointer serves only for the
    // comparison of addresses below and must not be dereferenced. The handler's reference to the
    // local flag ends with the window, before the test returns.
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(wxPendingDelete.Member(other));
}

TEST_F(MainWindow, RowShowsTheRecord)
{
    DeviceRecord record = sample_record();
    EXPECT_EQ(main_frame()->show_device(&record, false), 0);
    ASSERT_EQ(device_list_ctrl()->GetItemCount(), 1);
    EXPECT_EQ(cell(0, 0), "TR-615");
    EXPECT_EQ(cell(0, 1), "1234");
    EXPECT_EQ(cell(0, 2), "Hala 2");
    EXPECT_EQ(cell(0, 3), "1.5.1b2");
    // Bytes are written as two uppercase hex digits, so 0x00 keeps both zeros.
    EXPECT_EQ(cell(0, 4), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(cell(0, 5), "192.168.1.5");
    // The row hands back the very record it was given, not a copy, which is why a record has to
    // stay alive as long as its row is used.
    EXPECT_EQ(main_frame()->device_list().record_at(0), &record);
}

TEST_F(MainWindow, RefreshUpdatesColumnsOneToFiveOfTheRecordsRow)
{
    MainFrame *frame = main_frame();
    DeviceRecord first = sample_record();
    DeviceRecord second = sample_record();
    std::strcpy(second.name, "Kotłownia");
    frame->show_device(&first, false);
    frame->show_device(&second, false);

    std::strcpy(second.model_name, "TR-999");
    std::strcpy(second.serial_text, "4321");
    std::strcpy(second.name, "Magazyn");
    std::strcpy(second.firmware_text, "2.0.0");
    // The MAC and IP change along with the texts, so the refresh cannot find the row by their old
    // values.
    const uint8_t mac[6] = {0xFF, 0xEE, 0x0D, 0x0C, 0x0B, 0x0A};
    std::memcpy(second.mac, mac, sizeof mac);
    const uint8_t ip[4] = {10, 0, 255, 1};
    std::memcpy(second.ip_address, ip, sizeof ip);
    // The result is 0 although the row refreshed has index 1, so it is not a row number.
    EXPECT_EQ(frame->show_device(&second, true), 0);

    ASSERT_EQ(device_list_ctrl()->GetItemCount(), 2);
    // The model name in the record is now "TR-999", but a refresh leaves column 0 as it was when
    // the row was added.
    EXPECT_EQ(cell(1, 0), "TR-615");
    EXPECT_EQ(cell(1, 1), "4321");
    EXPECT_EQ(cell(1, 2), "Magazyn");
    EXPECT_EQ(cell(1, 3), "2.0.0");
    EXPECT_EQ(cell(1, 4), "FF-EE-0D-0C-0B-0A");
    EXPECT_EQ(cell(1, 5), "10.0.255.1");
    // The other row is untouched.
    EXPECT_EQ(cell(0, 1), "1234");
    EXPECT_EQ(cell(0, 2), "Hala 2");
    EXPECT_EQ(cell(0, 5), "192.168.1.5");

    // A record without a row changes nothing and adds no row.
    DeviceRecord stranger = sample_record();
    std::strcpy(stranger.name, "Obcy");
    EXPECT_EQ(frame->show_device(&stranger, true), 0);
    EXPECT_EQ(device_list_ctrl()->GetItemCount(), 2);
    EXPECT_EQ(cell(0, 2), "Hala 2");
    EXPECT_EQ(cell(1, 2), "Magazyn");
}

TEST_F(MainWindow, TextThatIsNotUtf8ShowsAsAnEmptyCell)
{
    DeviceRecord record = sample_record();
    // 0xB3 can only continue a UTF-8 sequence, and no lead byte precedes it, so the conversion of
    // the whole string fails.
    std::strcpy(record.name, "Hala \xB3\xF3\xBF");  // an 8-bit code page, not UTF-8
    std::strcpy(record.firmware_text, "1.5.1");
    main_frame()->show_device(&record, false);
    // The valid start "Hala " is lost too: the text converts as a whole or not at all. The cells
    // checked below show that the failure stays within its own column.
    EXPECT_EQ(cell(0, 2), "");
    EXPECT_EQ(cell(0, 0), "TR-615");
    EXPECT_EQ(cell(0, 3), "1.5.1");
    EXPECT_EQ(cell(0, 4), "00-1A-2B-3C-4D-5E");
}

}  // namespace
