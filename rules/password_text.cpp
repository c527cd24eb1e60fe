/*
 * Converts a password to device bytes and copies them into a zero-filled record text if they fit.
 */
#include "rules/password_text.h"

#include <cstring>

bool store_password(const wxString &password, char (&text)[RECORD_TEXT_SIZE])
{
    const std::string bytes = password_bytes(password);
    if (bytes.size() >= sizeof text)
        return false;
    std::memset(text, 0, sizeof text);
    std::memcpy(text, bytes.data(), bytes.size());
    return true;
}
