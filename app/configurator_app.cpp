#include "app/configurator_app.h"

#include <wx/sysopt.h>
#include <wx/translation.h>

#include "rules/display_text.h"
#include "app/main_frame.h"
#include "comm/transport.h"

namespace {

// The window speaks Polish only, so the toolkit's own words (a button's
// "Anuluj", a message box's "Tak" and "Nie") are Polish too, whatever the
// language of the session.
void speak_polish()
{
    // The toolkit's texts, from its Polish catalogue (wxstd). On Windows it
    // is a resource of the .exe, so that nothing lies beside it.
    wxTranslations *translations = new wxTranslations;
#ifdef __WXMSW__
    translations->SetLoader(new wxResourceTranslationsLoader);
#endif
    translations->SetLanguage(wxLANGUAGE_POLISH);
    translations->AddStdCatalog();
    wxTranslations::Set(translations);
}

}  // namespace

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
