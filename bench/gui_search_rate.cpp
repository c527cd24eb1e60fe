// The main window's Search next to the communication layer's own search on
// this system, for the figures of the Windows build under wine
// (bench/wine_gui_search, against a Linux devsim playing a generated
// population beside it):
//   gui_search_rate DEVICES ROUNDS
// Each round makes one search of each kind, one right after the other in an
// order that alternates from round to round; the window's figure runs until
// its final count and rows are painted. Prints every round, then the least,
// median and greatest ratio window/layer; the status is 1 when a search of
// either kind missed a device.
#include <wx/app.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/configurator_app.h"
#include "app/device_list_view.h"
#include "app/main_frame.h"
#include "comm/discovery.h"
#include "comm/transport.h"
#include "window_search_support.h"

// Ends the process outside a private network made by tools/testnet (the
// test support of this system: tests/support or tests/windows).
void require_private_network();

namespace {

using namespace window_search;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

class RateApp : public ConfiguratorApp {
public:
    RateApp(unsigned devices, int rounds) : devices(devices), rounds(rounds) {}

    bool OnInit() override
    {
        if (!ConfiguratorApp::OnInit())
            return false;
        CallAfter(&RateApp::measure);
        return true;
    }
    int OnRun() override
    {
        ConfiguratorApp::OnRun();
        return status;
    }

private:
    void measure()
    {
        auto *frame = dynamic_cast<MainFrame *>(GetTopWindow());
        DeviceListView &list = frame->device_list();
        settle();
        std::vector<double> ratios;
        std::printf("Default search (4 rounds of 500 ms) of %u devices, %d rounds, each a search\n"
                    "by the layer and one by the window; the window's time runs until its final\n"
                    "count and rows are painted.\n\n",
                    devices, rounds);
        std::printf("%6s %10s %8s %10s %8s %8s\n", "round", "layer ms", "found", "window ms",
                    "rows", "ratio");
        wxString status_text;
        for (int round = 0; round < rounds; ++round) {
            auto layer_search = [&] {
                // The rows point into the records: they go first.
                list.clear_rows();
                device_list_free();
                const Clock::time_point start = Clock::now();
                const int code = device_discover(nullptr, 0, 0, 0, 0, nullptr, nullptr);
                const double ms = elapsed_ms(start);
                if (code != ERROR_SUCCESS) {
                    std::fprintf(stderr, "device_discover: %d\n", code);
                    status = 1;
                }
                return ms;
            };
            auto window_search = [&] {
                wxCommandEvent search(wxEVT_MENU, ID_SEARCH);
                const Clock::time_point start = Clock::now();
                frame->ProcessWindowEvent(search);
                frame->Update();
                return elapsed_ms(start);
            };
            double layer_ms, window_ms;
            unsigned found, rows;
            if (round % 2 == 0) {
                layer_ms = layer_search();
                found = listed_records();
                settle();
                window_ms = window_search();
                rows = unsigned(list.GetItemCount());
                status_text = frame->GetStatusBar()->GetStatusText();
            } else {
                window_ms = window_search();
                rows = unsigned(list.GetItemCount());
                status_text = frame->GetStatusBar()->GetStatusText();
                settle();
                layer_ms = layer_search();
                found = listed_records();
            }
            settle();
            ratios.push_back(window_ms / layer_ms);
            std::printf("%6d %10.0f %8u %10.0f %8u %8.2f\n", round + 1, layer_ms, found, window_ms,
                        rows, ratios.back());
            std::fflush(stdout);
            if (found != devices || rows != devices)
                status = 1;
        }
        std::printf("window / layer: min %.2f  median %.2f  max %.2f\n",
                    *std::min_element(ratios.begin(), ratios.end()), median(ratios),
                    *std::max_element(ratios.begin(), ratios.end()));
        std::printf("the window's last status: %s\n", status_text.utf8_str().data());
        list.clear_rows();
        frame->Destroy();
    }

    unsigned devices;
    int rounds;
    int status = 0;
};

}  // namespace

int main(int argc, char **argv)
{
    require_private_network();
    if (argc != 3) {
        std::fprintf(stderr, "usage: gui_search_rate DEVICES ROUNDS\n");
        return 2;
    }
    const unsigned devices = unsigned(std::strtoul(argv[1], nullptr, 10));
    const int rounds = std::atoi(argv[2]);
    // The toolkit's own command line handling must not see ours.
    int toolkit_argc = 1;
    wxApp::SetInstance(new RateApp(devices, rounds));
    return wxEntry(toolkit_argc, argv);
}
