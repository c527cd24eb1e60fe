// The Search command in a private network with the device simulator: rows
// in the order of first reply, their cells, a repeated search, a name that
// is not UTF-8, a discovery error in the middle of a search, and no devices.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comm/errors.h"
#include "comm/transport.h"
#include "gui_test.h"
#include "support/simulator.h"

namespace {

wxString status_text()
{
    return main_frame()->GetStatusBar()->GetStatusText();
}

// What the window looked like each time a row was added during a search.
struct RowAdded {
    wxString status;
    bool busy;
};

class RowWatch {
public:
    RowWatch() { device_list_ctrl()->Bind(wxEVT_LIST_INSERT_ITEM, &RowWatch::on_insert, this); }
    ~RowWatch() { device_list_ctrl()->Unbind(wxEVT_LIST_INSERT_ITEM, &RowWatch::on_insert, this); }
    std::vector<RowAdded> rows;

private:
    void on_insert(wxListEvent &event)
    {
        rows.push_back({status_text(), wxIsBusy()});
        event.Skip();
    }
};

TEST(Search, ListsDevicesInOrderOfFirstReplyAndOnceEach)
{
    Simulator simulator;
    // Listed first, answers last: it misses the first round's probe.
    SimDevice late = boot_device(2, 616, 40711, sim_mac(1));
    late.name = "Brama";
    late.firmware = "1.2.4";
    late.ip = {10, 0, 0, 7};
    late.faults = {{"miss_probes", {1}}};
    // Answers in the first round, after a while.
    SimDevice delayed = option_device(sim_mac(2));
    delayed.model = 400;
    delayed.serial = 100234;
    delayed.firmware = "3.1.4";
    delayed.name = "Magazyn Północ";
    delayed.ip = {140, 16, 5, 9};
    delayed.faults = {{"delay_ms", 120}};
    // Answers at once.
    SimDevice prompt = boot_device(2, 615, 1234, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    prompt.name = "Hala A";
    prompt.firmware = "1.5.1b2";
    prompt.ip = {192, 168, 1, 5};
    simulator.devices = {late, delayed, prompt};
    ASSERT_TRUE(simulator.start());

    RowWatch watch;
    search();

    ASSERT_EQ(device_list_ctrl()->GetItemCount(), 3);
    const char *const expected[3][6] = {
        {"TR-615", "1234", "Hala A", "1.5.1b2", "00-1A-2B-3C-4D-5E", "192.168.1.5"},
        {"TR-400", "100234", "Magazyn Północ", "3.1.4", "02-54-52-00-00-02", "140.16.5.9"},
        {"TR-616", "40711", "Brama", "1.2.4", "02-54-52-00-00-01", "10.0.0.7"},
    };
    for (long row = 0; row < 3; ++row)
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ(cell(row, column), utf8(expected[row][column])) << row << "," << column;
    EXPECT_EQ(status_text(), utf8("Ilość znalezionych urządzeń: 3"));
    EXPECT_FALSE(wxIsBusy());

    // Each row was added while the search went on, under the busy cursor.
    ASSERT_EQ(watch.rows.size(), 3u);
    for (const RowAdded &row : watch.rows) {
        EXPECT_EQ(row.status, "Czekaj, trwa wyszukiwanie ...");
        EXPECT_TRUE(row.busy);
    }

    // Every row points at the record it shows.
    device_list_ctrl()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    DeviceRecord *selected = main_frame()->selected_device();
    ASSERT_NE(selected, nullptr);
    EXPECT_STREQ(selected->serial_text, "100234");

    // A second search starts from an empty list: each device once. (The
    // late device has had its missed probe and now answers at once.)
    search();
    ASSERT_EQ(device_list_ctrl()->GetItemCount(), 3);
    EXPECT_EQ(main_frame()->selected_device(), nullptr);
    std::multiset<wxString> serials;
    for (long row = 0; row < 3; ++row)
        serials.insert(cell(row, 1));
    EXPECT_EQ(serials, (std::multiset<wxString>{"1234", "100234", "40711"}));
    EXPECT_EQ(status_text(), utf8("Ilość znalezionych urządzeń: 3"));
}

// A second-generation device played by the test itself, for bytes that the
// simulator's population file cannot carry: it answers every discovery
// request with a reply whose name is not UTF-8, padded with an option of
// padding bytes (a reply too long for the tool's receive buffer).
class RawNameDevice {
public:
    explicit RawNameDevice(const std::string &name, size_t padding = 0)
        : name_(name), padding_(padding)
    {
        socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(546);
        bound_ = socket_ >= 0 && bind(socket_, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0;
        if (bound_)
            thread_ = std::thread(&RawNameDevice::serve, this);
    }
    ~RawNameDevice()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        if (socket_ >= 0)
            close(socket_);
    }
    bool bound() const { return bound_; }

private:
    static void append(std::vector<uint8_t> *message, int code, const std::string &value)
    {
        const size_t length = value.size();
        message->insert(message->end(), {uint8_t(code >> 8), uint8_t(code), uint8_t(length >> 8),
                                         uint8_t(length)});
        message->insert(message->end(), value.begin(), value.end());
    }

    void serve()
    {
        while (!stopping_) {
            pollfd ready{socket_, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0)
                continue;
            uint8_t request[576];
            sockaddr_in from{};
            socklen_t from_length = sizeof from;
            const ssize_t length = recvfrom(socket_, request, sizeof request, 0,
                                            reinterpret_cast<sockaddr *>(&from), &from_length);
            if (length != 4 || request[0] != 200)
                continue;
            std::vector<uint8_t> reply = {201, request[1], request[2], request[3]};
            append(&reply, 1, std::string("\x00\x03\x00\x01\x02\x54\x52\x00\x00\x09", 10));
            append(&reply, 201, "TR-730");
            append(&reply, 202, "100877");
            append(&reply, 206, "3.2.0");
            append(&reply, 208, name_);
            append(&reply, 213, std::string("\xC0\xA8\x02\x0F", 4));
            if (padding_ != 0)
                append(&reply, 250, std::string(padding_, 'x'));
            sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from),
                   from_length);
        }
    }

