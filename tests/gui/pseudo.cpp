// The window with the catalogue that brackets every text of po/trnetcfg.pot
// (TRNETCFG_LANG=en, tests/CMakeLists.txt): the main window after a search,
// the configuration dialog of every kind of device with every page, and the
// message boxes show no word outside brackets, so no text escaped the lookup.
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobox.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_ids.h"
#include "dialog_conf_test.h"
#include "support/simulator.h"

namespace {

// What is left of a text when every bracketed part is taken out, innermost
// first, and what no catalogue holds (the devices' own texts, addresses,
// numbers): the letters that escaped the lookup.
wxString escaped_letters(wxString text, const std::vector<wxString> &not_texts)
{
    for (const wxString &data : not_texts)
        if (!data.empty())
            text.Replace(data, wxS(" "));
    // A path names a file, in no language.
    for (size_t slash; (slash = text.find(wxS(" /"))) != wxString::npos || text.StartsWith(wxS("/"));) {
        const size_t start = text.StartsWith(wxS("/")) ? 0 : slash + 1;
        const size_t end = text.find_first_of(wxS(" \n"), start);
        text.erase(start, end == wxString::npos ? wxString::npos : end - start);
    }
    for (bool changed = true; changed;) {
        changed = false;
        const size_t close = text.find(']');
        if (close == wxString::npos)
            break;
        const size_t open = text.rfind('[', close);
        if (open == wxString::npos)
            break;
        text.erase(open, close - open + 1);
        changed = true;
    }
    wxString letters;
    for (const wxUniChar c : text)
        if (wxIsalpha(c))
            letters += c;
    return letters;
}

// Every text a user reads in a window and its children: titles, labels,
// the items of choices and radio boxes, the tabs. Text fields hold values,
// and the OK and Cancel buttons carry the toolkit's words.
void collect_texts(wxWindow *window, std::vector<wxString> *texts)
{
    if (auto *book = dynamic_cast<wxBookCtrlBase *>(window))
        for (size_t page = 0; page < book->GetPageCount(); ++page)
            texts->push_back(book->GetPageText(page));
    if (auto *radio = dynamic_cast<wxRadioBox *>(window)) {
        texts->push_back(radio->GetLabel());
        for (unsigned item = 0; item < radio->GetCount(); ++item)
            texts->push_back(radio->GetString(item));
    } else if (auto *choice = dynamic_cast<wxChoice *>(window)) {
        for (unsigned item = 0; item < choice->GetCount(); ++item)
            texts->push_back(choice->GetString(item));
    } else if (dynamic_cast<wxStaticText *>(window) != nullptr ||
               dynamic_cast<wxStaticBox *>(window) != nullptr ||
               dynamic_cast<wxCheckBox *>(window) != nullptr ||
               (dynamic_cast<wxButton *>(window) != nullptr && window->GetId() != wxID_OK &&
                window->GetId() != wxID_CANCEL)) {
        texts->push_back(window->GetLabel());
    }
    for (wxWindow *child : window->GetChildren())
        collect_texts(child, texts);
}

// What a dialog of the window shows, closed with Cancel: its texts and the
// headers of its tables.
class DialogTexts : public wxExpectModalBase<wxDialog, DialogTexts> {
public:
    explicit DialogTexts(std::vector<wxString> *texts) : texts_(texts) {}

protected:
    int OnInvoked(wxDialog *dialog) const override
    {
        texts_->push_back(dialog->GetTitle());
        collect_texts(dialog, texts_);
        collect_headers(dialog);
        return wxID_CANCEL;
    }

private:
    void collect_headers(wxWindow *window) const
    {
        if (auto *table = dynamic_cast<wxListCtrl *>(window))
            for (int column = 0; column < table->GetColumnCount(); ++column) {
                wxListItem item;
                item.SetMask(wxLIST_MASK_TEXT);
                table->GetColumn(column, item);
                texts_->push_back(item.GetText());
            }
        for (wxWindow *child : window->GetChildren())
            collect_headers(child);
    }

