#include "rules/file_save.h"

#include "comm/system.h"
#include "rules/display_text.h"

wxString save_error_text(int code)
{
    return error_text(code) + wxS(": ") + wxString::FromUTF8(system_error_text(code));
}
