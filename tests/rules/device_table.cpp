// The device list as text: the order of each column, and the rows copied as
// tab-separated text and saved as CSV, checked without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "rules/device_table.h"

namespace {

wxString utf8(const char *text)
{
    return wxString::FromUTF8(text);
}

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
    const Row rows[] = {
        {"1234", "Hala 10", "1.10.0", {0x02, 0, 0, 0, 0, 0x10}, {192, 168, 1, 9}},
        {"77", "Hala 9", "1.5.1", {0x02, 0, 0, 0, 0, 0x02}, {192, 168, 1, 10}},
        {"100234", "Brama", "1.5.1b2", {0x00, 0xFF, 0, 0, 0, 0x01}, {10, 0, 0, 200}},
        {"5120", "Kocioł", "2.0.3", {0x02, 0, 0, 0, 0, 0x01}, {9, 255, 255, 255}},
    };
    std::deque<DeviceRecord> records;
    std::vector<ListEntry> entries;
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
    EXPECT_EQ(sorted_names(entries, LIST_COLUMN_FIRMWARE),
              (Names{"Hala 9", "Brama", "Hala 10", "Kocioł"}));
    // Addresses by their bytes, not their text ("192.168.1.10" < "192.168.1.9" as text).
    EXPECT_EQ(sorted_names(entries, LIST_COLUMN_IP),
              (Names{"Kocioł", "Brama", "Hala 10", "Hala 9"}));
    EXPECT_EQ(sorted_names(entries, LIST_COLUMN_MAC),
              (Names{"Brama", "Kocioł", "Hala 9", "Hala 10"}));
    // Equal cells keep the order they had (the order of first reply).
    EXPECT_EQ(sorted_names(entries, LIST_COLUMN_MODEL),
              (Names{"Hala 10", "Hala 9", "Brama", "Kocioł"}));
    EXPECT_EQ(sorted_names(entries, LIST_COLUMN_REMARKS),
              (Names{"Hala 9", "Kocioł", "Brama", "Hala 10"}));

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
    EXPECT_EQ(list_tsv(rows),
              utf8("typ\tnr\tnazwa\tfirmware\tMAC\tIP\tinterfejs\tuwagi\n"
                   "TR-615\t1234\tHala A\t1.5.1\t02-54-52-00-10-01\t192.168.1.20\teth0\t"
                   "chroniony hasłem\n"
                   "TR-720\t1\ttwo  lines\t3.0.1\t02-54-52-00-20-01\t0.0.0.0\t\t\n"));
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
    EXPECT_EQ(list_csv(rows),
              utf8("typ,nr,nazwa,firmware,MAC,IP,interfejs,uwagi\r\n"
                   "TR-615,1234,\"Hala \"\"A\"\", wschód\",1.5.1,02-54-52-00-10-01,192.168.1.20,eth0,"
                   "\"ten sam adres IP co 02-54-52-00-10-02, 02-54-52-00-10-03; chroniony hasłem\"\r\n"
                   "TR-720,1,\"two\nlines\",3.0.1,02-54-52-00-20-01,0.0.0.0,,\r\n"));
}

TEST(DeviceTable, AnyTableIsWrittenInTheSameCsv)
{
    EXPECT_EQ(table_csv({"MAC", "wynik"}, {}), "MAC,wynik\r\n");
    EXPECT_EQ(table_csv({"MAC", "wynik", utf8("komunikat")},
                        {{"02-54-52-00-00-01", "zmienione", utf8("Ustawienia zostały zmienione")},
                         {"02-54-52-00-00-02", utf8("błąd"), "a, \"b\"\nc"}}),
              utf8("MAC,wynik,komunikat\r\n"
                   "02-54-52-00-00-01,zmienione,Ustawienia zostały zmienione\r\n"
                   "02-54-52-00-00-02,błąd,\"a, \"\"b\"\"\nc\"\r\n"));
}

}  // namespace
