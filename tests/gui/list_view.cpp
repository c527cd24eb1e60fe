// The device list as a technician handles it, in a private network with the
// device simulator: the keyboard back on the list after a command, a right
// click on a row and off the rows, the last column taking the room the
// window gives, a row's whole remarks under the pointer, and the marking of
// a row with a problem, legible in light and dark themes alike.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/time.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialog_conf_test.h"
#include "gui_test.h"
#include "support/simulator.h"

namespace {

void run_command(int id)
{
    wxCommandEvent command(wxEVT_MENU, id);
    main_frame()->ProcessWindowEvent(command);
}

long selected_row()
{
    return device_list_ctrl()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

// Lets the toolkit run until the check holds or three seconds have gone:
// what the X server is given (keys, pointer moves, sizes) comes back as
// events in turns of the event loop.
bool wait_for(const std::function<bool()> &check)
{
    const wxLongLong give_up = wxGetLocalTimeMillis() + 3000;
    while (!check() && wxGetLocalTimeMillis() < give_up) {
        wxYield();
        wxMilliSleep(5);
    }
    return check();
}

// The window that draws the rows: the list's child under the column headers.
wxWindow *rows_window()
{
    wxWindow *rows = nullptr;
    for (wxWindow *child : device_list_ctrl()->GetChildren())
        if (rows == nullptr || child->GetPosition().y > rows->GetPosition().y)
            rows = child;
    return rows;
}

// The middle of a row, on the screen.
wxPoint row_on_screen(long row)
{
    wxRect rect;
    EXPECT_TRUE(device_list_ctrl()->GetItemRect(row, rect));
    return device_list_ctrl()->ClientToScreen(rect.GetPosition() + wxSize(40, rect.height / 2));
}

// What a modal dialog does to the main window while it is up: every other
// window disabled, the keyboard in the dialog.
void hold_modally(wxWindow *dialog, wxWindow *focus)
{
    wxWindowDisabler disabler(dialog);
    focus->SetFocus();
    wait_for([focus] { return wxWindow::FindFocus() == focus; });
}

// A message box that, while it is up, is modal as a real one is: a window of
// the test's own stands in for it (the toolkit's box is never shown here).
class ModalMessage : public wxExpectModalBase<wxMessageDialog, ModalMessage> {
protected:
    int OnInvoked(wxMessageDialog *) const override
    {
        wxDialog *box = new wxDialog(nullptr, wxID_ANY, wxS("komunikat"));
        wxButton *ok = new wxButton(box, wxID_OK, wxS("OK"));
        box->Show();
        hold_modally(box, ok);
        box->Destroy();
        wxYield();
        return wxID_OK;
    }
};

class ListView : public testing::Test {
protected:
    void SetUp() override
    {
        // In the private network's subnet (198.18.0.0/24), two on one
        // address: both rows have remarks, the others none.
        for (uint32_t i = 1; i <= 4; ++i) {
            SimDevice device = boot_device(2, 615, 100 + i, sim_mac(i));
            device.ip = {198, 18, 0, uint8_t(i == 3 ? 12 : 10 + i)};
            device.mask = {255, 255, 255, 0};
            sim.devices.push_back(device);
        }
        ASSERT_TRUE(sim.start());
        search();
        ASSERT_EQ(device_list_ctrl()->GetItemCount(), 4);
    }
    Simulator sim;
};

// About, the configuration dialog (cancelled, or confirmed by its message
// box) and an error box each take the keyboard; afterwards the first Down
// selects the next row.
TEST_F(ListView, TheFirstKeyAfterADialogMovesTheSelection)
{
    device_list_ctrl()->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    device_list_ctrl()->SetFocus();
    wxYield();
    auto modal = [](int answer) {
        return [answer](DialogConf *dialog) {
            hold_modally(dialog, dialog->FindWindow(wxID_OK));
            return answer;
        };
    };
    const auto cancel = modal(wxID_CANCEL), accept = modal(wxID_OK);
    struct Case {
        const char *what;
        std::function<void()> command;
    } cases[] = {
        {"About", [] { wxTEST_DIALOG(run_command(wxID_ABOUT), ModalMessage()); }},
        {"Configure cancelled",
         [&] { wxTEST_DIALOG(run_command(ID_CONFIGURE), ExpectDialogConf(cancel)); }},
        {"Configure confirmed",
         [&] {
             wxTEST_DIALOG(run_command(ID_CONFIGURE), ExpectDialogConf(accept), ModalMessage());
         }},
    };
    long row = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.command();
        wxUIActionSimulator keys;
        keys.Char(WXK_DOWN);
        EXPECT_TRUE(wait_for([row] { return selected_row() == row + 1; }));
        row = selected_row();
    }
    // An error box: the devices are silent now, the write times out.
    sim.stop();
    // Row 0 alone, as a click selects it (row -1 stands for every row).
    device_list_ctrl()->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    device_list_ctrl()->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    wxTEST_DIALOG(run_command(ID_CONFIGURE), ExpectDialogConf(accept), ModalMessage());
    wxUIActionSimulator keys;
    keys.Char(WXK_DOWN);
    EXPECT_TRUE(wait_for([] { return selected_row() == 1; }));
}

// Several rows from the keyboard: Shift with an arrow key adds the next
// row, Ctrl+A selects every row; Configure then waits for one row.
TEST_F(ListView, ShiftArrowAndCtrlASelectSeveralRows)
{
    DeviceListView &list = main_frame()->device_list();
    device_list_ctrl()->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    device_list_ctrl()->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list.take_keyboard();
    wait_for([] { return wxWindow::FindFocus() != nullptr; });
    // An arrow key selects the next row alone; Shift with it adds the one after.
    wxUIActionSimulator keys;
    keys.Char(WXK_DOWN);
    EXPECT_TRUE(wait_for([] { return selected_row() == 1; }));
    keys.Char(WXK_DOWN, wxMOD_SHIFT);
    EXPECT_TRUE(wait_for([] { return device_list_ctrl()->GetSelectedItemCount() == 2; }));
    EXPECT_EQ(list.selected_records(),
              (std::vector<DeviceRecord *>{list.record_at(1), list.record_at(2)}));
    EXPECT_EQ(main_frame()->selected_device(), nullptr);
    keys.Char('A', wxMOD_CONTROL);
    EXPECT_TRUE(wait_for([] { return device_list_ctrl()->GetSelectedItemCount() == 4; }));
    main_frame()->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(main_frame()->GetMenuBar()->IsEnabled(ID_CONFIGURE));
    EXPECT_TRUE(main_frame()->GetMenuBar()->IsEnabled(ID_NUMBER_ADDRESSES));
    // A new search starts with no row selected, even after every row was.
    search();
    EXPECT_EQ(device_list_ctrl()->GetItemCount(), 4);
    EXPECT_EQ(device_list_ctrl()->GetSelectedItemCount(), 0);
}

// A right click on a row that is not selected selects it, and the menu's
// commands act on it; off the rows the menu offers what concerns the whole
// list, and its "Kopiuj" copies every row whatever is selected.
TEST_F(ListView, RightClickSelectsTheRowUnderThePointer)
{
    DeviceListView &list = main_frame()->device_list();
    device_list_ctrl()->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);

