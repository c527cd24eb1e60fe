#include "cli/input_files.h"

#include "cli/cli_text.h"
#include "comm/errors.h"
#include "comm/system.h"

bool read_input_file(const std::string &path, const InputFile &kind, std::string *content,
                     std::string *error)
{
    const int code = system_read_file(path.c_str(), FileLimits{kind.limit, kind.secret}, content);
    std::string why;
    switch (code) {
    case ERROR_SUCCESS:
        return true;
    case ERROR_BAD_FILE_TYPE:
        why = tr("to nie jest zwykły plik");
        break;
    case ERROR_INVALID_DATA:
        why = tr("plik jest pusty");
        break;
    case ERROR_FILE_TOO_LARGE:
        why = tr_format("większy niż %lu bajtów", static_cast<unsigned long>(kind.limit));
        break;
    case ERROR_HANDLE_EOF:
        why = tr("plik zmienił się w trakcie czytania");
        break;
    case ERROR_ACCESS_DENIED:
        why = tr_format("do tego pliku hasła mają dostęp inni użytkownicy niż jego właściciel; "
                        "ogranicz go poleceniem: chmod 600 %s",
                        terminal_safe(path));
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
        why = tr("za mało pamięci, by go przeczytać");
        break;
    default:
        why = system_error_text(code);
        break;
    }
    *error = terminal_safe(path) + ": " + why;
    return false;
}