    std::vector<wxString> *texts_;
};

void expect_bracketed(const std::vector<wxString> &texts, const std::vector<wxString> &not_texts,
                      const char *where)
{
    EXPECT_FALSE(texts.empty()) << where;
    for (const wxString &text : texts)
        EXPECT_EQ(escaped_letters(text, not_texts), wxString())
            << where << ": \"" << text.utf8_str() << "\"";
}

// The devices' own texts as a search shows them.
std::vector<wxString> device_texts(const std::vector<SimDevice> &devices)
{
    std::vector<wxString> texts;
    for (const SimDevice &device : devices) {
        texts.push_back(wxString::FromUTF8(device.name));
        texts.push_back(wxString::FromUTF8(sim_mac_text(device.mac.data())));
        texts.push_back(wxString::Format(wxS("TR-%u"), device.model));
    }
    texts.push_back(wxS("v0"));  // the private network's interface
    return texts;
}

// What a file dialog asked, closed with Cancel.
class FileDialogTexts : public wxExpectModalBase<wxFileDialog, FileDialogTexts> {
public:
    explicit FileDialogTexts(std::vector<wxString> *texts) : texts_(texts) {}

protected:
    int OnInvoked(wxFileDialog *dialog) const override
    {
        texts_->push_back(dialog->GetMessage());
        // The kinds of file and their patterns, one text.
        texts_->push_back(dialog->GetWildcard());
        if (!dialog->GetFilename().empty())
            texts_->push_back(dialog->GetFilename());
        return wxID_CANCEL;
    }

private:
    std::vector<wxString> *texts_;
};

class Pseudo : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimDevice io = boot_device(2, 615, 1, sim_mac(1));
        io.name = "Hala";
        io.settings[0] = 2;  // input names and the receiver
        io.settings[7] = 200;  // an input mode no item stands for
        SimDevice converter = boot_device(2, 616, 2, sim_mac(2));
        converter.name = "Brama";
        converter.settings[0] = 2;
        converter.firmware = "1.2.0";
        SimDevice old = boot_device(1, 720, 3, sim_mac(3));
        old.password = "x";
        SimDevice second = option_device(sim_mac(4));
        second.name = "Hala";  // the same address as the first: a remark
        second.ip = io.ip = {10, 0, 0, 2};
        simulator.devices = {io, converter, old, second};
        ASSERT_TRUE(simulator.start());
        search();
        ASSERT_EQ(device_list_ctrl()->GetItemCount(), 4);
    }
    void TearDown() override { device_list_ctrl()->DeleteAllItems(); }

    Simulator simulator;
};

TEST_F(Pseudo, MainWindow)
{
    MainFrame *frame = main_frame();
    std::vector<wxString> texts = {frame->GetTitle()};
    wxMenuBar *menu_bar = frame->GetMenuBar();
    for (size_t i = 0; i < menu_bar->GetMenuCount(); ++i) {
        texts.push_back(menu_bar->GetMenuLabel(i));
        for (wxMenuItem *item : menu_bar->GetMenu(i)->GetMenuItems()) {
            if (item->IsSeparator())
                continue;
            texts.push_back(item->GetItemLabelText());
            texts.push_back(item->GetHelp());
        }
    }
    wxToolBar *tool_bar = frame->GetToolBar();
    for (size_t i = 0; i < tool_bar->GetToolsCount(); ++i) {
        const wxToolBarToolBase *tool = tool_bar->GetToolByPos(int(i));
        if (tool->IsSeparator())
            continue;
        texts.push_back(tool->GetLabel());
        texts.push_back(tool->GetShortHelp());
    }
    // The list's context menus, on a row and off the rows.
    for (wxMenu *made : {frame->device_list().make_menu(), frame->device_list().make_list_menu()}) {
        const std::unique_ptr<wxMenu> menu(made);
        for (wxMenuItem *item : menu->GetMenuItems())
            texts.push_back(item->GetItemLabelText());
    }
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        device_list_ctrl()->GetColumn(column, item);
        texts.push_back(item.GetText());
    }
    // The remarks of each row, and the status bar's count and interfaces.
    for (long row = 0; row < device_list_ctrl()->GetItemCount(); ++row)
        if (!cell(row, LIST_COLUMN_REMARKS).empty())
            texts.push_back(cell(row, LIST_COLUMN_REMARKS));
    texts.push_back(frame->GetStatusBar()->GetStatusText(0));
    texts.push_back(frame->GetStatusBar()->GetStatusText(1));
    expect_bracketed(texts, device_texts(simulator.devices), "main window");
}

