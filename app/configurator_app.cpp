#include "app/configurator_app.h"

#include <wx/sysopt.h>

#include "rules/display_text.h"
#include "app/main_frame.h"
#include "comm/transport.h"

bool ConfiguratorApp::OnInit()
{
    // Toolbar pictures keep their own colours.
    wxSystemOptions::SetOption(wxS("msw.remap"), 0);
    if (!wxApp::OnInit())
        return false;
    // A failed open is not reported here: the first exchange then fails with
    // the socket layer's code and says so.
    udp_open(nullptr);
    MainFrame *frame = new MainFrame(application_title());
    frame->Show(true);
    SetTopWindow(frame);
    return true;
}

int ConfiguratorApp::OnExit()
{
    udp_close();
    return wxApp::OnExit();
}
