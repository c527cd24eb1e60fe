#include "rules/language.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/translation.h>

#ifdef __WINDOWS__
#include <wx/msw/regconf.h>
#else
#include <unistd.h>

#include <wx/fileconf.h>
#endif

const char *const TEXT_DOMAIN = "trnetcfg";
const char *const LANGUAGE_VARIABLE = "TRNETCFG_LANG";

namespace {

// The settings key of the remembered choice.
const wxString LANGUAGE_KEY = wxS("/language");

Language current_language = Language::polish;
int texts_as_written = 0;  // TextsAsWritten alive

std::vector<wxString> &catalogue_directories()
{
    static std::vector<wxString> directories;
    return directories;
}

#ifndef __WINDOWS__
// Where the toolkit keeps a program's settings when told to follow the XDG
// layout: the toolkit's own choice needs its application object, which the
// command-line program has not. Empty without a home directory.
wxString settings_file()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    const char *home = std::getenv("HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return wxString::FromUTF8(xdg) + wxS("/trnetcfg.conf");
    if (home != nullptr && home[0] == '/')
        return wxString::FromUTF8(home) + wxS("/.config/trnetcfg.conf");
    return wxString();
}
#endif

// The settings of the program: the window's own object when there is a
// window (it writes every setting it holds when it ends, so a second object
// on the same file would lose what the other wrote), else one made here.
struct UserSettings {
    wxConfigBase *config = nullptr;
    std::unique_ptr<wxConfigBase> owned;
};

std::unique_ptr<wxConfigBase> own_settings();

UserSettings user_settings()
{
    UserSettings settings;
    const wxAppConsole *app = wxAppConsole::GetInstance();
    if (app != nullptr && app->IsGUI()) {
        settings.config = wxConfigBase::Get();
    } else {
        settings.owned = own_settings();
        settings.config = settings.owned.get();
    }
    return settings;
}

std::unique_ptr<wxConfigBase> own_settings()
{
#ifdef __WINDOWS__
    return std::make_unique<wxRegConfig>(wxS("trnetcfg"), wxEmptyString);
#else
    const wxString file = settings_file();
    if (file.empty())
        return nullptr;
    return std::make_unique<wxFileConfig>(wxS("trnetcfg"), wxEmptyString, file, wxEmptyString,
                                          wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_RELATIVE_PATH);
#endif
}

#ifndef __WINDOWS__
// <prefix>/share/locale for the program at <prefix>/bin (or <build>/app).
wxString installed_catalogue_directory()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return wxString();
    const wxFileName program(wxString::FromUTF8(path, size_t(length)));
    wxFileName directory = wxFileName::DirName(program.GetPath());
    directory.RemoveLastDir();
    directory.AppendDir(wxS("share"));
    directory.AppendDir(wxS("locale"));
    return directory.GetPath();
}

// The program's catalogue from the directories above; any other domain (the
// toolkit's) where the toolkit's own loader finds it.
class ProgramCatalogueLoader : public wxTranslationsLoader {
public:
    explicit ProgramCatalogueLoader(bool with_toolkit)
    {
        directories_ = catalogue_directories();
        const wxString installed = installed_catalogue_directory();
        if (!installed.empty())
            directories_.push_back(installed);
        if (with_toolkit)
            toolkit_ = std::make_unique<wxFileTranslationsLoader>();
    }

    wxMsgCatalog *LoadCatalog(const wxString &domain, const wxString &language) override
    {
        if (domain != wxString::FromUTF8(TEXT_DOMAIN))
            return toolkit_ ? toolkit_->LoadCatalog(domain, language) : nullptr;
        for (const wxString &directory : directories_) {
            const wxString file = file_name(directory, language);
            if (wxFileName::FileExists(file))
                return wxMsgCatalog::CreateFromFile(file, domain);
        }
        return nullptr;
    }

    wxArrayString GetAvailableTranslations(const wxString &domain) const override
    {
        if (domain != wxString::FromUTF8(TEXT_DOMAIN))
            return toolkit_ ? toolkit_->GetAvailableTranslations(domain) : wxArrayString();
        wxArrayString languages;
        for (const Language language : {Language::polish, Language::english}) {
            const wxString code = wxString::FromUTF8(language_code(language));
            for (const wxString &directory : directories_)
                if (wxFileName::FileExists(file_name(directory, code)) &&
                    languages.Index(code) == wxNOT_FOUND)
                    languages.Add(code);
        }
        return languages;
    }

private:
    static wxString file_name(const wxString &directory, const wxString &language)
    {
        return directory + wxS("/") + language + wxS("/LC_MESSAGES/") +
               wxString::FromUTF8(TEXT_DOMAIN) + wxS(".mo");
    }

    std::vector<wxString> directories_;
    std::unique_ptr<wxFileTranslationsLoader> toolkit_;
};
#endif

}  // namespace

std::optional<Language> language_from_code(const std::string &code)
{
    if (code == "pl")
        return Language::polish;
    if (code == "en")
        return Language::english;
    return std::nullopt;
}

const char *language_code(Language language)
{
    return language == Language::english ? "en" : "pl";
}

Language chosen_language(std::optional<Language> command_line)
{
    if (command_line)
        return *command_line;
    if (const char *value = std::getenv(LANGUAGE_VARIABLE))
        if (const std::optional<Language> language = language_from_code(value))
            return *language;
    return remembered_language().value_or(Language::polish);
}

std::optional<Language> remembered_language()
{
    const UserSettings settings = user_settings();
    wxString code;
    if (settings.config == nullptr || !settings.config->Read(LANGUAGE_KEY, &code))
        return std::nullopt;
    return language_from_code(code.utf8_string());
}

bool remember_language(Language language)
{
    const UserSettings settings = user_settings();
    if (settings.config == nullptr)
        return false;
#ifndef __WINDOWS__
    // The file's directory may not exist yet on a fresh account.
    const wxFileName file(settings_file());
    if (!file.DirExists() && !file.Mkdir(wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return false;
#endif
    return settings.config->Write(LANGUAGE_KEY, wxString::FromUTF8(language_code(language))) &&
           settings.config->Flush();
}

void use_language(Language language, bool with_toolkit)
{
    wxTranslations *translations = new wxTranslations;
#ifdef __WINDOWS__
    (void)with_toolkit;
    translations->SetLoader(new wxResourceTranslationsLoader);
#else
    translations->SetLoader(new ProgramCatalogueLoader(with_toolkit));
#endif
    translations->SetLanguage(wxString::FromUTF8(language_code(language)));
    if (with_toolkit)
        translations->AddStdCatalog();
    // The texts are written in Polish: with Polish shown, no catalogue is looked for.
    translations->AddCatalog(wxString::FromUTF8(TEXT_DOMAIN), wxLANGUAGE_POLISH);
    wxTranslations::Set(translations);
    current_language = language;
}

Language language_in_use()
{
    return current_language;
}

wxString translated(const char *text)
{
    const wxString written = wxString::FromUTF8(text);
    // Only the program's catalogue: the toolkit's has texts of the same
    // spelling ("Ready"), which are not the program's.
    return texts_as_written > 0 ? written
                                : wxGetTranslation(written, wxString::FromUTF8(TEXT_DOMAIN));
}

std::string tr(const char *polish)
{
    return translated(polish).utf8_string();
}

TextsAsWritten::TextsAsWritten()
{
    ++texts_as_written;
}

TextsAsWritten::~TextsAsWritten()
{
    --texts_as_written;
}

void add_catalogue_directory(const wxString &directory)
{
    catalogue_directories().push_back(directory);
}
