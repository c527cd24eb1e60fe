// The commands on many devices end to end through the main window against
// the simulator: "Zapisz ustawienia…" writes what trnetcfg-cli export
// writes, "Wczytaj ustawienia…" previews and writes only the devices that
// differ (one password for the protected ones), "Adresy po kolei…" numbers
// the selected rows in the list's order and refuses a set before anything
// is sent, and "Dziennik zmian…" shows every write, newest first.
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/plan_dialogs.h"
#include "dialog_conf_test.h"
#include "support/cli_runner.h"
#include "support/firmware_files.h"
#include "support/simulator.h"

namespace {

using nlohmann::json;

// The menu event is handled before this returns, with the dialogs the command opens. That is why
// the tests wrap the call in wxTEST_DIALOG and list the answers to those dialogs in the order they
// come.
void run_command(int id)
{
    wxCommandEvent command(wxEVT_MENU, id);
    main_frame()->ProcessWindowEvent(command);
}

// The list sorted by MAC, so that the list's order is known: sim_mac(1), (2), ...
void sort_by_mac()
{
    // A click on the header of column 4, the column SetUp compares with the simulator's MACs.
    // Nothing here sorts directly, so the list's own click handler does the work.
    wxListEvent click(wxEVT_LIST_COL_CLICK, ID_DEVICE_LIST);
    click.SetEventObject(device_list_ctrl());
    click.m_col = 4;
    device_list_ctrl()->GetEventHandler()->ProcessEvent(click);
}

// Selects these rows alone, as Ctrl+click does.
void select_rows(const std::vector<long> &rows)
{
    // The state 0 under the selection mask clears the selection bit and leaves other item states,
    // such as the focus, alone. With an empty argument the second loop does nothing, so no row
    // stays selected.
    for (long row = 0; row < device_list_ctrl()->GetItemCount(); ++row)
        device_list_ctrl()->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    for (long row : rows)
        device_list_ctrl()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

std::string text_of(const std::string &path)
{
    // Binary, because the tests compare byte-order marks and \r\n line ends byte for byte. A file
    // that cannot be opened gives an empty text, not an error.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

using ExpectTable = ExpectShown<TableDialog>;
using ExpectAddresses = ExpectShown<AddressDialog>;

// A click on a dialog's button; true when the dialog closed.
bool press_button(wxDialog *dialog, int id)
{
    // ASSERT_NE needs a function that returns void, so a missing button is reported with EXPECT_NE
    // and the function returns false, which callers take as "still open".
    wxWindow *button = dialog->FindWindow(id);
    EXPECT_NE(button, nullptr) << "no button " << id;
    if (button == nullptr)
        return false;
    wxCommandEvent clicked(wxEVT_BUTTON, id);
    clicked.SetEventObject(button);
    // The command event climbs from the button to the dialog, and its handlers have run when this
    // returns, so IsShown() below already tells the result. A click that opens another dialog
    // needs its own wxTEST_DIALOG around this call.
    button->ProcessWindowEvent(clicked);
    return !dialog->IsShown();
}

// A key as the dialog gets it before any control.
void press_key(wxDialog *dialog, int key)
{
    wxKeyEvent pressed(wxEVT_CHAR_HOOK);
    // The event is made by hand, so the key code goes straight into its public member. The dialog
    // is both the sender and the first window to see it, whichever control has the focus.
    pressed.m_keyCode = key;
    pressed.SetEventObject(dialog);
    dialog->ProcessWindowEvent(pressed);
}

// Types the address request and presses Return in the first field.
void type_request(AddressDialog *dialog, const char *first, const char *step, const char *mask)
{
    type_text(dialog, "first_address", first);
    type_text(dialog, "step", step);
    type_text(dialog, "subnet_mask", mask);
    // The gateway is emptied each time, so a value the dialog filled in plays no part in the
    // request.
    type_text(dialog, "gateway", "");
    // The focus stays in a text field for what the caller does next: press_key with Return, or a
    // click on OK.
    field(dialog, "first_address")->SetFocus();
}

// The one password prompt, answered; counts how often it came.
class AnswerPassword : public wxExpectModalBase<wxPasswordEntryDialog, AnswerPassword> {
public:
    // Both pointers are kept as given, so the password's text and the counter must outlive the
    // dialog test. The tests pass a constant and a local variable.
    AnswerPassword(const char *password, int *shown) : password_(password), shown_(shown) {}

protected:
    int OnInvoked(wxPasswordEntryDialog *dialog) const override
    {
        // OnInvoked is const and the expectation is usually a temporary, so the count is kept in
        // the caller's variable, where it can be read after the command ends.
        ++*shown_;
        dialog->SetValue(wxString::FromUTF8(password_));
        // The value returned here is what the program gets from ShowModal(); no one clicks a
        // button in the prompt.
        return wxID_OK;
    }

private:
    const char *password_;
    int *shown_;
};

// The current password of both protected devices, so a single answer can open the two of them. The
// password file tests spell out the same word.
const char PASSWORD[] = "tajne";

// Four devices whose MACs end in 01 to 04, searched for and sorted so that row N-1 holds device N.
// Devices 2 and 4 have a password, 1 and 3 have none, and device 3 gets no name here. The tests
// use bare row numbers and rely on this layout.
class PlanCommands : public testing::Test {
protected:
    void SetUp() override
    {
        SimDevice io = boot_device(2, 615, 1, sim_mac(1));
        io.name = "Hala 1";
        io.settings[0] = 2;
        io.settings[2] = 17;
        io.ip = {198, 18, 0, 21};
        io.mask = {255, 255, 255, 0};
        SimDevice locked = option_device(sim_mac(2));
        locked.name = "Hala 2";
        locked.password = PASSWORD;
        locked.ip = {198, 18, 0, 22};
        locked.mask = {255, 255, 255, 0};
        SimDevice converter = boot_device(3, 616, 3, sim_mac(3));
        converter.settings[0] = 2;
        converter.ip = {198, 18, 0, 23};
        converter.mask = {255, 255, 255, 0};
        SimDevice other = option_device(sim_mac(4));
        other.name = "Hala 4";
        other.password = PASSWORD;
        // Outside the run 21 to 23 of the first three devices: the test of refused addresses
        // numbers those three so that the last one lands on this address.
        other.ip = {198, 18, 0, 40};
        other.mask = {255, 255, 255, 0};
        sim.devices = {io, locked, converter, other};
        // A fatal failure in SetUp keeps the test body from running, so no test works on a list
        // that is not filled.
        ASSERT_TRUE(sim.start());
        search();
        ASSERT_EQ(device_list_ctrl()->GetItemCount(), 4);
        sort_by_mac();
        // Checks the order the tests count on, for example that row 0 shows sim_mac(1). Without it
        // a change in sorting would show up as puzzling failures further on.
        for (uint32_t number = 1; number <= 4; ++number)
            ASSERT_EQ(cell(long(number) - 1, 4), sim_mac_text(sim_mac(number).data()));
    }

    size_t settings_requests(uint32_t number) const
    {
        // Counts the settings requests the simulator recorded for one device. Zero is how the
        // tests show that a command sent that device nothing.
        return sim.events("settings", sim_mac(number).data()).size();
    }

    // googletest builds a new fixture object for each test, so the request counts start at zero
    // and the files of one test are not seen by the next. SetUp does not empty the change log, so
    // the tests look at its last lines.
    Simulator sim;
    ScratchDir dir;
};

TEST_F(PlanCommands, SavedSettingsAreTheCommandLinesExport)
{
    // Two selected rows, then none: every row, in the list's order.
    select_rows({0, 2});
    // Rows 0 and 2 are the devices ending in 01 and 03, the same two that are named to the command
    // line below.
    const std::string selected = dir.path("wybrane.json");
    long style = 0;
    // ChoosePath answers the file dialog with this path and hands back the dialog's style, so the
    // next lines can check that it saves and asks before overwriting.
    wxTEST_DIALOG(run_command(ID_SAVE_SETTINGS), ChoosePath(selected, &style));
    EXPECT_TRUE(style & wxFD_SAVE);
    EXPECT_TRUE(style & wxFD_OVERWRITE_PROMPT);
    // The command line program reads the same simulated devices, and its output serves as the
    // expected file. Nothing is written to the devices in between, so both must agree byte for
    // byte.
    const CliResult two = run_cli(
        {"export", "02-54-52-00-00-01", "02-54-52-00-00-03", "--rounds", "2", "--listen", "200"});
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(text_of(selected), two.out);
    const json entries = json::parse(two.out);
    // Fatal, since the lines below index both entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["mac"], "02-54-52-00-00-01");
    EXPECT_EQ(entries[1]["mac"], "02-54-52-00-00-03");

    // With nothing selected the command takes the whole list, so the export below names the four
    // MACs in row order.
    select_rows({});
    const std::string all = dir.path("wszystkie.json");
    wxTEST_DIALOG(run_command(ID_SAVE_SETTINGS), ChoosePath(all));
    const CliResult every =
        run_cli({"export", "02-54-52-00-00-01", "02-54-52-00-00-02", "02-54-52-00-00-03",
                 "02-54-52-00-00-04", "--rounds", "2", "--listen", "200"});
    ASSERT_EQ(every.status, 0) << every.err;
    EXPECT_EQ(text_of(all), every.out);
    // Two of the exported devices have a password, and neither the key's value nor any other text
    // of the file may show it.
    EXPECT_EQ(text_of(all).find("tajne"), std::string::npos);
    // The list's menu off the rows saves every row, whatever is selected.
    select_rows({1});
    const std::string off_rows = dir.path("menu.json");
    // Row 1 is selected, yet the file must equal the export of four devices, not of one.
    wxTEST_DIALOG(run_command(ID_SAVE_ALL_SETTINGS), ChoosePath(off_rows));
    EXPECT_EQ(text_of(off_rows), every.out);

    // A file that cannot be written says its code and the system's message.
    ShownMessage shown;
    // No file can be created directly under /proc, even by root, so the write fails whoever runs
    // the test. The file dialog comes first and the error box second.
    wxTEST_DIALOG(run_command(ID_SAVE_SETTINGS), ChoosePath("/proc/ustawienia.json"),
                  ExpectMessage(&shown));
    ASSERT_TRUE(shown.shown);
    EXPECT_EQ(shown.caption, utf8("Błąd"));
    EXPECT_EQ(shown.style & wxICON_MASK, wxICON_ERROR);
    EXPECT_TRUE(shown.message.StartsWith("error code #")) << shown.message;
    EXPECT_NE(shown.message.find(wxS(": ")), wxString::npos) << shown.message;
    for (uint32_t number = 1; number <= 4; ++number)
        EXPECT_EQ(settings_requests(number), 0u);
}

TEST_F(PlanCommands, LoadedSettingsArePreviewedAndOnlyWhatDiffersIsWritten)
{
    // The plant's plan: everything as it is, but two names, and a device
    // that did not answer.
    const std::string plan = dir.path("hala.json");
    // The plan starts as a saved copy of the devices' present state, so that what is edited below
    // is the only difference.
    wxTEST_DIALOG(run_command(ID_SAVE_SETTINGS), ChoosePath(plan));
    json entries = json::parse(text_of(plan));
    ASSERT_EQ(entries.size(), 4u);
    entries[1]["name"] = "Nowa 2";
    entries[3]["name"] = "Nowa 4";
    // No device of SetUp has this MAC, so the entry stands for a device missing from the list.
    entries.push_back({{"mac", "02-54-52-00-00-63"}, {"name", "Nikt"}});
    // The temporary stream is closed at the end of this statement, so the plan is complete on disk
    // before the command reads it.
    std::ofstream(plan) << entries.dump(2);

    // Cancel in the preview sends nothing.
    wxTEST_DIALOG(run_command(ID_LOAD_SETTINGS), ChoosePath(plan),
                  ExpectTable([](TableDialog *dialog) {
                      press_key(dialog, WXK_ESCAPE);
                      EXPECT_FALSE(dialog->IsShown());
                      // The lambda's result stands for how the dialog ended, so it has to match
                      // the key that was sent.
                      return wxID_CANCEL;
                  }));
    for (uint32_t number = 1; number <= 4; ++number)
        EXPECT_EQ(settings_requests(number), 0u) << number;

    TableRows preview, outcomes;
    // The tables and the count are filled inside the dialogs and compared after the command has
    // returned.
    int prompts = 0;
    const std::string outcome_file = dir.path("wynik.csv");
    // The dialogs are answered in this order: the file, the preview, one password prompt, the
    // outcomes. A second prompt would meet the expectation of a table and fail the test.
    wxTEST_DIALOG(run_command(ID_LOAD_SETTINGS), ChoosePath(plan),
                  ExpectTable([&](TableDialog *dialog) {
                      preview = dialog->rows();
                      EXPECT_EQ(dialog->GetTitle(), "Wczytaj ustawienia");
                      // Return in the table is OK.
                      dialog->table()->SetFocus();
                      press_key(dialog, WXK_RETURN);
                      EXPECT_FALSE(dialog->IsShown());
                      return wxID_OK;
                  }),
                  AnswerPassword(PASSWORD, &prompts), ExpectTable([&](TableDialog *dialog) {
                      outcomes = dialog->rows();
                      // Saving opens a file dialog while the outcome table is still open, so it
                      // needs a wxTEST_DIALOG nested in the outer one.
                      wxTEST_DIALOG(dialog->save_csv(), ChoosePath(outcome_file));
                      EXPECT_TRUE(press_button(dialog, wxID_CLOSE));
                      return wxID_CLOSE;
                  }));
    // The columns are MAC, name, verdict and changes. The plan's order is kept, and the absent
    // device has a row of its own instead of stopping the load.
    const TableRows expected_preview = {
        {"02-54-52-00-00-01", "Hala 1", "bez zmian", ""},
        {"02-54-52-00-00-02", "Hala 2", "zmiana", utf8("name: Hala 2 → Nowa 2")},
        {"02-54-52-00-00-03", "", "bez zmian", ""},
        {"02-54-52-00-00-04", "Hala 4", "zmiana", utf8("name: Hala 4 → Nowa 4")},
        {"02-54-52-00-00-63", "", utf8("brak na liście"), ""},
    };
    EXPECT_EQ(preview, expected_preview);
    // One prompt served both protected devices.
    EXPECT_EQ(prompts, 1);
    // The same rows after the writes: the changed devices now carry their new names, and the last
    // column holds the message of the write instead of the difference.
    const TableRows expected_outcomes = {
        {"02-54-52-00-00-01", "Hala 1", "bez zmian", ""},
        {"02-54-52-00-00-02", "Nowa 2", "zmienione", utf8("Ustawienia zostały zmienione")},
        {"02-54-52-00-00-03", "", "bez zmian", ""},
        {"02-54-52-00-00-04", "Nowa 4", "zmienione", utf8("Ustawienia zostały zmienione")},
        {"02-54-52-00-00-63", "", utf8("brak na liście"), ""},
    };
    EXPECT_EQ(outcomes, expected_outcomes);
    // UTF-8 with a byte-order mark, as the saved list.
    EXPECT_EQ(text_of(outcome_file),
              "\xEF\xBB\xBF"
              "MAC,nazwa,wynik,komunikat\r\n"
              "02-54-52-00-00-01,Hala 1,bez zmian,\r\n"
              "02-54-52-00-00-02,Nowa 2,zmienione,Ustawienia zostały zmienione\r\n"
              "02-54-52-00-00-03,,bez zmian,\r\n"
              "02-54-52-00-00-04,Nowa 4,zmienione,Ustawienia zostały zmienione\r\n"
              "02-54-52-00-00-63,,brak na liście,\r\n");

    // Only the two changed devices got a request, and took it.
    EXPECT_EQ(settings_requests(1), 0u);
    EXPECT_EQ(settings_requests(3), 0u);
    for (uint32_t number : {2u, 4u}) {
        const std::vector<json> requests = sim.events("settings", sim_mac(number).data());
        ASSERT_EQ(requests.size(), 1u) << number;
        // value() with a default makes a missing key compare unequal and print the event, where a
        // plain lookup would not report it so clearly.
        EXPECT_EQ(requests[0].value("result", ""), "applied") << requests[0].dump();
    }
    // The list shows the new names without another search.
    EXPECT_EQ(cell(1, 2), "Nowa 2");
    EXPECT_EQ(cell(3, 2), "Nowa 4");
    // Each write has its line in the change log, and only the writes.
    const std::vector<json> log = change_log();
    // Fatal, because size() - 2 would wrap around on a shorter log. Only a lower bound is asked,
    // as the log may hold lines from before this test.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].value("mac", ""), "02-54-52-00-00-02");
    // A change is logged as the key with a pair, the old value and then the new one.
    EXPECT_EQ(log[log.size() - 2]["changes"], json({{"name", {"Hala 2", "Nowa 2"}}}));
    EXPECT_EQ(log.back().value("mac", ""), "02-54-52-00-00-04");
    // The default -1 keeps a line without a code from passing as the success code 0.
    EXPECT_EQ(log.back().value("code", -1), 0);
    // Kept to show that loading the plan a second time adds no line.
    const size_t lines = log.size();

    // The same plan again: every device holds it, nothing is sent, no password is asked.
    wxTEST_DIALOG(run_command(ID_LOAD_SETTINGS), ChoosePath(plan),
                  ExpectTable([&](TableDialog *dialog) {
                      preview = dialog->rows();
                      // If the dialog stayed open, Cancel is reported, the command stops at the
                      // preview and the expected outcome table never comes, so the test fails
                      // there.
                      return press_button(dialog, wxID_OK) ? wxID_OK : wxID_CANCEL;
                  }),
                  ExpectTable([&](TableDialog *dialog) {
                      outcomes = dialog->rows();
                      press_key(dialog, WXK_ESCAPE);
                      return wxID_CLOSE;
                  }));
    // The first four rows are the listed devices. The fifth is the absent one, which has a
    // different verdict.
    for (size_t row = 0; row < 4; ++row)
        EXPECT_EQ(preview[row][2], "bez zmian") << row;
    // Still the one request of the first load. No password answer was listed for the second load
    // either, so a prompt would have failed it.
    EXPECT_EQ(settings_requests(2), 1u);
    EXPECT_EQ(settings_requests(4), 1u);
    EXPECT_EQ(change_log().size(), lines);
}

TEST_F(PlanCommands, ABrokenOrForeignPlanIsRefusedBeforeAnything)
{
    // Each case has a label for the failure trace, the text of the plan and a fragment the message
    // must contain. The last text is 4,194,304 spaces between two brackets, 4,194,306 bytes in all
    // and so two over 4 MiB. It is a valid empty JSON array, so only its size can refuse it.
    const struct {
        const char *what;
        std::string text;
        const char *says;
    } cases[] = {
        {"no JSON", "[{\"mac\": ", "to nie jest dokument JSON"},
        {"an unknown key", R"([{"mac": "02-54-52-00-00-01", "colour": "red"}])", "nieznany klucz"},
        // A file from someone else may name any file of the user's: only
        // the plan's folder and below is read.
        {"a password file outside", R"([{"mac": "02-54-52-00-00-02", "password_file": "../pw.txt"}])",
         "wpis 1: ../pw.txt: plik hasła podany w pliku apply musi leżeć w katalogu pliku apply"},
        {"a password file missing", R"([{"mac": "02-54-52-00-00-02", "password_file": "brak.txt"}])",
         "wpis 1: "},
        {"an empty file", "", "plik jest pusty"},
        {"more than the command line takes", "[" + std::string(size_t(4) << 20, ' ') + "]",
         "plik jest większy niż 4 MiB"},
    };
    // The plans lie in a folder of their own; a password file lies above it.
    ASSERT_EQ(mkdir(dir.path("plany").c_str(), 0700), 0);
    // The file exists and holds the device's real password, so the refusal of "../pw.txt" comes
    // from where it lies and not from a missing file or a wrong password.
    write_password_file(dir.path("pw.txt"), "tajne\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string plan = dir.path("plany/plan.json");
        // Opening the stream truncates the file, so each case replaces the plan before it at the
        // same path.
        std::ofstream(plan) << c.text;
        ShownMessage shown;
        // Only the file dialog and a message box are expected. A preview table would fail the
        // case, which is how the refusal is shown to come before it.
        wxTEST_DIALOG(run_command(ID_LOAD_SETTINGS), ChoosePath(plan), ExpectMessage(&shown));
        ASSERT_TRUE(shown.shown);
        EXPECT_EQ(shown.caption, utf8("Błąd"));
        EXPECT_NE(shown.message.find(utf8(c.says)), wxString::npos) << shown.message.utf8_string();
    }
    for (uint32_t number = 1; number <= 4; ++number)
        EXPECT_EQ(settings_requests(number), 0u);
}

// Password files beside the plan serve their entries, as in the CLI's
// apply: no prompt for a device whose current password a file gives, and a
// new password from a file changes the device's.
TEST_F(PlanCommands, PasswordFilesBesideThePlanServeTheirEntries)
{
    // This file gives the current password of both protected devices: the first entry names it
    // relative to the plan, the second by its full path.
    write_password_file(dir.path("hasło.txt"), "tajne\n");
    write_password_file(dir.path("nowe.txt"), "nowe12\n");
    const json plan = json::array(
        {{{"mac", "02-54-52-00-00-02"}, {"name", "Z pliku"}, {"password_file", "hasło.txt"}},
         {{"mac", "02-54-52-00-00-04"},
          {"password_file", dir.path("hasło.txt")},
          {"new_password_file", "nowe.txt"}}});
    const std::string path = dir.path("plan.json");
    std::ofstream(path) << plan.dump(2);
    TableRows preview, outcomes;
    // No password prompt is listed, so one would fail the test. The files must supply the
    // passwords of both devices.
    wxTEST_DIALOG(run_command(ID_LOAD_SETTINGS), ChoosePath(path),
                  ExpectTable([&](TableDialog *dialog) {
                      preview = dialog->rows();
                      return press_button(dialog, wxID_OK) ? wxID_OK : wxID_CANCEL;
                  }),
                  ExpectTable([&](TableDialog *dialog) {
                      outcomes = dialog->rows();
                      return press_button(dialog, wxID_CLOSE) ? wxID_CLOSE : wxID_CANCEL;
                  }));
    // For a new password the preview says just that it changes, while a name is shown with its old
    // and new value.
    const TableRows expected_preview = {
        {"02-54-52-00-00-02", "Hala 2", "zmiana", utf8("name: Hala 2 → Z pliku")},
        {"02-54-52-00-00-04", "Hala 4", "zmiana", utf8("hasło: zmienione")},
    };
    EXPECT_EQ(preview, expected_preview);
    // Fatal, since the loop below would pass without checking anything on an empty table.
    ASSERT_EQ(outcomes.size(), 2u);
    for (const std::vector<wxString> &row : outcomes)
        EXPECT_EQ(row[2], "zmienione") << row[0] << ": " << row[3];
    const std::vector<json> renamed = sim.events("settings", sim_mac(2).data());
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].value("result", ""), "applied") << renamed[0].dump();
    const std::vector<json> changed = sim.events("settings", sim_mac(4).data());
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].value("result", ""), "applied") << changed[0].dump();
    EXPECT_TRUE(changed[0].value("password_changed", false)) << changed[0].dump();
    // The log says the password changed, never what it is.
    const std::string log = text_of(audit_log_path());
    EXPECT_EQ(log.find("nowe12"), std::string::npos);
    EXPECT_EQ(log.find("tajne"), std::string::npos);
    // Other changes are logged as a pair of old and new value; a password has the fixed word
    // "changed" in their place.
    EXPECT_EQ(change_log().back()["changes"], json({{"password", "changed"}}));
}

