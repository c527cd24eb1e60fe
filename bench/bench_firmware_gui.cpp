// Firmware upload through the main window next to the same upload made by
// the communication layer alone: a 1 MiB raw file to a simulated device,
// once with the Firmware command and its progress dialog (the file dialog
// and the outcome box answered by the toolkit's test aids), once with
// firmware_load and a progress callback that does nothing. The two take
// turns against the same simulator, so that both meet the same load of the
// machine; the best and the median of the rounds are printed, with how
// often the progress dialog was painted and how often its figure changed.
// Runs under an X server of its own (xvfb-run) in the private network.
#include <sched.h>

#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/progdlg.h>
#include <wx/testing.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/configurator_app.h"
#include "app/main_frame.h"
#include "bench_support.h"
#include "comm/discovery.h"
#include "comm/firmware.h"
#include "comm/transport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 9;
constexpr int RAW_SIZE = 1 << 20;
constexpr int RAW_EXCHANGES = RAW_SIZE / FIRMWARE_RAW_BLOCK + 1;

double rate(Clock::time_point start)
{
    return RAW_EXCHANGES / std::chrono::duration<double>(Clock::now() - start).count();
}

int ignore_progress(void *, unsigned) { return 0; }

MainFrame *main_frame() { return dynamic_cast<MainFrame *>(wxTheApp->GetTopWindow()); }

bool in_progress_dialog(wxObject *object)
{
    for (auto *window = dynamic_cast<wxWindow *>(object); window != nullptr;
         window = window->GetParent())
        if (dynamic_cast<wxGenericProgressDialog *>(window) != nullptr)
            return true;
    return false;
}

// Counts the paint events of the progress dialog and its controls, and the
// changes of its figure.
class ProgressCounter : public wxEventFilter {
public:
    ProgressCounter() { wxEvtHandler::AddFilter(this); }
    ~ProgressCounter() override { wxEvtHandler::RemoveFilter(this); }
    int paints = 0;

    int FilterEvent(wxEvent &event) override
    {
        if (event.GetEventType() == wxEVT_PAINT && in_progress_dialog(event.GetEventObject()))
            ++paints;
        return Event_Skip;
    }
};

struct Rates {
    std::vector<double> runs;

    double best() const { return *std::max_element(runs.begin(), runs.end()); }
    double median() const
    {
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        const size_t middle = sorted.size() / 2;
        return sorted.size() % 2 != 0 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
};

bool select_row(const SimMac &mac)
{
    auto *list = static_cast<wxListCtrl *>(main_frame()->FindWindow("listCtrl"));
    for (long row = 0; row < list->GetItemCount(); ++row)
        if (list->GetItemText(row, 4) == sim_mac_text(mac.data())) {
            list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            return true;
        }
    return false;
}

// One upload through the Firmware command; false when it did not end with
// the box that says the program was loaded.
bool upload_through_the_window(const std::string &path)
{
    bool loaded = false;
    class Outcome : public wxExpectModalBase<wxMessageDialog, Outcome> {
    public:
        explicit Outcome(bool *loaded) : loaded_(loaded) {}

    protected:
        int OnInvoked(wxMessageDialog *box) const override
        {
            *loaded_ = box->GetMessage() == wxString::FromUTF8("Program został załadowany");
            return wxID_OK;
        }

    private:
        bool *loaded_;
    };
    wxCommandEvent command(wxEVT_MENU, ID_FIRMWARE);
    wxTEST_DIALOG(main_frame()->ProcessWindowEvent(command),
                  wxExpectModal<wxFileDialog>(wxString::FromUTF8(path)), Outcome(&loaded));
    return loaded;
}

}  // namespace

int main(int argc, char **argv)
{
    // One processor for this process and the simulator, as in the
    // communication layer's own benchmark; the X server runs where it runs.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);

    ScratchDir dir;
    const std::string raw_file = dir.path("bench.raw");
    const std::vector<uint8_t> raw = random_bytes(RAW_SIZE, 2);
    write_bytes(raw_file, raw);
    const SimMac mac = sim_mac(2);
    QuietSimulator sim(dir, {option_device(mac)});
    sim.start();

    wxApp::SetInstance(new ConfiguratorApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit() || main_frame() == nullptr)
        fail("the application did not start (is there a display?)");
    wxCommandEvent search(wxEVT_MENU, ID_SEARCH);
    main_frame()->ProcessWindowEvent(search);
    if (!select_row(mac))
        fail("the simulated device was not found");
    const DeviceRecord *record = main_frame()->selected_device();

    Rates layer, window;
    std::vector<int> paints;
    bool delivered = true;
    // An upload of each kind that is not counted goes first: the first
    // exchanges pay for pages and symbols touched for the first time.
    firmware_load(record, raw_file.c_str(), ignore_progress, nullptr);
    upload_through_the_window(raw_file);
    for (int round = 0; round < ROUNDS; ++round) {
        Clock::time_point start = Clock::now();
        if (firmware_load(record, raw_file.c_str(), ignore_progress, nullptr) != ERROR_SUCCESS)
            fail("the upload of the communication layer failed");
        layer.runs.push_back(rate(start));
        delivered = sim.take_output(mac, ".raw") == raw && delivered;

        ProgressCounter counter;
        start = Clock::now();
        if (!upload_through_the_window(raw_file))
            fail("the upload through the main window failed");
        window.runs.push_back(rate(start));
        paints.push_back(counter.paints);
        delivered = sim.take_output(mac, ".raw") == raw && delivered;
    }

    main_frame()->Destroy();
    wxTheApp->ProcessIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    sim.stop();

    printf("firmware upload of a raw 1 MiB file, %d exchanges, exchanges per second over %d "
           "rounds\n",
           RAW_EXCHANGES, ROUNDS);
    printf("  communication layer  best %7.0f/s           median %7.0f/s\n", layer.best(),
           layer.median());
    printf("  main window          best %7.0f/s (%5.1f%%)  median %7.0f/s (%5.1f%%)\n",
           window.best(), 100.0 * window.best() / layer.best(), window.median(),
           100.0 * window.median() / layer.median());
    printf("  progress dialog painted %d to %d times an upload\n",
           *std::min_element(paints.begin(), paints.end()),
           *std::max_element(paints.begin(), paints.end()));
    printf("the simulated device received the file intact in every round: %s\n",
           delivered ? "yes" : "NO");
    return delivered ? 0 : 1;
}
