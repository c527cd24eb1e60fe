// Firmware upload through the main window next to the same upload made by
// the communication layer alone: once with the Firmware command and its
// progress dialog (the file dialog and the outcome box answered by the
// toolkit's test aids), once with firmware_load and a progress callback
// that does nothing. Two cases: a 1 MiB raw file to a simulated device that
// answers at once, and a model 615 image to one that answers each block
// after 1 ms, as a device does. Each round makes one upload of each kind,
// one right after the other in an order that alternates from round to
// round, and keeps the window's share of the layer's rate; the least,
// median and greatest share over the rounds are printed, with how often the
// progress dialog was painted. Runs under an X server of its own
// (xvfb-run) in the private network.

#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/progdlg.h>
#include <wx/testing.h>
#include <wx/time.h>
#include <wx/utils.h>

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
#include "support/private_network.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 9;
constexpr int RAW_SIZE = 1 << 20;
constexpr int RAW_EXCHANGES = RAW_SIZE / FIRMWARE_RAW_BLOCK + 1;
constexpr int IMAGE_EXCHANGES = FIRMWARE_IMAGE_SIZE / FIRMWARE_IMAGE_BLOCK + 1;
// The turns of the toolkit for one figure of the progress dialog come within
// this of each other; the next figure comes 100 ms on.
constexpr auto ONE_FIGURE = std::chrono::milliseconds(30);