    std::string name_;
    size_t padding_;
    int socket_ = -1;
    bool bound_ = false;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

TEST(Search, NameThatIsNotUtf8ShowsAnEmptyCell)
{
    RawNameDevice device("Rozdzielnia \xB3\xF3\xBF");  // an 8-bit code page
    ASSERT_TRUE(device.bound()) << std::strerror(errno);
    search();
    ASSERT_EQ(device_list_ctrl()->GetItemCount(), 1);
    EXPECT_EQ(cell(0, 0), "TR-730");
    EXPECT_EQ(cell(0, 1), "100877");
    EXPECT_EQ(cell(0, 2), "");
    EXPECT_EQ(cell(0, 3), "3.2.0");
    EXPECT_EQ(cell(0, 4), "02-54-52-00-00-09");
    EXPECT_EQ(cell(0, 5), "192.168.2.15");
    EXPECT_EQ(status_text(), utf8("Ilość znalezionych urządzeń: 1"));
}

// Replies lost on the way in (here each round's reply of a device, too long
// to be read) may be devices missing from the list: the count says so and
// suggests another search.
TEST(Search, LostRepliesAreCountedWithAdviceToSearchAgain)
{
    RawNameDevice device("Za długa", UDP_BUFFER_SIZE);
    ASSERT_TRUE(device.bound()) << std::strerror(errno);
    search();
    EXPECT_EQ(device_list_ctrl()->GetItemCount(), 0);
    EXPECT_EQ(
        status_text(),
        utf8("Ilość znalezionych urządzeń: 0 (utracone odpowiedzi: 4, warto wyszukać ponownie)"));
}

// The network link goes down in the middle of a search: once the third row
// is in, the private network's only interface is taken down, so the next
// round's probe cannot be sent and discovery ends with the socket error.
TEST(Search, DiscoveryErrorIsShownBeforeTheCountOfDevicesFoundBeforeIt)
{
    Simulator simulator;
    // The last one answers late, so that the rows come while the search goes on.
    SimDevice late = option_device(sim_mac(13));
    late.faults = {{"delay_ms", 300}};
    simulator.devices = {boot_device(2, 615, 11, sim_mac(11)), boot_device(3, 616, 12, sim_mac(12)),
                         late};
    ASSERT_TRUE(simulator.start());

    bool link_taken_down = false;
    auto take_link_down = [&](wxListEvent &event) {
        if (device_list_ctrl()->GetItemCount() == 3 && !link_taken_down)
            link_taken_down = std::system("ip link set v0 down") == 0;
        event.Skip();
    };
    device_list_ctrl()->Bind(wxEVT_LIST_INSERT_ITEM, take_link_down);
    ShownMessage shown;
    wxTEST_DIALOG(search(), ExpectMessage(&shown));
    device_list_ctrl()->Unbind(wxEVT_LIST_INSERT_ITEM, take_link_down);
    const bool link_restored =
        std::system("ip link set v0 up && ip route replace default dev v0") == 0;

    ASSERT_TRUE(link_taken_down);
    ASSERT_TRUE(shown.shown);
    EXPECT_EQ(shown.message, wxString::Format("error code #%d", os_error(ENETUNREACH)));
    EXPECT_EQ(shown.caption, utf8("Błąd"));
    EXPECT_EQ(shown.parent, main_frame());
    // The box came after the three rows, with the cursor back to normal and
    // before the count was shown.
    EXPECT_EQ(shown.rows, 3);
    EXPECT_FALSE(shown.busy);
    EXPECT_EQ(shown.status_text, "Czekaj, trwa wyszukiwanie ...");
    EXPECT_EQ(device_list_ctrl()->GetItemCount(), 3);
    EXPECT_EQ(status_text(), utf8("Ilość znalezionych urządzeń: 3"));
    EXPECT_TRUE(link_restored);
}

// Rows come in batches, a few times a second at most, each batch painted
// as it comes: devices answering over the first round's half second make
// more than one batch, and no more than one per quarter second.
TEST(Search, AddsRowsInBatchesAFewTimesASecond)
{
    Simulator simulator;
    // Some answer at once, the others over most of the first round.
    for (uint32_t i = 1; i <= 40; ++i) {
        SimDevice device =
            i % 2 != 0 ? boot_device(2, 615, i, sim_mac(i)) : option_device(sim_mac(i));
        if (i > 28)
            device.faults = {{"delay_ms", 35 * (i - 28)}};
        simulator.devices.push_back(device);
    }
    ASSERT_TRUE(simulator.start());

    wxWindow *rows_window = nullptr;
    for (wxWindow *child : device_list_ctrl()->GetChildren())
        if (rows_window == nullptr || child->GetPosition().y > rows_window->GetPosition().y)
            rows_window = child;
    ASSERT_NE(rows_window, nullptr);
    // The window is laid out and painted once before the search.
    bool painted = false;
    auto note_paint = [&](wxPaintEvent &event) {
        painted = true;
        event.Skip();
    };
    rows_window->Bind(wxEVT_PAINT, note_paint);
    rows_window->Refresh();
    for (int i = 0; i < 1000 && !painted; ++i) {
        wxTheApp->Yield();
        wxMilliSleep(10);
    }
    rows_window->Unbind(wxEVT_PAINT, note_paint);
    ASSERT_TRUE(painted);

    std::vector<int> rows_at_paint;
    auto on_paint = [&](wxPaintEvent &event) {
        rows_at_paint.push_back(device_list_ctrl()->GetItemCount());
        event.Skip();
    };
    // The rows there are when each one is announced: one figure per batch.
    std::vector<int> batches;
    auto on_insert = [&](wxListEvent &event) {
        if (batches.empty() || batches.back() != device_list_ctrl()->GetItemCount())
            batches.push_back(device_list_ctrl()->GetItemCount());
        event.Skip();
    };
    rows_window->Bind(wxEVT_PAINT, on_paint);
    device_list_ctrl()->Bind(wxEVT_LIST_INSERT_ITEM, on_insert);
    const wxLongLong start = wxGetLocalTimeMillis();
    search();
    const long elapsed_ms = (wxGetLocalTimeMillis() - start).ToLong();
    device_list_ctrl()->Unbind(wxEVT_LIST_INSERT_ITEM, on_insert);
    rows_window->Unbind(wxEVT_PAINT, on_paint);

    ASSERT_EQ(device_list_ctrl()->GetItemCount(), 40);
    EXPECT_EQ(status_text(), utf8("Ilość znalezionych urządzeń: 40"));
    ASSERT_GE(batches.size(), 2u);
    EXPECT_LE(long(batches.size()), elapsed_ms / 250 + 1);
    EXPECT_EQ(batches.back(), 40);
    for (int rows : batches)
        EXPECT_NE(std::find(rows_at_paint.begin(), rows_at_paint.end(), rows), rows_at_paint.end())
            << "the batch up to row " << rows - 1 << " was not painted when it came";
}

TEST(Search, NoDevicesIsNoError)
{
    search();
    EXPECT_EQ(device_list_ctrl()->GetItemCount(), 0);
    EXPECT_EQ(status_text(), utf8("Ilość znalezionych urządzeń: 0"));
}

}  // namespace
