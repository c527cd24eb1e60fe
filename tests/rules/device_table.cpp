// The device list as text: the order of each column, and the rows copied as
// tab-separated text and saved as CSV, checked without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "rules/device_table.h"

namespace {

// Checks how the device list is ordered and written out as text. A Row becomes a DeviceRecord
// through record_of, and a ListEntry joins a pointer to that record with its remarks. From there
// entries go either to compare_entries, through sorted_names, or to list_row_text, whose cells
// list_tsv, list_csv and list_csv_file turn into a whole table. As an entry only points at its
// record, the record has to outlive it.
wxString utf8(const char *text)
{
    return wxString::FromUTF8(text);
}

// The values that differ between rows; record_of gives model and interface the same text
// everywhere. The texts are copied with strcpy, so each must fit its array in the record.
struct Row {
    const char *serial;
    const char *name;
    const char *firmware;
    uint8_t mac[6];
    uint8_t ip[4];
};

DeviceRecord record_of(const Row &row)
{
    DeviceRecord record;
    // Whatever the row does not supply is left at 0, so no uninitialised byte can influence a
    // comparison.
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.model_name, "TR-615");
    std::strcpy(record.serial_text, row.serial);
    std::strcpy(record.name, row.name);
    std::strcpy(record.firmware_text, row.firmware);
    std::memcpy(record.mac, row.mac, 6);
    std::memcpy(record.ip_address, row.ip, 4);
    std::strcpy(record.interface_name, "eth0");
    return record;
}

// The names of the rows, sorted by a column.
std::vector<std::string> sorted_names(std::vector<ListEntry> entries, int column)
{
    // The sort has to be stable for cells that compare equal to keep their earlier order. It works
    // on a copy of the entries, so each column is sorted from the same starting order.
    std::stable_sort(entries.begin(), entries.end(), [column](const ListEntry &a, const ListEntry &b) {
        return compare_entries(column, a, b) < 0;
    });
    std::vector<std::string> names;
    for (const ListEntry &entry : entries)
        names.push_back(entry.record->name);
    return names;
}

TEST(DeviceTable, ColumnsSortAsTheirValues)
{
    // Chosen so that sorting as text would give another order. As text "100234" comes before
    // "1234" and "77" comes last; as numbers the order is 77, 1234, 5120, 100234.
    const Row rows[] = {
        {"1234", "Hala 10", "1.10.0", {0x02, 0, 0, 0, 0, 0x10}, {192, 168, 1, 9}},
        {"77", "Hala 9", "1.5.1", {0x02, 0, 0, 0, 0, 0x02}, {192, 168, 1, 10}},
        {"100234", "Brama", "1.5.1b2", {0x00, 0xFF, 0, 0, 0, 0x01}, {10, 0, 0, 200}},
        {"5120", "Kocioł", "2.0.3", {0x02, 0, 0, 0, 0, 0x01}, {9, 255, 255, 255}},
    };
    // A deque, because the entries keep pointers to the records while more are added; a vector
    // could move them when it grows.
    std::deque<DeviceRecord> records;
    std::vector<ListEntry> entries;
    // Goes with the rows by position, so the two arrays need the same length.
    const char *const remarks[] = {"chroniony hasłem", "", "brak adresu (BOOTP/DHCP)", ""};
    for (size_t i = 0; i < std::size(rows); ++i) {
        records.push_back(record_of(rows[i]));
        entries.push_back({&records.back(), utf8(remarks[i])});
    }
    using Names = std::vector<std::string>;
    // Serial numbers and versions as numbers; names in natural order.
    EXPECT_EQ(sorted_names(entries, LIST_COLUMN_SERIAL),
              (Names{"Hala 9", "Hala 10", "Kocioł", "Brama"}));
    EXPECT_EQ(sorted_names(entries, LIST_COLUMN_NAME),
              (Names{"Brama", "Hala 9", "Hala 10", "Kocioł"}));
    // Version parts compare as numbers, so 1.10.0 follows 1.5.1, and the suffix of 1.5.1b2 puts it
    // just after the plain 1.5.1.
    EXPECT_EQ(sorted_names(entries, LIST_COLUMN_FIRMWARE),
              (Names{"Hala 9", "Brama", "Hala 10", "Kocioł"}));
    // Addresses by their bytes, not their text ("192.168.1.10" < "192.168.1.9" as text).
    EXPECT_EQ(sorted_names(entries, LIST_COLUMN_IP),
              (Names{"Kocioł", "Brama", "Hala 10", "Hala 9"}));
    // The first byte decides first: the MAC beginning 00-FF precedes those beginning 02-00.
    EXPECT_EQ(sorted_names(entries, LIST_COLUMN_MAC),
              (Names{"Brama", "Kocioł", "Hala 9", "Hala 10"}));
    // Equal cells keep the order they had (the order of first reply).
    EXPECT_EQ(sorted_names(entries, LIST_COLUMN_MODEL),
              (Names{"Hala 10", "Hala 9", "Brama", "Kocioł"}));
    // Empty remarks come first, and the two rows that have none stay in their original order.
    EXPECT_EQ(sorted_names(entries, LIST_COLUMN_REMARKS),
              (Names{"Hala 9", "Kocioł", "Brama", "Hala 10"}));

    // Index 3 is still the fourth row, because the sorts above did not touch this vector. The
    // cells follow the order of the header line.
    const ListRowText cells = list_row_text(entries[3]);
    const ListRowText expected = {"TR-615", "5120", utf8("Kocioł"), "2.0.3", "02-00-00-00-00-01",
                                  "9.255.255.255", "eth0", ""};
    EXPECT_EQ(cells, expected);
}