TEST_F(PlanCommands, AddressesInSequenceForThreeSelectedRows)
{
    // Row 3 stays out of the selection, so the fourth device must keep its address and get no
    // request.
    select_rows({0, 1, 2});
    TableRows preview, outcomes;
    int prompts = 0;
    wxTEST_DIALOG(run_command(ID_NUMBER_ADDRESSES), ExpectAddresses([](AddressDialog *dialog) {
                      // It starts from the first selected device's address, step 1.
                      EXPECT_EQ(field(dialog, "first_address")->GetValue(), "198.18.0.21");
                      EXPECT_EQ(field(dialog, "step")->GetValue(), "1");
                      // Step 1 from .10 over three rows gives .10, .11 and .12, in the list's
                      // order.
                      type_request(dialog, "198.18.0.10", "1", "255.255.255.0");
                      // Return in a text field is OK.
                      press_key(dialog, WXK_RETURN);
                      EXPECT_FALSE(dialog->IsShown());
                      return wxID_OK;
                  }),
                  ExpectTable([&](TableDialog *dialog) {
                      preview = dialog->rows();
                      return press_button(dialog, wxID_OK) ? wxID_OK : wxID_CANCEL;
                  }),
                  AnswerPassword(PASSWORD, &prompts), ExpectTable([&](TableDialog *dialog) {
                      outcomes = dialog->rows();
                      return press_button(dialog, wxID_CLOSE) ? wxID_CLOSE : wxID_CANCEL;
                  }));
    // Here the columns are MAC, name, present address and new address.
    const TableRows expected_preview = {
        {"02-54-52-00-00-01", "Hala 1", "198.18.0.21", "198.18.0.10"},
        {"02-54-52-00-00-02", "Hala 2", "198.18.0.22", "198.18.0.11"},
        {"02-54-52-00-00-03", "", "198.18.0.23", "198.18.0.12"},
    };
    EXPECT_EQ(preview, expected_preview);
    // Of the three selected devices only the second is protected, so one prompt is enough.
    EXPECT_EQ(prompts, 1);
    // The progress of the writes gives the status bar back.
    EXPECT_TRUE(main_frame()->GetStatusBar()->GetStatusText().StartsWith(
        utf8("Ilość znalezionych urządzeń: 4")))
        << main_frame()->GetStatusBar()->GetStatusText();
    ASSERT_EQ(outcomes.size(), 3u);
    for (const std::vector<wxString> &row : outcomes)
        EXPECT_EQ(row[2], "zmienione") << row[0] << ": " << row[3];

    // The rows show the new addresses; the fourth device got nothing.
    EXPECT_EQ(cell(0, 5), "198.18.0.10");
    EXPECT_EQ(cell(1, 5), "198.18.0.11");
    EXPECT_EQ(cell(2, 5), "198.18.0.12");
    // The address SetUp gave the fourth device.
    EXPECT_EQ(cell(3, 5), "198.18.0.40");
    EXPECT_EQ(settings_requests(4), 0u);
    for (uint32_t number = 1; number <= 3; ++number) {
        const std::vector<json> requests = sim.events("settings", sim_mac(number).data());
        ASSERT_EQ(requests.size(), 1u) << number;
        EXPECT_EQ(requests[0].value("result", ""), "applied") << requests[0].dump();
    }
    // A new search finds them there, the names as they were.
    search();
    // The search fills the list anew, and the checks by row number need the MAC order again.
    sort_by_mac();
    EXPECT_EQ(cell(0, 5), "198.18.0.10");
    EXPECT_EQ(cell(1, 5), "198.18.0.11");
    EXPECT_EQ(cell(2, 5), "198.18.0.12");
    // An address request must leave the name alone; a name lost on the way would show up here.
    EXPECT_EQ(cell(0, 2), "Hala 1");
    EXPECT_EQ(cell(1, 2), "Hala 2");
}

