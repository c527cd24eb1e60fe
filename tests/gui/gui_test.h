// What the GUI tests share: the running application's main window, and a way
// to see what a message box would have shown without showing it.
#pragma once

#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "app/main_frame.h"

// The main window that ConfiguratorApp::OnInit made.
MainFrame *main_frame();

// What one message box showed.
struct ShownMessage {
    bool shown = false;
    wxString caption;
    wxString message;
    long style = 0;
    wxWindow *parent = nullptr;
    // What the main window looked like while the box was up.
    wxString status_text;
    int rows = -1;
    bool busy = false;
};

// Expects a message box, records it into *shown and closes it with OK.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    explicit ExpectMessage(ShownMessage *shown) : shown_(shown) {}

protected:
    int OnInvoked(wxMessageDialog *dialog) const override;

private:
    ShownMessage *shown_;
};
