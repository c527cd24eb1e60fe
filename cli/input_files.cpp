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
        why = "not a regular file";
        break;
    case ERROR_INVALID_DATA:
        why = "the file is empty";
        break;
    case ERROR_FILE_TOO_LARGE:
        why = "larger than " + std::to_string(kind.limit) + " bytes";
        break;
    case ERROR_HANDLE_EOF:
        why = "the file changed while it was read";
        break;
    case ERROR_ACCESS_DENIED:
        why = "other users than its owner may use this password file; make it private with: "
              "chmod 600 " + terminal_safe(path);
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
        why = "not enough memory to read it";
        break;
    default:
        why = system_error_text(code);
        break;
    }
    *error = terminal_safe(path) + ": " + why;
    return false;
}