TEST_F(PlanCommands, ARefusedSetOfAddressesSendsNothing)
{
    select_rows({0, 1, 2});
    // One record per refusal, so that each text can be checked on its own after the dialog is
    // gone.
    ShownMessage taken, broadcast, bad_step;
    wxTEST_DIALOG(run_command(ID_NUMBER_ADDRESSES), ExpectAddresses([&](AddressDialog *dialog) {
                      // The third address is the fourth device's, which keeps it.
                      type_request(dialog, "198.18.0.38", "1", "255.255.255.0");
                      // From .38 in steps of 1 the three rows would get .38, .39 and .40, and .40
                      // belongs to the unselected fourth device. The message box opens inside the
                      // click, hence the nested wxTEST_DIALOG, and the dialog stays open for
                      // another try.
                      wxTEST_DIALOG(press_button(dialog, wxID_OK), ExpectMessage(&taken));
                      EXPECT_TRUE(dialog->IsShown());
                      // The third address is the subnet's broadcast address; the
                      // values stay as typed.
                      type_request(dialog, "198.18.0.253", "1", "");
                      // From .253 the third address is .255. The mask field was left empty, yet
                      // the message names a /24 subnet, which is the mask the devices already
                      // have.
                      wxTEST_DIALOG(press_button(dialog, wxID_OK), ExpectMessage(&broadcast));
                      EXPECT_TRUE(dialog->IsShown());
                      EXPECT_EQ(field(dialog, "first_address")->GetValue(), "198.18.0.253");
                      type_request(dialog, "198.18.0.10", "0", "");
                      // A step of 0 would give the three devices one and the same address, so the
                      // step itself is refused with a message of its own.
                      wxTEST_DIALOG(press_button(dialog, wxID_OK), ExpectMessage(&bad_step));
                      EXPECT_TRUE(dialog->IsShown());
                      // Escape is Cancel.
                      press_key(dialog, WXK_ESCAPE);
                      EXPECT_FALSE(dialog->IsShown());
                      return wxID_CANCEL;
                  }));
    ASSERT_TRUE(taken.shown);
    EXPECT_EQ(taken.caption, utf8("Błąd"));
    EXPECT_EQ(taken.message,
              utf8("Tych adresów nie można nadać; nic nie zostało wysłane:\n"
                   "198.18.0.40 jest już używany przez 02-54-52-00-00-04, które nie dostaje "
                   "nowego adresu"));
    ASSERT_TRUE(broadcast.shown);
    EXPECT_EQ(broadcast.message,
              utf8("Tych adresów nie można nadać; nic nie zostało wysłane:\n"
                   "198.18.0.255 jest adresem rozgłoszeniowym podsieci 198.18.0.0/24"));
    ASSERT_TRUE(bad_step.shown);
    EXPECT_EQ(bad_step.message, utf8("Krok musi być liczbą całkowitą większą od zera"));
    for (uint32_t number = 1; number <= 4; ++number)
        EXPECT_EQ(settings_requests(number), 0u) << number;
    // The list still shows the address from SetUp after three refusals and a Cancel.
    EXPECT_EQ(cell(0, 5), "198.18.0.21");
}