TEST(DeviceTable, TabSeparatedTextKeepsEveryRowOnOneLine)
{
    const std::vector<ListRowText> rows = {
        {"TR-615", "1234", "Hala\tA", "1.5.1", "02-54-52-00-10-01", "192.168.1.20", "eth0",
         utf8("chroniony hasłem")},
        {"TR-720", "1", "two\r\nlines", "3.0.1", "02-54-52-00-20-01", "0.0.0.0", "", ""},
    };
    // Tab, CR and LF are replaced one for one, so "two\r\nlines" gets two blanks. Without that, a
    // tab would add a column and a line break a row.
    EXPECT_EQ(list_tsv(rows),
              utf8("typ\tnr\tnazwa\tfirmware\tMAC\tIP\tinterfejs\tuwagi\n"
                   "TR-615\t1234\tHala A\t1.5.1\t02-54-52-00-10-01\t192.168.1.20\teth0\t"
                   "chroniony hasłem\n"
                   "TR-720\t1\ttwo  lines\t3.0.1\t02-54-52-00-20-01\t0.0.0.0\t\t\n"));
    // With no rows the header line is still written.
    EXPECT_EQ(list_tsv({}), "typ\tnr\tnazwa\tfirmware\tMAC\tIP\tinterfejs\tuwagi\n");
}

TEST(DeviceTable, CsvQuotesOnlyTheCellsThatNeedIt)
{
    const std::vector<ListRowText> rows = {
        {"TR-615", "1234", utf8("Hala \"A\", wschód"), "1.5.1", "02-54-52-00-10-01", "192.168.1.20",
         "eth0",
         utf8("ten sam adres IP co 02-54-52-00-10-02, 02-54-52-00-10-03; chroniony hasłem")},
        {"TR-720", "1", "two\nlines", "3.0.1", "02-54-52-00-20-01", "0.0.0.0", "", ""},
    };
    // A comma, a quote or a line break puts a cell in quotes, and a quote inside is doubled. The
    // line break within the cell is kept as it is, while each row ends in CRLF.
    EXPECT_EQ(list_csv(rows),
              utf8("typ,nr,nazwa,firmware,MAC,IP,interfejs,uwagi\r\n"
                   "TR-615,1234,\"Hala \"\"A\"\", wschód\",1.5.1,02-54-52-00-10-01,192.168.1.20,eth0,"
                   "\"ten sam adres IP co 02-54-52-00-10-02, 02-54-52-00-10-03; chroniony hasłem\"\r\n"
                   "TR-720,1,\"two\nlines\",3.0.1,02-54-52-00-20-01,0.0.0.0,,\r\n"));
}

