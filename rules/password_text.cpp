#include "rules/password_text.h"

#include <cstring>

#include <wx/strconv.h>

std::string password_bytes(const wxString &password)
{
    static const wxCSConv windows1250(wxS("windows-1250"));
    std::string bytes;
    bytes.reserve(password.length());
    for (const wxUniChar character : password) {
        // Character by character, so that one without a form costs only itself.
        const wxString one(character);
        char converted[8];
        const size_t length =
            windows1250.FromWChar(converted, sizeof converted, one.wc_str(), one.length());
        bytes.push_back(length == 1 ? converted[0] : '?');
    }
    return bytes;
}

bool store_password(const wxString &password, char (&text)[RECORD_TEXT_SIZE])
{
    const std::string bytes = password_bytes(password);
    if (bytes.size() >= sizeof text)
        return false;
    std::memset(text, 0, sizeof text);
    std::memcpy(text, bytes.data(), bytes.size());
    return true;
}