    // The right button as the user presses it: the menu's place is where
    // the toolkit says the click was.
    wxPoint clicked = wxDefaultPosition;
    auto note_menu = [&](wxContextMenuEvent &event) { clicked = event.GetPosition(); };
    device_list_ctrl()->Bind(wxEVT_CONTEXT_MENU, note_menu);
    wxUIActionSimulator mouse;
    mouse.MouseMove(row_on_screen(2));
    mouse.MouseClick(wxMOUSE_BTN_RIGHT);
    const bool menu_asked = wait_for([&] { return clicked != wxDefaultPosition; });
    device_list_ctrl()->Unbind(wxEVT_CONTEXT_MENU, note_menu);
    ASSERT_TRUE(menu_asked);

    std::unique_ptr<wxMenu> menu = list.context_menu_at(clicked);
    EXPECT_EQ(selected_row(), 2);
    // Whether or not the toolkit selected the row on its own.
    menu = list.context_menu_at(row_on_screen(1));
    EXPECT_EQ(selected_row(), 1);
    menu = list.context_menu_at(row_on_screen(2));
    EXPECT_EQ(selected_row(), 2);
    EXPECT_EQ(device_list_ctrl()->GetSelectedItemCount(), 1);
    EXPECT_EQ(main_frame()->selected_device(), list.record_at(2));
    ASSERT_EQ(menu->GetMenuItemCount(), 7u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetId(), ID_CONFIGURE);

