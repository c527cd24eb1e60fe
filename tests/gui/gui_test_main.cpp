// The gtest main of the GUI tests: it starts the application as the program
// would (ConfiguratorApp::OnInit, which opens the transport and shows the main
// window), runs the tests on the GUI thread, and exits the way the
// application does.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include "app/configurator_app.h"
#include "gui_test.h"
#include "support/private_network.h"
#include "support/state_folder.h"

MainFrame *main_frame()
{
    return dynamic_cast<MainFrame *>(wxTheApp->GetTopWindow());
}

int ExpectMessage::OnInvoked(wxMessageDialog *dialog) const
{
    shown_->shown = true;
    shown_->caption = dialog->GetCaption();
    shown_->message = dialog->GetMessage();
    shown_->style = dialog->GetMessageDialogStyle();
    shown_->parent = dialog->GetParent();
    MainFrame *frame = main_frame();
    shown_->status_text = frame->GetStatusBar()->GetStatusText();
    shown_->rows = static_cast<wxListCtrl *>(frame->FindWindow("listCtrl"))->GetItemCount();
    shown_->busy = wxIsBusy();
    return wxID_OK;
}

namespace {

// A dialog that no test expected would wait for a click that never comes;
// this hook, asked after those of wxTEST_DIALOG, fails the test and closes it.
class UnexpectedDialogHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog *dialog) override
    {
        ADD_FAILURE() << "unexpected modal dialog \"" << dialog->GetTitle().utf8_str() << "\"";
        return wxID_CANCEL;
    }
    void Exit(wxDialog *) override {}
};

void fail_on_assert(const wxString &file, int line, const wxString &function,
                    const wxString &condition, const wxString &message)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << "wx assertion in " << function.utf8_str() << ": "
                                          << condition.utf8_str() << " " << message.utf8_str();
}

}  // namespace

int main(int argc, char **argv)
{
    require_private_network();
    // The window's change log goes to a folder of the tests' own.
    const PrivateStateFolder state;
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new ConfiguratorApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start the toolkit (is there a display?)\n");
        return 1;
    }
    wxSetAssertHandler(fail_on_assert);
    UnexpectedDialogHook unexpected_dialogs;
    unexpected_dialogs.Register();
    if (!wxTheApp->CallOnInit() || main_frame() == nullptr) {
        fprintf(stderr, "ConfiguratorApp::OnInit failed\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();

    main_frame()->Destroy();
    wxTheApp->ProcessIdle();  // deletes the destroyed frame
    wxTheApp->OnExit();
    unexpected_dialogs.Unregister();
    wxEntryCleanup();
    return result;
}
