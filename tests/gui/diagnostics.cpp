// What the list tells beyond the six columns, in a private network whose one
// interface holds 198.18.0.1/24: the interface and the remarks of each device
// with the warning colour, where the search looked, sorting by a header,
// Ctrl+C, the context menu, the list saved as CSV, and the short search that
// follows an upload.
#include <csv.h>

#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "comm/discovery.h"
#include "gui_test.h"
#include "support/firmware_files.h"
#include "support/laptop_network.h"
#include "support/simulator.h"

namespace {

constexpr int COLUMNS = 8;

SimDevice at(SimDevice device, SimAddress ip, const char *name)
{
    device.ip = ip;
    device.mask = {255, 255, 255, 0};
    device.name = name;
    return device;
}

// The two on one address, one in another subnet, one waiting for DHCP with
// a password, and one with nothing to say; the names hold what CSV quotes.
std::vector<SimDevice> population()
{
    SimDevice waiting = at(boot_device(2, 616, 5120, sim_mac(4)), {0, 0, 0, 0}, "Brama");
    waiting.address_mode = 2;
    waiting.password = "tajne";
    SimDevice polish = at(option_device(sim_mac(5)), {198, 18, 0, 9}, "Kotłownia \"A\", wschód");
    return {at(boot_device(2, 615, 1234, sim_mac(1)), {198, 18, 0, 10}, "Hala A"),
            at(boot_device(2, 615, 77, sim_mac(2)), {198, 18, 0, 10}, "Hala B"),
            at(boot_device(3, 615, 4321, sim_mac(3)), {192, 168, 7, 7}, "Daleko"),
            waiting,
            polish};
}

std::vector<wxString> column_cells(int column)
{
    std::vector<wxString> cells;
    for (long row = 0; row < device_list_ctrl()->GetItemCount(); ++row)
        cells.push_back(cell(row, column));
    return cells;
}

long row_of(const SimMac &mac)
{
    const wxString text = sim_mac_text(mac.data());
    for (long row = 0; row < device_list_ctrl()->GetItemCount(); ++row)
        if (cell(row, 4) == text)
            return row;
    ADD_FAILURE() << "no row for " << text;
    return -1;
}

wxString remarks(const SimMac &mac)
{
    return cell(row_of(mac), 7);
}

// The row is marked: the warning picture at its start and the tint under it.
bool warned(const SimMac &mac)
{
    wxListItem item;
    item.SetId(row_of(mac));
    item.SetMask(wxLIST_MASK_IMAGE);
    EXPECT_TRUE(device_list_ctrl()->GetItem(item));
    const bool tinted = device_list_ctrl()->GetItemBackgroundColour(item.GetId()) ==
                        problem_tint(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    const bool pictured = item.GetImage() == ROW_MARK_PROBLEM;
    EXPECT_EQ(tinted, pictured);
    return tinted && pictured;
}

void click_header(int column)
{
    wxListEvent click(wxEVT_LIST_COL_CLICK, ID_DEVICE_LIST);
    click.SetEventObject(device_list_ctrl());
    click.m_col = column;
    device_list_ctrl()->GetEventHandler()->ProcessEvent(click);
}

void run_command(int id)
{
    wxCommandEvent command(wxEVT_MENU, id);
    main_frame()->ProcessWindowEvent(command);
}

wxString clipboard_text()
{
    wxClipboardLocker clipboard;
    EXPECT_TRUE(!!clipboard);
    wxTextDataObject data;
    EXPECT_TRUE(wxTheClipboard->GetData(data));
    return data.GetText();
}

// The cells of every row as the list shows them, header first.
std::vector<std::vector<std::string>> shown_table()
{
    std::vector<std::vector<std::string>> table = {
        {"typ", "nr", "nazwa", "firmware", "MAC", "IP", "interfejs", "uwagi"}};
    for (long row = 0; row < device_list_ctrl()->GetItemCount(); ++row) {
        table.emplace_back();
        for (int column = 0; column < COLUMNS; ++column)
            table.back().push_back(std::string(cell(row, column).utf8_str()));
    }
    return table;
}

// An RFC 4180 reader that is not the tool's: every record and field of a file.
std::vector<std::vector<std::string>> read_csv(const std::string &path)
{
    struct Table {
        std::vector<std::vector<std::string>> rows{{}};
    } table;
    csv_parser parser;
    EXPECT_EQ(csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI), 0);
    std::vector<uint8_t> bytes = read_bytes(path);
    // The file says it is UTF-8 to a spreadsheet by a byte-order mark.
    const std::vector<uint8_t> mark = {0xEF, 0xBB, 0xBF};
    EXPECT_TRUE(bytes.size() >= 3 && std::equal(mark.begin(), mark.end(), bytes.begin()));
    if (bytes.size() >= 3 && std::equal(mark.begin(), mark.end(), bytes.begin()))
        bytes.erase(bytes.begin(), bytes.begin() + 3);
    auto field = [](void *data, size_t length, void *context) {
        static_cast<Table *>(context)->rows.back().emplace_back(static_cast<char *>(data), length);
    };
    auto record_end = [](int, void *context) { static_cast<Table *>(context)->rows.emplace_back(); };
    EXPECT_EQ(csv_parse(&parser, bytes.data(), bytes.size(), field, record_end, &table),
              bytes.size())
        << csv_strerror(csv_error(&parser));
    EXPECT_EQ(csv_fini(&parser, field, record_end, &table), 0);
    csv_free(&parser);
    table.rows.pop_back();  // the record begun after the last line end
    return table.rows;
}

class Diagnostics : public testing::Test {
protected:
    void SetUp() override
    {
        sim.devices = population();
        ASSERT_TRUE(sim.start());
        search();
        ASSERT_EQ(device_list_ctrl()->GetItemCount(), 5);
    }
    Simulator sim;
};

TEST_F(Diagnostics, RemarksInterfaceAndWarningColour)
{
    for (long row = 0; row < 5; ++row)
        EXPECT_EQ(cell(row, 6), "v0") << row;
    EXPECT_EQ(remarks(sim_mac(1)), "ten sam adres IP co 02-54-52-00-00-02");
    EXPECT_EQ(remarks(sim_mac(2)), "ten sam adres IP co 02-54-52-00-00-01");
    EXPECT_EQ(remarks(sim_mac(3)), utf8("inna podsieć niż v0 (198.18.0.1/24)"));
    EXPECT_EQ(remarks(sim_mac(4)), utf8("brak adresu (BOOTP/DHCP); chroniony hasłem"));
    EXPECT_EQ(remarks(sim_mac(5)), "");
    EXPECT_TRUE(warned(sim_mac(1)));
    EXPECT_TRUE(warned(sim_mac(2)));
    EXPECT_TRUE(warned(sim_mac(3)));
    EXPECT_TRUE(warned(sim_mac(4)));
    EXPECT_FALSE(warned(sim_mac(5)));

    // The count keeps its field; the second names where the search looked.
    wxStatusBar *status = main_frame()->GetStatusBar();
    ASSERT_EQ(status->GetFieldsCount(), 2);
    EXPECT_EQ(status->GetStatusText(0), utf8("Ilość znalezionych urządzeń: 5"));
    EXPECT_EQ(status->GetStatusText(1), "Szukano na: v0 (198.18.0.1/24)");

    // A changed address is seen at once by the rows it concerned: the other
    // device of the shared address is alone there now, the moved one too.
    DeviceRecord *moved = main_frame()->device_list().record_at(row_of(sim_mac(2)));
    moved->ip_address[3] = 9;
    main_frame()->show_device(moved, true);
    EXPECT_EQ(remarks(sim_mac(1)), "");
    EXPECT_FALSE(warned(sim_mac(1)));
    EXPECT_EQ(remarks(sim_mac(2)), "ten sam adres IP co 02-54-52-00-00-05");
    EXPECT_EQ(remarks(sim_mac(5)), "ten sam adres IP co 02-54-52-00-00-02");
    EXPECT_TRUE(warned(sim_mac(5)));
}

TEST_F(Diagnostics, HeaderClicksSortAndTheSelectionFollowsItsDevice)
{
    const std::vector<wxString> first_reply = column_cells(4);
    select_device(sim_mac(3));

    click_header(5);
    // As numbers: 198.18.0.9 before 198.18.0.10.
    EXPECT_EQ(column_cells(5), (std::vector<wxString>{"0.0.0.0", "192.168.7.7", "198.18.0.9",
                                                       "198.18.0.10", "198.18.0.10"}));
    // Equal addresses in the order of first reply.
    auto first_reply_of = [&](const SimMac &mac) {
        return std::find(first_reply.begin(), first_reply.end(), sim_mac_text(mac.data())) -
               first_reply.begin();
    };
    EXPECT_EQ(row_of(sim_mac(1)) < row_of(sim_mac(2)),
              first_reply_of(sim_mac(1)) < first_reply_of(sim_mac(2)));
    EXPECT_EQ(main_frame()->selected_device(),
              main_frame()->device_list().record_at(row_of(sim_mac(3))));
    EXPECT_EQ(device_list_ctrl()->GetSelectedItemCount(), 1);
    EXPECT_EQ(device_list_ctrl()->GetSortIndicator(), 5);

    click_header(5);
    EXPECT_EQ(column_cells(5), (std::vector<wxString>{"198.18.0.10", "198.18.0.10", "198.18.0.9",
                                                       "192.168.7.7", "0.0.0.0"}));
    EXPECT_FALSE(device_list_ctrl()->IsAscendingSortIndicator());
    EXPECT_EQ(cell(row_of(sim_mac(3)), 4), sim_mac_text(sim_mac(3).data()));
    EXPECT_EQ(device_list_ctrl()->GetItemState(row_of(sim_mac(3)), wxLIST_STATE_SELECTED),
              wxLIST_STATE_SELECTED);

    // Serial numbers as numbers (the second generation's text "1" among them).
    click_header(1);
    EXPECT_EQ(column_cells(1), (std::vector<wxString>{"1", "77", "1234", "4321", "5120"}));

    // A new search comes back to the order of first reply.
    search();
    EXPECT_EQ(column_cells(4), first_reply);
    EXPECT_EQ(device_list_ctrl()->GetSortIndicator(), -1);
}

TEST_F(Diagnostics, CtrlCCopiesTheSelectedRowOrAllRows)
{
    const std::vector<std::vector<std::string>> table = shown_table();
    auto tsv = [](const std::vector<std::vector<std::string>> &lines) {
        std::string text;
        for (const auto &line : lines) {
            for (size_t column = 0; column < line.size(); ++column)
                text += (column == 0 ? "" : "\t") + line[column];
            text += "\n";
        }
        return wxString::FromUTF8(text);
    };

    run_command(wxID_COPY);
    EXPECT_EQ(clipboard_text(), tsv(table));

    const long row = select_device(sim_mac(4));
    run_command(wxID_COPY);
    EXPECT_EQ(clipboard_text(), tsv({table[0], table[size_t(row) + 1]}));
    EXPECT_EQ(clipboard_text(),
              utf8("typ\tnr\tnazwa\tfirmware\tMAC\tIP\tinterfejs\tuwagi\n"
                   "TR-616\t5120\tBrama\t1.0.0\t02-54-52-00-00-04\t0.0.0.0\tv0\t"
                   "brak adresu (BOOTP/DHCP); chroniony hasłem\n"));
}

TEST_F(Diagnostics, ContextMenuOffersTheCommandsCopyAndSave)
{
    std::unique_ptr<wxMenu> menu(main_frame()->device_list().make_menu());
    ASSERT_EQ(menu->GetMenuItemCount(), 7u);
    const struct {
        int id;
        const char *label;
    } items[] = {{ID_CONFIGURE, "Konfiguracja"},
                 {ID_FIRMWARE, "Firmware"},
                 {wxID_COPY, "Kopiuj"},
                 {ID_SAVE_LIST, "Zapisz listę…"},
                 {wxID_SEPARATOR, ""},
                 {ID_SAVE_SETTINGS, "Zapisz ustawienia…"},
                 {ID_NUMBER_ADDRESSES, "Adresy po kolei…"}};
    for (size_t i = 0; i < std::size(items); ++i) {
        const wxMenuItem *item = menu->FindItemByPosition(i);
        EXPECT_EQ(item->GetId(), items[i].id) << i;
        EXPECT_EQ(item->GetItemLabelText(), utf8(items[i].label)) << i;
    }
}

TEST_F(Diagnostics, SavedCsvRoundTripsEveryField)
{
    click_header(2);  // saved as shown
    ScratchDir dir;
    const std::string path = dir.path("lista urządzeń.csv");
    long style = 0;
    wxTEST_DIALOG(run_command(ID_SAVE_LIST), ChoosePath(path, &style));
    EXPECT_TRUE(style & wxFD_SAVE);
    EXPECT_TRUE(style & wxFD_OVERWRITE_PROMPT);

    const std::vector<std::vector<std::string>> table = shown_table();
    EXPECT_EQ(read_csv(path), table);
    EXPECT_EQ(table[1][2], "Brama");
    EXPECT_EQ(table[5][2], "Kotłownia \"A\", wschód");
}

// A failed save names the system's message beside the code.
TEST_F(Diagnostics, SaveThatFailsSaysSo)
{
    ShownMessage shown;
    wxTEST_DIALOG(run_command(ID_SAVE_LIST), ChoosePath("/proc/lista.csv"),
                  ExpectMessage(&shown));
    EXPECT_TRUE(shown.shown);
    EXPECT_EQ(shown.caption, utf8("Błąd"));
    wxString code;
    ASSERT_TRUE(shown.message.StartsWith("error code #100", &code)) << shown.message;
    const int err = wxAtoi(code.BeforeFirst(':'));
    EXPECT_GT(err, 0) << shown.message;
    EXPECT_EQ(shown.message, wxString::Format(wxS("error code #%d: "), 10000 + err) +
                                 wxString::FromUTF8(std::strerror(err)));
}

// A device in neither subnet of the cable is told so with both; a name from
// the network shows its controls as "?" and reaches the copied text and the
// saved file as text, not as a formula.
TEST(DiagnosticsOfALaptop, EveryAddressNamedAndNoFormulaOrControlPassedOn)
{
    const SecondCableAddress laptop;
    ASSERT_TRUE(laptop.added());
    Simulator sim;
    sim.devices = {at(option_device(sim_mac(21)), {172, 16, 0, 9}, "=HYPERLINK(\"x\")\u0085\t1")};
    ASSERT_TRUE(sim.start());
    search();
    ASSERT_EQ(device_list_ctrl()->GetItemCount(), 1);

    const wxString remark = utf8("inna podsieć niż v0 (198.18.0.1/24, 192.168.1.5/24)");
    EXPECT_EQ(cell(0, 7), remark);
    EXPECT_EQ(main_frame()->GetStatusBar()->GetStatusText(1),
              "Szukano na: v0 (198.18.0.1/24, 192.168.1.5/24)");
    EXPECT_EQ(cell(0, 2), "=HYPERLINK(\"x\")??1");
    const std::vector<std::vector<std::string>> shown = shown_table();

    run_command(wxID_COPY);
    const wxString copied = clipboard_text();
    EXPECT_TRUE(copied.EndsWith(wxS("\t'=HYPERLINK(\"x\")??1\t") + cell(0, 3) + wxS("\t") +
                                cell(0, 4) + wxS("\t172.16.0.9\tv0\t") + remark + wxS("\n")))
        << copied;

    ScratchDir dir;
    const std::string path = dir.path("lista.csv");
    wxTEST_DIALOG(run_command(ID_SAVE_LIST), ChoosePath(path));
    std::vector<std::vector<std::string>> expected = shown;
    expected[1][2] = "'" + expected[1][2];
    EXPECT_EQ(read_csv(path), expected);
}

// After an upload the row is searched for again: a device that answers has
// its row refreshed from what it reports, one that does not is marked.
TEST(AfterUpload, TheRowIsRefreshedOrMarkedSilent)
{
    Simulator sim;
    SimDevice silent = at(option_device(sim_mac(12)), {198, 18, 0, 12}, "Milczy");
    // The search is four probes; the device restarting misses all later ones.
    std::vector<int> later;
    for (int probe = 5; probe <= 40; ++probe)
        later.push_back(probe);
    silent.faults = {{"miss_probes", later}};
    sim.devices = {at(option_device(sim_mac(11)), {198, 18, 0, 11}, "Odpowiada"), silent};
    ASSERT_TRUE(sim.start());
    ScratchDir dir;
    const std::string file = dir.path("program.bin");
    write_bytes(file, random_bytes(3000, 7));
    search();

    for (int number : {11, 12}) {
        const long row = select_device(sim_mac(uint32_t(number)));
        ASSERT_NE(row, -1);
        // What the device reports again after its restart replaces this.
        DeviceRecord *record = main_frame()->device_list().record_at(row);
        std::strcpy(record->name, "nieaktualna");
        ShownMessage shown;
        wxTEST_DIALOG(run_command(ID_FIRMWARE), ChoosePath(file), ExpectMessage(&shown));
        EXPECT_EQ(shown.message, utf8("Program został załadowany")) << number;
    }
    EXPECT_EQ(cell(row_of(sim_mac(11)), 2), "Odpowiada");
    EXPECT_EQ(remarks(sim_mac(11)), "");
    EXPECT_FALSE(warned(sim_mac(11)));
    EXPECT_EQ(cell(row_of(sim_mac(12)), 2), "nieaktualna");
    EXPECT_EQ(remarks(sim_mac(12)), utf8("nie odpowiada po załadowaniu"));
    EXPECT_TRUE(warned(sim_mac(12)));
}

}  // namespace
