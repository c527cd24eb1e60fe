// The Search command in the main window next to the communication layer's
// own search, against populations of 100, 1000 and 2000 simulated devices
// (devsim --generate, no log). Each figure is the time from the start of a
// search to its final count: for the window, until the count and the rows
// it ends with are painted. Run under Xvfb inside a private network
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
#include "comm/discovery.h"
#include "comm/transport.h"
#include "support/private_network.h"
#include "support/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 3;

double elapsed_ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

unsigned listed_records()
{
    unsigned count = 0;
    for (DeviceRecord *record = device_list.head; record != nullptr; record = record->next)
        ++count;
    return count;
}

// Lets the window be mapped and painted before anything is measured.
void settle()
{
    const Clock::time_point start = Clock::now();
    while (elapsed_ms(start) < 300)
        wxTheApp->Yield(true);
}

struct Figures {
    double comm_ms = 0;
    double window_ms = 0;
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
    std::vector<double> comm;
    std::vector<double> window;
    Figures figures;
    for (int round = 0; round < ROUNDS; ++round) {
        // The rows point into the records: they go first.
        list->DeleteAllItems();
        device_list_free();
        Clock::time_point start = Clock::now();
        const int code = device_discover(nullptr, 0, 0, 0, 0, nullptr, nullptr);
        comm.push_back(elapsed_ms(start));
        figures.comm_found = listed_records();
        if (code != ERROR_SUCCESS) {
            std::fprintf(stderr, "device_discover: %d\n", code);
            std::exit(1);
        }
        settle();

        wxCommandEvent search(wxEVT_MENU, ID_SEARCH);
        start = Clock::now();
        frame->ProcessWindowEvent(search);
        frame->Update();
        window.push_back(elapsed_ms(start));
        figures.window_rows = static_cast<unsigned>(list->GetItemCount());
        settle();
    }
    figures.comm_ms = median(comm);
    figures.window_ms = median(window);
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

        std::printf("Default search (4 rounds of 500 ms), median of %d; the window's time runs\n"
                    "until its final count and rows are painted. Goal: the window within 1.2x\n"
                    "of the communication layer at 2000 devices.\n\n",
                    ROUNDS);
        std::printf("%8s %14s %12s %12s %12s %8s\n", "devices", "layer ms", "found", "window ms",
                    "rows", "ratio");
        for (unsigned count : {100u, 1000u, 2000u}) {
            const Figures figures = measure(frame, list, count);
            std::printf("%8u %14.0f %12u %12.0f %12u %8.2f\n", count, figures.comm_ms,
                        figures.comm_found, figures.window_ms, figures.window_rows,
                        figures.window_ms / figures.comm_ms);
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