// Names come from the network unauthenticated: a cell a spreadsheet would
// take for a formula is written as text.
TEST(DeviceTable, CellsThatStartAFormulaGetAnApostrophe)
{
    // Only the first character counts: "a=b" and " =1" stay as they are, and so does a cell that
    // already starts with an apostrophe.
    const struct {
        const char *cell;
        const char *written;
    } cases[] = {
        {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "'\r=1"},
        {"a=b", "a=b"},
        {" =1", " =1"},
        {"'tekst", "'tekst"},
        {"Kocioł", "Kocioł"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(spreadsheet_text(utf8(c.cell)), utf8(c.written)) << c.cell;

    // The second row mixes the rules: a negative number is marked like a formula, "\t@x" starts
    // with a tab, and "a,=b" needs quotes in CSV but no apostrophe.
    const std::vector<ListRowText> rows = {
        {"TR-615", "1234", "=cmd|' /C calc'!A0", "1.5.1", "02-54-52-00-10-01", "192.168.1.20",
         "eth0", ""},
        {"TR-615", "-5", "\t@x", "+1.5", "02-54-52-00-10-02", "0.0.0.0", "", "a,=b"},
    };
    // The apostrophe has to be decided before the tab is replaced. Done the other way round,
    // "\t@x" would already be " @x", and a cell starting with a blank gets none.
    EXPECT_EQ(list_tsv(rows),
              "typ\tnr\tnazwa\tfirmware\tMAC\tIP\tinterfejs\tuwagi\n"
              "TR-615\t1234\t'=cmd|' /C calc'!A0\t1.5.1\t02-54-52-00-10-01\t192.168.1.20\teth0\t\n"
              "TR-615\t'-5\t' @x\t'+1.5\t02-54-52-00-10-02\t0.0.0.0\t\ta,=b\n");
    // CSV keeps the tab that the tab-separated text turns into a blank, so the same cell is
    // written as an apostrophe, the tab and "@x".
    EXPECT_EQ(list_csv(rows),
              "typ,nr,nazwa,firmware,MAC,IP,interfejs,uwagi\r\n"
              "TR-615,1234,'=cmd|' /C calc'!A0,1.5.1,02-54-52-00-10-01,192.168.1.20,eth0,\r\n"
              "TR-615,'-5,'\t@x,'+1.5,02-54-52-00-10-02,0.0.0.0,,\"a,=b\"\r\n");
}

// Controls a device sends in its texts reach no cell, so neither the copied
// text nor the saved file is split or holds a terminal sequence.
TEST(DeviceTable, ControlsFromDevicesShowAsQuestionMarks)
{
    // The literal is split after \x85 because a hex escape takes every hex digit that follows, and
    // the 3 would become part of it.
    DeviceRecord record = record_of({"12\x85" "3", "Hala\tA\r\nB\x1b[2J", "1.5\x7f",
                                     {0x02, 0, 0, 0, 0, 1}, {10, 0, 0, 1}});
    std::strcpy(record.interface_name, "v\x01" "0");
    const ListRowText row = list_row_text({&record, wxString()});
    // The serial's 0x85 alone is no UTF-8: the cell is empty, as for any such text.
    const ListRowText expected = {"TR-615", "", "Hala?A??B?[2J", "1.5?", "02-00-00-00-00-01",
                                  "10.0.0.1", "v?0", ""};
    EXPECT_EQ(row, expected);
    // In UTF-8 this control takes two bytes but is one character, so one question mark is
    // expected. The entry made below reads the changed record.
    std::strcpy(record.serial_text, "12\u0085" "3");  // NEL in UTF-8
    EXPECT_EQ(list_cell_text({&record, wxString()}, LIST_COLUMN_SERIAL), "12?3");
}

TEST(DeviceTable, SavedFileStartsWithAByteOrderMark)
{
    const std::vector<ListRowText> rows = {
        {"TR-615", "1234", utf8("Kotłownia"), "1.5.1", "02-54-52-00-10-01", "192.168.1.20", "eth0",
         utf8("chroniony hasłem")}};
    const std::string bytes = list_csv_file(rows);
    // The mark is the bytes EF BB BF, by which programs that open the file can tell it is UTF-8.
    // The rest is the same text list_csv gives.
    EXPECT_EQ(bytes, "\xEF\xBB\xBF" + list_csv(rows).utf8_string());
    // Looks for the two UTF-8 bytes of "ł" directly, so the check does not depend on list_csv
    // being right.
    EXPECT_NE(bytes.find("Kot\xC5\x82ownia"), std::string::npos);
    EXPECT_EQ(list_csv_file({}), "\xEF\xBB\xBFtyp,nr,nazwa,firmware,MAC,IP,interfejs,uwagi\r\n");
}

TEST(DeviceTable, AnyTableIsWrittenInTheSameCsv)
{
    // Columns are given by the caller, and headings without rows make a valid table of one line.
    EXPECT_EQ(table_csv({"MAC", "wynik"}, {}), "MAC,wynik\r\n");
    // The formula rule holds here too, so a cell of a lone "-" is written as "'-".
    EXPECT_EQ(table_csv({"MAC", "wynik", utf8("komunikat")},
                        {{"02-54-52-00-00-01", "zmienione", utf8("Ustawienia zostały zmienione")},
                         {"02-54-52-00-00-02", utf8("błąd"), "a, \"b\"\nc"},
                         {"=HYPERLINK(1)", "-", "@x"}}),
              utf8("MAC,wynik,komunikat\r\n"
                   "02-54-52-00-00-01,zmienione,Ustawienia zostały zmienione\r\n"
                   "02-54-52-00-00-02,błąd,\"a, \"\"b\"\"\nc\"\r\n"
                   "'=HYPERLINK(1),'-,'@x\r\n"));
}

}  // namespace