    // On the selected row the selection stays.
    menu = list.context_menu_at(row_on_screen(2));
    EXPECT_EQ(selected_row(), 2);
    EXPECT_EQ(menu->GetMenuItemCount(), 7u);

    // Below the last row.
    wxRect last;
    ASSERT_TRUE(device_list_ctrl()->GetItemRect(3, last));
    const wxPoint below = device_list_ctrl()->ClientToScreen(
        wxPoint(last.x + 40, last.GetBottom() + 3 * last.height));
    menu = list.context_menu_at(below);
    EXPECT_EQ(selected_row(), 2);
    ASSERT_EQ(menu->GetMenuItemCount(), 4u);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetId(), ID_COPY_ALL);
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabelText(), "Kopiuj");
    EXPECT_EQ(menu->FindItemByPosition(1)->GetId(), ID_SAVE_LIST);
    EXPECT_EQ(menu->FindItemByPosition(1)->GetItemLabelText(), utf8("Zapisz listę…"));
    // Off the rows, the settings of every row, as "Kopiuj" there copies every row.
    EXPECT_EQ(menu->FindItemByPosition(3)->GetId(), ID_SAVE_ALL_SETTINGS);
    EXPECT_EQ(menu->FindItemByPosition(3)->GetItemLabelText(), utf8("Zapisz ustawienia…"));
    run_command(ID_COPY_ALL);
    wxClipboardLocker clipboard;
    ASSERT_TRUE(!!clipboard);
    wxTextDataObject copied;
    ASSERT_TRUE(wxTheClipboard->GetData(copied));
    EXPECT_EQ(copied.GetText().Freq('\n'), 5u);  // the header and the four rows

    // From the keyboard: the selected row's menu.
    EXPECT_EQ(list.context_menu_at(wxDefaultPosition)->GetMenuItemCount(), 7u);

    // Several rows selected: a click on one of them keeps them all for the
    // menu's commands, a click on another row selects that row alone.
    device_list_ctrl()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    menu = list.context_menu_at(row_on_screen(1));
    EXPECT_EQ(list.selected_records(),
              (std::vector<DeviceRecord *>{list.record_at(1), list.record_at(2)}));
    menu = list.context_menu_at(row_on_screen(3));
    EXPECT_EQ(list.selected_records(), (std::vector<DeviceRecord *>{list.record_at(3)}));
}

// The last column takes the width the window leaves when it grows, and
// keeps its own when the window shrinks again.
TEST_F(ListView, LastColumnTakesTheRoomLeft)
{
    wxListCtrl *list = device_list_ctrl();
    const int first_width = list->GetColumnWidth(LIST_COLUMN_REMARKS);
    auto others = [list] {
        int width = 0;
        for (int column = 0; column < LIST_COLUMN_REMARKS; ++column)
            width += list->GetColumnWidth(column);
        return width;
    };
    const wxSize size = main_frame()->GetSize();
    main_frame()->SetSize(size.x + 300, size.y);
    EXPECT_TRUE(wait_for([&] {
        return list->GetColumnWidth(LIST_COLUMN_REMARKS) ==
               rows_window()->GetClientSize().x - others();
    }));
    EXPECT_GE(list->GetColumnWidth(LIST_COLUMN_REMARKS), first_width + 250);

    main_frame()->SetSize(size);
    EXPECT_TRUE(wait_for([&] {
        return list->GetColumnWidth(LIST_COLUMN_REMARKS) ==
               std::max(first_width, rows_window()->GetClientSize().x - others());
    }));
    EXPECT_LE(list->GetColumnWidth(LIST_COLUMN_REMARKS), first_width + 10);
}

