#include "rules/file_save.h"

#include "rules/display_text.h"

wxString save_error_text(int code, const wxString &system_message)
{
    const wxString text = error_text(code);
    return system_message.empty() ? text : text + wxS(": ") + system_message;
}