TEST_F(Pseudo, EveryPageOfEveryDialog)
{
    for (const SimDevice &device : simulator.devices) {
        const std::string mac = sim_mac_text(device.mac.data());
        SCOPED_TRACE(mac);
        ASSERT_NE(select_device(device.mac), -1);
        DeviceRecord *record = main_frame()->selected_device();
        ShownDialog shown(record);
        std::vector<wxString> texts = {shown.dialog.GetTitle()};
        wxBookCtrlBase *book = shown.dialog.GetBookCtrl();
        // Each page shown in turn, so that what a page lays out late is there too.
        for (size_t page = 0; page < book->GetPageCount(); ++page)
            book->SetSelection(page);
        collect_texts(&shown.dialog, &texts);
        expect_bracketed(texts, device_texts(simulator.devices), mac.c_str());
    }
}

TEST_F(Pseudo, MessageBoxes)
{
    // A refused value, in the dialog.
    ASSERT_NE(select_device(simulator.devices[0].mac), -1);
    {
        ShownDialog shown(main_frame()->selected_device());
        type_text(&shown.dialog, "ip_address", "10.0.0");
        ShownMessage message;
        wxTEST_DIALOG(press_ok(&shown.dialog), ExpectMessage(&message));
        expect_bracketed({message.caption, message.message}, {}, "refused value");
    }
    // An error of the communication layer, and the About box.
    ShownMessage error;
    wxTEST_DIALOG(main_frame()->show_error(1460), ExpectMessage(&error));
    ShownMessage other_error;
    wxTEST_DIALOG(main_frame()->show_error(10038), ExpectMessage(&other_error));
    ShownMessage about;
    wxCommandEvent about_command(wxEVT_MENU, wxID_ABOUT);
    wxTEST_DIALOG(main_frame()->ProcessWindowEvent(about_command), ExpectMessage(&about));
    expect_bracketed({error.caption, error.message, other_error.message, about.caption,
                      about.message},
                     {}, "message boxes");
}

// The file dialogs of Firmware and of saving the list: message, the kinds
// of file and the file name offered.
TEST_F(Pseudo, FileDialogs)
{
    ASSERT_NE(select_device(simulator.devices[0].mac), -1);
    std::vector<wxString> texts;
    wxCommandEvent firmware(wxEVT_MENU, ID_FIRMWARE);
    wxTEST_DIALOG(main_frame()->ProcessWindowEvent(firmware), FileDialogTexts(&texts));
    wxCommandEvent save(wxEVT_MENU, ID_SAVE_LIST);
    wxTEST_DIALOG(main_frame()->ProcessWindowEvent(save), FileDialogTexts(&texts));
    EXPECT_EQ(texts.size(), 5u);
    expect_bracketed(texts, {}, "file dialogs");
}

// The dialogs of the plan commands (addresses in sequence, the change log)
// and of parallel loading.
TEST_F(Pseudo, PlanDialogs)
{
    ASSERT_NE(select_device(simulator.devices[0].mac), -1);
    std::vector<wxString> texts;
    wxCommandEvent addresses(wxEVT_MENU, ID_NUMBER_ADDRESSES);
    wxTEST_DIALOG(main_frame()->ProcessWindowEvent(addresses), DialogTexts(&texts));
    wxCommandEvent log(wxEVT_MENU, ID_CHANGE_LOG);
    wxTEST_DIALOG(main_frame()->ProcessWindowEvent(log), DialogTexts(&texts));
    wxCommandEvent parallel(wxEVT_MENU, ID_FIRMWARE_PARALLEL);
    wxTEST_DIALOG(main_frame()->ProcessWindowEvent(parallel), DialogTexts(&texts));
    expect_bracketed(texts, device_texts(simulator.devices), "plan dialogs");
}

}  // namespace
