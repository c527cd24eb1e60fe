// The window under wine, against the Linux simulator beside it (started by
// tests/windows/segments): it opens with its title, Search lists the
// population the simulator plays, the configuration dialog opens on a device
// and Escape, typed as a key, closes it. The exit status is 0 when all held;
// every failed check is printed.
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/config/dialog_conf.h"
#include "app/configurator_app.h"
#include "app/main_frame.h"
#include "rules/display_text.h"

namespace {

// A dialog that Escape has not closed within this time has failed the check.
constexpr int ESCAPE_BUDGET_MS = 30000;
constexpr int POLL_MS = 100;

int failures = 0;

void fail(const std::string &what)
{
    std::fprintf(stderr, "gui_smoke: %s\n", what.c_str());
    ++failures;
}

// The MACs of the population of the first segment, as the list shows them.
std::vector<std::string> expected_macs()
{
    const char *segments = std::getenv("TRNETCFG_SEGMENTS");
    if (segments == nullptr) {
        fail("TRNETCFG_SEGMENTS is not set: run me through tests/windows/segments");
        return {};
    }
    // The Linux path, through wine's drive of the root.
    std::ifstream in(std::string("Z:") + segments + "/seg1/population.json");
    const nlohmann::json population = nlohmann::json::parse(in, nullptr, false);
    std::vector<std::string> macs;
    if (population.is_discarded() || !population.contains("devices")) {
        fail("the population cannot be read");
        return macs;
    }
    for (const auto &device : population["devices"])
        macs.push_back(device["mac"].get<std::string>());
    return macs;
}

// Waits for the configuration dialog to be up and active, types Escape into
// it, and fails the check when it is still up after the budget.
class EscapeTyper : public wxTimer {
public:
    void Notify() override
    {
        waited_ += POLL_MS;
        DialogConf *dialog = nullptr;
        for (wxWindow *window : wxTopLevelWindows)
            if (auto *found = dynamic_cast<DialogConf *>(window); found != nullptr && found->IsShown())
                dialog = found;
        if (dialog != nullptr) {
            seen = true;
            if (dialog->IsActive() && !typed_) {
                wxUIActionSimulator().Char(WXK_ESCAPE);
                typed_ = true;
            }
        }
        if (waited_ >= ESCAPE_BUDGET_MS) {
            Stop();
            if (dialog != nullptr) {
                fail("Escape did not close the configuration dialog");
                dialog->EndModal(wxID_CANCEL);
            }
        }
    }
    bool seen = false;

private:
    int waited_ = 0;
    bool typed_ = false;
};

class SmokeApp : public ConfiguratorApp {
public:
    bool OnInit() override
    {
        if (!ConfiguratorApp::OnInit())
            return false;
        CallAfter(&SmokeApp::check);
        return true;
    }

    // Its value is the program's exit status.
    int OnRun() override
    {
        const int status = ConfiguratorApp::OnRun();
        std::fprintf(stderr, "gui_smoke: %s\n", failures == 0 ? "passed" : "FAILED");
        return failures == 0 ? status : 1;
    }

private:
    void check()
    {
        auto *frame = dynamic_cast<MainFrame *>(GetTopWindow());
        if (frame == nullptr) {
            fail("no main window");
            ExitMainLoop();
            return;
        }
        if (frame->GetTitle() != application_title())
            fail("the title reads \"" + frame->GetTitle().utf8_string() + "\"");

        wxCommandEvent search(wxEVT_MENU, ID_SEARCH);
        frame->ProcessWindowEvent(search);
        auto *list = static_cast<wxListCtrl *>(frame->FindWindow(wxS("listCtrl")));
        const std::vector<std::string> macs = expected_macs();
        if (list->GetItemCount() != static_cast<int>(macs.size()))
            fail("Search listed " + std::to_string(list->GetItemCount()) + " devices, not " +
                 std::to_string(macs.size()));
        long first_row = -1;
        for (const std::string &mac : macs) {
            long row = 0;
            while (row < list->GetItemCount() && list->GetItemText(row, 4).utf8_string() != mac)
                ++row;
            if (row == list->GetItemCount())
                fail("Search did not list " + mac);
            else if (first_row < 0)
                first_row = row;
        }

        if (first_row >= 0) {
            list->SetItemState(first_row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            EscapeTyper typer;
            typer.Start(POLL_MS);
            // Returns when the dialog is closed.
            wxCommandEvent configure(wxEVT_MENU, ID_CONFIGURE);
            frame->ProcessWindowEvent(configure);
            typer.Stop();
            if (!typer.seen)
                fail("the configuration dialog did not open");
        }
        frame->Close(true);
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(SmokeApp);

int main(int argc, char **argv) { return wxEntry(argc, argv); }
