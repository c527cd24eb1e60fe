// Passwords in windows-1250, whatever the system's own encoding.
#include <wx/strconv.h>

#include "rules/password_text.h"

bool password_bytes(const wxString &password, std::string *bytes, wxString *refused)
{
    static const wxCSConv windows1250(wxS("windows-1250"));
    bytes->clear();
    bytes->reserve(password.length());
    for (const wxUniChar character : password) {
        // Character by character, so that the one without a byte is named.
        const wxString one(character);
        char converted[8];
        const size_t length =
            windows1250.FromWChar(converted, sizeof converted, one.wc_str(), one.length());
        if (length != 1) {
            bytes->clear();
            *refused = one;
            return false;
        }
        bytes->push_back(converted[0]);
    }
    return true;
}