double rate(int exchanges, Clock::time_point start)
{
    return exchanges / std::chrono::duration<double>(Clock::now() - start).count();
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

wxGenericProgressDialog *progress_dialog()
{
    for (wxWindow *window : wxTopLevelWindows)
        if (auto *dialog = dynamic_cast<wxGenericProgressDialog *>(window))
            return dialog;
    return nullptr;
}

// The figure in the progress dialog's message ("... 67%"), or -1. The
// message changes, and the toolkit runs, before the gauge does.
int figure_shown(const wxGenericProgressDialog *dialog)
{
    const wxString message = dialog->GetMessage();
    long figure = -1;
    if (!message.EndsWith("%") || !message.BeforeLast('%').AfterLast(' ').ToLong(&figure))
        return -1;
    return static_cast<int>(figure);
}

// The active event loop during an upload through the window. The progress
// dialog lets the toolkit run through it, a few times in a row, whenever it
// takes a new figure: the first (0, before the first block) also puts the
// dialog on the screen, the last is 100, after the last data block; the next
// figure is not due for 100 ms, though its first turn still shows the last.
// Between the two, what the dialog costs is what it costs for every block.
// (A fast machine sends the whole file before a figure in between.)
class FigureWatch : public wxGUIEventLoop {
public:
    FigureWatch() : previous_(wxEventLoopBase::GetActive()) { wxEventLoopBase::SetActive(this); }
    ~FigureWatch() override { wxEventLoopBase::SetActive(previous_); }
    Clock::time_point shown, full;  // the first figure done, the last begun

protected:
    void DoYieldFor(long events_to_process) override
    {
        const wxGenericProgressDialog *dialog = progress_dialog();
        const Clock::time_point start = Clock::now();
        const bool first_figure = dialog != nullptr && figure_shown(dialog) == 0 &&
                                  (shown == Clock::time_point() || start - shown < ONE_FIGURE);
        if (dialog != nullptr && figure_shown(dialog) == 100 && full == Clock::time_point())
            full = start;
        wxGUIEventLoop::DoYieldFor(events_to_process);
        if (first_figure)
            shown = Clock::now();
    }

private:
    wxEventLoopBase *previous_;
};

bool select_row(const SimMac &mac)
{
    auto *list = static_cast<wxListCtrl *>(main_frame()->FindWindow("listCtrl"));
    for (long row = 0; row < list->GetItemCount(); ++row)
        list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    for (long row = 0; row < list->GetItemCount(); ++row)
        if (list->GetItemText(row, 4) == sim_mac_text(mac.data())) {
            list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            return true;
        }
    return false;
}

// Picks the file in the file dialog. The toolkit's chooser takes it once it
// has read the folder, which takes turns of the event loop.
class ChooseFile : public wxExpectModalBase<wxFileDialog, ChooseFile> {
public:
    ChooseFile(const std::string &path, Clock::time_point *chosen)
        : path_(wxString::FromUTF8(path)), chosen_(chosen)
    {
    }

protected:
    int OnInvoked(wxFileDialog *dialog) const override
    {
        dialog->SetPath(path_);
        const wxLongLong give_up = wxGetLocalTimeMillis() + 10000;
        while (dialog->GetPath() != path_ && wxGetLocalTimeMillis() < give_up) {
            wxYield();
            wxMilliSleep(5);
        }
        *chosen_ = Clock::now();
        return wxID_OK;
    }

private:
    wxString path_;
    Clock::time_point *chosen_;
};

// The rates of one upload through the Firmware command: of the whole
// command, from the file chosen to the box that says the program was
// loaded, and of its data blocks once the progress dialog is up, from its
// first figure to 100. False when another box came.
bool upload_through_the_window(const std::string &path, int exchanges, double *command_rate,
                               double *blocks_rate)
{
    class Outcome : public wxExpectModalBase<wxMessageDialog, Outcome> {
    public:
        Outcome(bool *loaded, Clock::time_point *shown) : loaded_(loaded), shown_(shown) {}

    protected:
        int OnInvoked(wxMessageDialog *box) const override
        {
            *shown_ = Clock::now();
            *loaded_ = box->GetMessage() == wxString::FromUTF8("Program został załadowany");
            return wxID_OK;
        }

    private:
        bool *loaded_;
        Clock::time_point *shown_;
    };
    bool loaded = false;
    Clock::time_point chosen, shown;
    FigureWatch figures;
    wxCommandEvent command(wxEVT_MENU, ID_FIRMWARE);
    wxTEST_DIALOG(main_frame()->ProcessWindowEvent(command), ChooseFile(path, &chosen),
                  Outcome(&loaded, &shown));
    if (!loaded || figures.shown == Clock::time_point() || figures.full < figures.shown)
        return false;
    *command_rate = exchanges / std::chrono::duration<double>(shown - chosen).count();
    *blocks_rate =
        (exchanges - 1) / std::chrono::duration<double>(figures.full - figures.shown).count();
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    require_private_network();
    // The X server runs where it runs.
    pin_to_one_processor();

    ScratchDir dir;
    const std::string raw_file = dir.path("bench.raw");
    const std::vector<uint8_t> raw = random_bytes(RAW_SIZE, 2);
    write_bytes(raw_file, raw);
    std::vector<uint8_t> image;
    const std::string image_file =
        make_image_file(dir, "bench.fw", 615, random_bytes(FIRMWARE_IMAGE_SIZE, 1), {}, &image);
    const SimMac raw_mac = sim_mac(2), image_mac = sim_mac(1);
    SimDevice slow_615 = boot_device(2, 615, 1, image_mac);
    slow_615.faults = {{"delay_ms", 1}};
    QuietSimulator sim(dir, {option_device(raw_mac), slow_615});
    sim.start();

    wxApp::SetInstance(new ConfiguratorApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit() || main_frame() == nullptr)
        fail("the application did not start (is there a display?)");
    wxCommandEvent search(wxEVT_MENU, ID_SEARCH);
    main_frame()->ProcessWindowEvent(search);

    struct Case {
        const char *what;
        SimMac mac;
        std::string file, suffix;
        const std::vector<uint8_t> *content;
        int exchanges;
        Ratios command, blocks;
        std::vector<int> paints;
    } cases[] = {
        {"raw 1 MiB file, device answering at once", raw_mac, raw_file, ".raw", &raw,
         RAW_EXCHANGES, {}, {}, {}},
        {"model 615 image, device answering after 1 ms", image_mac, image_file, ".image", &image,
         IMAGE_EXCHANGES, {}, {}, {}},
    };
    bool delivered = true;
    for (Case &c : cases) {
        if (!select_row(c.mac))
            fail("the simulated device was not found");
        const DeviceRecord *record = main_frame()->selected_device();
        auto layer_upload = [&] {
            const Clock::time_point start = Clock::now();
            if (firmware_load(record, c.file.c_str(), ignore_progress, nullptr) != ERROR_SUCCESS)
                fail("the upload of the communication layer failed");
            const double layer_rate = rate(c.exchanges, start);
            delivered = sim.take_output(c.mac, c.suffix) == *c.content && delivered;
            return layer_rate;
        };
        for (int round = 0; round < ROUNDS; ++round) {
            double layer_rate = 0, command_rate = 0, blocks_rate = 0;
            auto window_upload = [&] {
                ProgressCounter counter;
                if (!upload_through_the_window(c.file, c.exchanges, &command_rate, &blocks_rate))
                    fail("the upload through the main window failed");
                c.paints.push_back(counter.paints);
                delivered = sim.take_output(c.mac, c.suffix) == *c.content && delivered;
            };
            if (reference_first(round)) {
                layer_rate = layer_upload();
                window_upload();
            } else {
                window_upload();
                layer_rate = layer_upload();
            }
            c.command.add(layer_rate, command_rate);
            c.blocks.add(layer_rate, blocks_rate);
        }
    }

    main_frame()->Destroy();
    wxTheApp->ProcessIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    sim.stop();

    printf("firmware upload through the main window, %d rounds: its rate as a share of the "
           "communication\nlayer's in the same round. \"command\" counts from the file chosen to "
           "the outcome box;\n\"dialog up\" counts the data blocks from the progress dialog's "
           "first figure (once it is\non the screen) to its 100\n",
           ROUNDS);
    for (const Case &c : cases) {
        printf("%s, %d exchanges\n", c.what, c.exchanges);
        printf("  command    %s\n", c.command.text().c_str());
        printf("  dialog up  %s\n", c.blocks.text().c_str());
        printf("  progress dialog painted %d to %d times an upload\n",
               *std::min_element(c.paints.begin(), c.paints.end()),
               *std::max_element(c.paints.begin(), c.paints.end()));
    }
    printf("the simulated devices received the files intact in every round: %s\n",
           delivered ? "yes" : "NO");
    return delivered ? 0 : 1;
}
