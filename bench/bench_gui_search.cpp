// The Search command in the main window next to the communication layer's
// own search, against populations of 100, 1000 and 2000 simulated devices
// (devsim --generate, no log). Each figure is the time from the start of a
// search to its final count: for the window, until the count and the rows
// it ends with are painted. Each round makes one search of each kind, one
// right after the other in an order that alternates from round to round,
// and keeps their ratio; the least, median and greatest ratio over the
// rounds are printed. Run under Xvfb inside a private network
// (./build.sh bench).
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/configurator_app.h"
#include "app/main_frame.h"
#include "bench_support.h"
#include "comm/discovery.h"
#include "comm/transport.h"
#include "support/private_network.h"
#include "support/simulator.h"
#include "window_search_support.h"

namespace {

using namespace window_search;

constexpr int ROUNDS = 9;

struct Figures {
    Rates comm_ms;
    Rates window_ms;
    Ratios window_to_comm;
    unsigned comm_found = 0;
    unsigned window_rows = 0;
};

Figures measure(MainFrame *frame, wxListCtrl *list, unsigned count)
{
    Simulator simulator;
    simulator.generated = count;
    simulator.logging = false;
    ::testing::AssertionResult started = simulator.start();
    if (!started) {
        std::fprintf(stderr, "%s\n", started.message());
        std::exit(1);
    }
    Figures figures;
    auto layer_search = [&] {
        // The rows point into the records: they go first.
        list->DeleteAllItems();
        device_list_free();
        const Clock::time_point start = Clock::now();
        const int code = device_discover(nullptr, 0, 0, 0, 0, nullptr, nullptr);
        const double ms = elapsed_ms(start);
        figures.comm_found = listed_records();
        if (code != ERROR_SUCCESS) {
            std::fprintf(stderr, "device_discover: %d\n", code);
            std::exit(1);
        }
        settle();
        return ms;
    };
    auto window_search = [&] {
        wxCommandEvent search(wxEVT_MENU, ID_SEARCH);
        const Clock::time_point start = Clock::now();
        frame->ProcessWindowEvent(search);
        frame->Update();
        const double ms = elapsed_ms(start);
        figures.window_rows = static_cast<unsigned>(list->GetItemCount());
        settle();
        return ms;
    };
    for (int round = 0; round < ROUNDS; ++round) {
        double comm_ms, window_ms;
        if (reference_first(round)) {
            comm_ms = layer_search();
            window_ms = window_search();
        } else {
            window_ms = window_search();
            comm_ms = layer_search();
        }
        figures.comm_ms.runs.push_back(comm_ms);
        figures.window_ms.runs.push_back(window_ms);
        figures.window_to_comm.add(comm_ms, window_ms);
    }
    return figures;
}

}  // namespace

int main(int argc, char **argv)
{
    require_private_network();
    wxApp::SetInstance(new ConfiguratorApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the toolkit (is there a display?)\n");
        return 1;
    }
    if (!wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "ConfiguratorApp::OnInit failed\n");
        return 1;
    }
    int status = 0;
    {
        // The Search command runs inside the application's event loop.
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        MainFrame *frame = dynamic_cast<MainFrame *>(wxTheApp->GetTopWindow());
        wxListCtrl *list = static_cast<wxListCtrl *>(frame->FindWindow("listCtrl"));
        settle();

        std::printf("Default search (4 rounds of 500 ms), %d rounds, each a search by the layer\n"
                    "and one by the window; the window's time runs until its final count and\n"
                    "rows are painted. Goal: the window within 1.2x of the communication layer\n"
                    "at 2000 devices.\n\n",
                    ROUNDS);
        std::printf("%8s %10s %10s %8s %8s %20s\n", "devices", "layer ms", "window ms", "found",
                    "rows", "window/layer");
        std::printf("%8s %10s %10s %8s %8s %20s\n", "", "median", "median", "", "",
                    "min / median / max");
        for (unsigned count : {100u, 1000u, 2000u}) {
            const Figures figures = measure(frame, list, count);
            std::printf("%8u %10.0f %10.0f %8u %8u %6.2f /%5.2f /%5.2f\n", count,
                        figures.comm_ms.median(), figures.window_ms.median(), figures.comm_found,
                        figures.window_rows, figures.window_to_comm.min(),
                        figures.window_to_comm.median(), figures.window_to_comm.max());
            std::fflush(stdout);
            if (figures.comm_found != count || figures.window_rows != count)
                status = 1;
        }
        list->DeleteAllItems();
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
