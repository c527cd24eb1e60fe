// Passwords in the system's ANSI code page, as every other program of the
// technician's Windows writes 8-bit text (windows-1250 on a Polish system).
#include <windows.h>

#include "rules/password_text.h"

bool password_bytes(const wxString &password, std::string *bytes, wxString *refused)
{
    // The toolkit holds text in UTF-16 here: a character outside the basic
    // plane is a pair of units, refused as the one character it is.
    const std::wstring text = password.ToStdWstring();
    bytes->clear();
    bytes->reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        const int units = pair ? 2 : 1;
        // Character by character, so that the one without a byte is named;
        // no "best fit" look-alike stands in for it ("ł" is no "l").
        char converted[8];
        BOOL defaulted = FALSE;
        const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data() + i,
                                               units, converted, sizeof converted, nullptr,
                                               &defaulted);
        if (length != 1 || defaulted) {
            bytes->clear();
            *refused = wxString(text.data() + i, static_cast<size_t>(units));
            return false;
        }
        bytes->push_back(converted[0]);
        i += static_cast<size_t>(units);
    }
    return true;
}
