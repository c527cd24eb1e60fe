#include "app/configurator_app.h"

#include <wx/intl.h>
#include <wx/stdpaths.h>
#include <wx/sysopt.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "rules/language.h"
#include "app/main_frame.h"
#include "comm/transport.h"
#include "plan/audit_log.h"
#include "rules/display_text.h"

namespace {

// The window speaks one language: Polish unless English was chosen. The
// toolkit's own words (a button's "Anuluj", a message box's "Tak" and "Nie",
// the file chooser) are in it too, whatever the language of the session.
void speak(Language language)
{
    // The program's texts and the toolkit's (its catalogue wxstd). The
    // lookup does not depend on the C library's locale, so numbers and the
    // rest keep the session's conventions.
    use_language(language, true);
#ifdef __WXGTK__
    // GTK draws its stock buttons and its dialogs with its own catalogue,
    // found through gettext, which follows LANGUAGE unless the messages'
    // locale is "C": then a locale that every system has stands in for it.
    // English is what GTK's texts are written in.
    setenv("LANGUAGE", language_code(language), 1);
    const char *messages = std::setlocale(LC_MESSAGES, nullptr);
    if (messages == nullptr || std::strcmp(messages, "C") == 0 ||
        std::strcmp(messages, "POSIX") == 0)
        std::setlocale(LC_MESSAGES, "C.UTF-8");
#endif
}

}  // namespace

bool ConfiguratorApp::OnInit()
{
    // Toolbar pictures keep their own colours.
    wxSystemOptions::SetOption(wxS("msw.remap"), 0);
    // The settings the window remembers (wxConfig) go where the desktop
    // keeps them: $XDG_CONFIG_HOME/trnetcfg.conf, or ~/.config/trnetcfg.conf,
    // the file the command line reads the language from, whatever the
    // program file is called. First: the language is one of them.
    SetAppName(wxS("trnetcfg"));
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    // Before the command line is read, so that its usage message is in the
    // same language.
    speak(chosen_language());
    if (!wxApp::OnInit())
        return false;
    // A failed open is not reported here: the first exchange then fails with
    // the socket layer's code and says so.
    udp_open(nullptr);
    // Every settings write and upload goes into the change log the command
    // line shares; a log that cannot be written is said in the status bar.
    audit_set_program("trnetcfg");
    audit_set_failure_report(show_change_log_failure);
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
