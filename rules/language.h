// The language both programs speak: Polish, in which every text is written,
// or English from the catalogue po/en.po compiled to trnetcfg.mo. One
// language a run; the system's locale plays no part in it.
#pragma once

#include <optional>
#include <string>

#include <wx/string.h>
#include <wx/translation.h>

enum class Language { polish, english };

// A text of the program, written in Polish in UTF-8, in the language in
// use; as written when the catalogue has no translation of it. xgettext
// finds the texts by this name; a table of texts marks each one with
// wxTRANSLATE and looks it up when it is shown.
wxString translated(const char *text);

// translated() as UTF-8, for a terminal, a file or a std::string message.
std::string tr(const char *polish);

inline wxString format_argument(const std::string &utf8)
{
    return wxString::FromUTF8(utf8);
}
template <typename Number>
Number format_argument(Number number)
{
    return number;
}
// tr of a format, filled as printf fills it; std::string arguments are UTF-8.
template <typename... Arguments>
std::string tr_format(const char *polish, const Arguments &...arguments)
{
    return wxString::Format(translated(polish), format_argument(arguments)...).utf8_string();
}

// While one lives, translated() gives every text as written, in Polish:
// for output that never changes with the language, such as a JSON report.
class TextsAsWritten {
public:
    TextsAsWritten();
    ~TextsAsWritten();
    TextsAsWritten(const TextsAsWritten &) = delete;
    TextsAsWritten &operator=(const TextsAsWritten &) = delete;
};

// The catalogue domain of the program's texts.
extern const char *const TEXT_DOMAIN;  // "trnetcfg"

// "pl" and "en"; none for any other text (case matters).
std::optional<Language> language_from_code(const std::string &code);
const char *language_code(Language language);

// The environment variable that picks the language over the remembered
// choice ("pl" or "en"; any other value is ignored).
extern const char *const LANGUAGE_VARIABLE;  // "TRNETCFG_LANG"

// The language of this run: the command line's choice when given, else
// TRNETCFG_LANG when it names a language, else the choice remembered in the
// user's settings, else Polish.
Language chosen_language(std::optional<Language> command_line = std::nullopt);

// The choice the window's menu remembered, in the user's settings: a file
// under $XDG_CONFIG_HOME (~/.config when unset) on POSIX, the registry
// (HKEY_CURRENT_USER\Software\trnetcfg) on Windows. None when nothing was
// remembered or the value names no language.
std::optional<Language> remembered_language();
// Remembers the choice for the next start; false when the settings could
// not be written.
bool remember_language(Language language);

// Makes every text the program looks up come in this language: the
// program's own catalogue and, with_toolkit, the toolkit's (its buttons and
// dialogs). Polish needs no catalogue of the program's. On Windows the
// catalogues are resources of the .exe; elsewhere the program's is
// <dir>/<code>/LC_MESSAGES/trnetcfg.mo, dir being each directory added by
// add_catalogue_directory, then share/locale beside the program's bin/.
void use_language(Language language, bool with_toolkit);
// The language use_language last set; Polish before.
Language language_in_use();
// A directory searched for the program's catalogue before the installed one
// (for tests, which are not installed).
void add_catalogue_directory(const wxString &directory);