// Over a row with remarks the pointer shows them whole; over one without,
// nothing.
TEST_F(ListView, TheRowUnderThePointerShowsItsWholeRemarks)
{
    long shared = -1, alone = -1;
    for (long row = 0; row < 4; ++row)
        (cell(row, LIST_COLUMN_REMARKS).empty() ? alone : shared) = row;
    ASSERT_NE(shared, -1);
    ASSERT_NE(alone, -1);
    const wxString remarks = cell(shared, LIST_COLUMN_REMARKS);
    ASSERT_TRUE(remarks.StartsWith(wxS("ten sam adres IP co ")));

    auto tooltip = [] {
        const wxToolTip *tip = rows_window()->GetToolTip();
        return tip == nullptr ? wxString() : tip->GetTip();
    };
    wxUIActionSimulator mouse;
    mouse.MouseMove(row_on_screen(shared));
    EXPECT_TRUE(wait_for([&] { return tooltip() == remarks; })) << tooltip();
    mouse.MouseMove(row_on_screen(alone));
    EXPECT_TRUE(wait_for([&] { return tooltip().empty(); })) << tooltip();
}

// WCAG's contrast of two colours: 1 to 21; 4.5 is enough for body text.
double contrast(const wxColour &a, const wxColour &b)
{
    auto luminance = [](const wxColour &colour) {
        auto linear = [](unsigned char channel) {
            const double c = channel / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.Red()) + 0.7152 * linear(colour.Green()) +
               0.0722 * linear(colour.Blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double distance(const wxColour &a, const wxColour &b)
{
    return std::hypot(a.Red() - b.Red(), a.Green() - b.Green(), a.Blue() - b.Blue());
}

// A row with a problem reads as well as the others and never as selected:
// in GTK's light and dark themes, Windows' and a high-contrast one, the
// list's text stays legible on the tint, and the tint stands apart from the
// list's background and from the selection.
TEST(ProblemTint, StaysLegibleAndUnlikeTheSelection)
{
    struct Theme {
        const char *name;
        wxColour background, text, selection;
    } themes[] = {
        {"light", wxColour(255, 255, 255), wxColour(0, 0, 0), wxColour(53, 132, 228)},
        {"dark", wxColour(36, 36, 36), wxColour(255, 255, 255), wxColour(53, 132, 228)},
        {"dark grey", wxColour(48, 48, 48), wxColour(238, 238, 236), wxColour(21, 83, 158)},
        {"Windows", wxColour(255, 255, 255), wxColour(0, 0, 0), wxColour(0, 120, 215)},
        {"high contrast", wxColour(0, 0, 0), wxColour(255, 255, 255), wxColour(26, 235, 255)},
        {"this session", wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX),
         wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT),
         wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)},
    };
    for (const Theme &theme : themes) {
        SCOPED_TRACE(theme.name);
        const wxColour tint = problem_tint(theme.background);
        EXPECT_GE(contrast(theme.text, tint), 4.5);
        EXPECT_GE(distance(tint, theme.background), 35);
        EXPECT_GE(distance(tint, theme.selection), 100);
    }
}

// The rows of the shared address carry the mark and the tint, the others
// neither; the mark is the toolkit's warning icon.
TEST_F(ListView, RowsWithAProblemAreMarked)
{
    wxListCtrl *list = device_list_ctrl();
    int marked = 0;
    for (long row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const bool problem = !cell(row, LIST_COLUMN_REMARKS).empty();
        marked += problem;
        wxListItem item;
        item.SetId(row);
        item.SetMask(wxLIST_MASK_IMAGE);
        ASSERT_TRUE(list->GetItem(item));
        EXPECT_EQ(item.GetImage(), problem ? ROW_MARK_PROBLEM : ROW_MARK_NONE);
        const wxColour background = list->GetItemBackgroundColour(row);
        if (problem)
            EXPECT_EQ(background, problem_tint(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)));
        else
            EXPECT_FALSE(background.IsOk() &&
                         background ==
                             problem_tint(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX)));
    }
    EXPECT_EQ(marked, 2);
}

}  // namespace