TEST_F(PlanCommands, TheChangeLogShowsEveryWriteNewestFirst)
{
    // A name changed with Configure, then a write refused for a wrong password.
    select_device(sim_mac(1));
    // The first write succeeds and the second is refused, so the log ends with one line of each
    // kind, in that order.
    ShownMessage confirmation, refusal;
    wxTEST_DIALOG(configure(), ExpectDialogConf([](DialogConf *dialog) {
                      type_text(dialog, "name", "Hala 1b");
                      return press_ok(dialog) ? wxID_OK : wxID_CANCEL;
                  }),
                  ExpectMessage(&confirmation));
    EXPECT_EQ(confirmation.message, utf8("Ustawienia zostały zmienione"));
    select_device(sim_mac(2));
    wxTEST_DIALOG(configure(), ExpectDialogConf([](DialogConf *dialog) {
                      // Not the device's password, so the device refuses the write. The same text
                      // is searched for in the log below.
                      type_text(dialog, "current_password", "zle");
                      type_text(dialog, "name", "Hala 2b");
                      return press_ok(dialog) ? wxID_OK : wxID_CANCEL;
                  }),
                  ExpectMessage(&refusal));
    EXPECT_EQ(refusal.message, utf8("Nieprawidłowe hasło !"));

    // The log's own lines, never a password.
    const std::vector<json> log = change_log();
    ASSERT_GE(log.size(), 2u);
    // References into log, which is const and stays in scope, so they remain valid to the end of
    // the test. The log file is oldest first, so the refused write is its last line.
    const json &done = log[log.size() - 2], &refused = log.back();
    EXPECT_EQ(done.value("program", ""), "trnetcfg");
    EXPECT_EQ(done.value("action", ""), "settings");
    EXPECT_EQ(done["changes"], json({{"name", {"Hala 1", "Hala 1b"}}}));
    EXPECT_EQ(done.value("code", -1), 0);
    EXPECT_EQ(refused.value("mac", ""), "02-54-52-00-00-02");
    // The refused write is logged too, with the code the table shows as "86" in column 8.
    EXPECT_EQ(refused.value("code", -1), 86);
    EXPECT_EQ(text_of(audit_log_path()).find("zle"), std::string::npos);

    TableRows rows;
    const std::string saved = dir.path("dziennik.csv");
    wxTEST_DIALOG(run_command(ID_CHANGE_LOG), ExpectTable([&](TableDialog *dialog) {
                      rows = dialog->rows();
                      EXPECT_EQ(dialog->GetTitle(), "Dziennik zmian");
                      // The table shows the rows, newest first.
                      wxListCtrl *table = dialog->table();
                      EXPECT_EQ(table->GetItemCount(), long(rows.size()));
                      // The same eleven columns as in the CSV header checked below: column 5 is
                      // the MAC and column 10 the changes.
                      EXPECT_EQ(table->GetColumnCount(), 11);
                      EXPECT_EQ(table->GetItemText(0, 5), "02-54-52-00-00-02");
                      EXPECT_EQ(table->GetItemText(1, 10), utf8("name: Hala 1 → Hala 1b"));
                      // Saving must leave the log open. press_button returns false for that, so
                      // its result is not used and IsShown() is checked instead.
                      wxTEST_DIALOG(press_button(dialog, wxID_SAVEAS), ChoosePath(saved));
                      EXPECT_TRUE(dialog->IsShown());
                      press_key(dialog, WXK_ESCAPE);
                      return wxID_CLOSE;
                  }));
    // One row for each line of the log. With the check above that it has at least two lines, this
    // also makes rows[0] and rows[1] valid.
    ASSERT_EQ(rows.size(), log.size());
    // Newest first: the refused write, then the name.
    EXPECT_EQ(rows[0][1], "trnetcfg");
    // The action is shown in Polish, though the log file holds the word "settings".
    EXPECT_EQ(rows[0][4], "ustawienia");
    EXPECT_EQ(rows[0][5], "02-54-52-00-00-02");
    EXPECT_EQ(rows[0][8], "86");
    EXPECT_EQ(rows[0][9], utf8("Nieprawidłowe hasło !"));
    // The changes of a refused write are what was asked for; the device did not take the new name.
    EXPECT_EQ(rows[0][10], utf8("name: Hala 2 → Hala 2b"));
    EXPECT_EQ(rows[1][5], "02-54-52-00-00-01");
    EXPECT_EQ(rows[1][8], "0");
    EXPECT_EQ(rows[1][10], utf8("name: Hala 1 → Hala 1b"));
    EXPECT_EQ(rows[0][0], wxString::FromUTF8(refused.value("time", "")));
    const std::string csv = text_of(saved);
    // Only the text before the first line end is compared, since the lines after it hold times
    // that differ from run to run.
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "\xEF\xBB\xBF"
              "czas (UTC),program,użytkownik,komputer,czynność,MAC,typ,nr,kod,komunikat,zmiany");
    EXPECT_NE(csv.find("02-54-52-00-00-02"), std::string::npos);
}

// Last in this program: a log that cannot be written is said once, in the
// status bar, and the write goes on.
TEST_F(PlanCommands, ALogThatCannotBeWrittenIsSaidAndTheWorkGoesOn)
{
    // Copied into a string because the pointer from getenv() may no longer be valid after
    // setenv(). The variable must be set when the test runs, as a string cannot be built from a
    // null pointer.
    const std::string state = getenv("XDG_STATE_HOME");
    const std::string blocked = dir.path("plik");
    // An ordinary file where the state directory should be: no directory or log can be created
    // beneath it, whatever the user's rights.
    std::ofstream(blocked) << "x";
    ASSERT_EQ(setenv("XDG_STATE_HOME", blocked.c_str(), 1), 0);
    // Through a command of many writes, whose progress the status bar shows meanwhile.
    select_rows({0});
    TableRows outcomes;
    // Row 0 has no password, so the dialogs are just the address request, the preview and the
    // outcomes.
    wxTEST_DIALOG(run_command(ID_NUMBER_ADDRESSES), ExpectAddresses([](AddressDialog *dialog) {
                      type_request(dialog, "198.18.0.10", "1", "");
                      return press_button(dialog, wxID_OK) ? wxID_OK : wxID_CANCEL;
                  }),
                  ExpectTable([](TableDialog *dialog) {
                      return press_button(dialog, wxID_OK) ? wxID_OK : wxID_CANCEL;
                  }),
                  ExpectTable([&](TableDialog *dialog) {
                      outcomes = dialog->rows();
                      return press_button(dialog, wxID_CLOSE) ? wxID_CLOSE : wxID_CANCEL;
                  }));
    // Put back before the checks below, since a fatal one would leave the test with the variable
    // still pointing at the blocked path.
    ASSERT_EQ(setenv("XDG_STATE_HOME", state.c_str(), 1), 0);
    ASSERT_EQ(outcomes.size(), 1u);
    // The device was changed although the log line could not be written.
    EXPECT_EQ(outcomes[0][2], "zmienione");
    const wxString status = main_frame()->GetStatusBar()->GetStatusText();
    // The warning must outlast the progress texts of the command, which use the same status bar,
    // and the next check wants the blocked path in it.
    EXPECT_TRUE(status.StartsWith(utf8("Nie można zapisać dziennika zmian: "))) << status;
    EXPECT_NE(status.find(wxString::FromUTF8(blocked)), wxString::npos) << status;
    EXPECT_EQ(settings_requests(1), 1u);
}

}  // namespace
