#include "rules/password_text.h"

#include <cstring>

#include "rules/display_text.h"

PasswordFit store_password(const wxString &password, char (&text)[RECORD_TEXT_SIZE],
                           wxString *refused)
{
    std::string bytes;
    wxString character;
    if (!password_bytes(password, &bytes, &character)) {
        if (refused != nullptr)
            *refused = character;
        return PasswordFit::refused_character;
    }
    if (bytes.size() > PASSWORD_MAX_BYTES)
        return PasswordFit::too_long;
    std::memset(text, 0, sizeof text);
    std::memcpy(text, bytes.data(), bytes.size());
    return PasswordFit::stored;
}

wxString password_character_label(const wxString &character)
{
    uint32_t code = character.empty() ? 0 : character[0].GetValue();
    // Two UTF-16 units (Windows) are the one code point they make.
    if (character.length() == 2 && code >= 0xD800 && code <= 0xDBFF)
        code = 0x10000 + ((code - 0xD800) << 10) + (character[1].GetValue() - 0xDC00);
    return wxString::FromUTF8("„") + shown_text(character) + wxString::FromUTF8("” ") +
           wxString::Format(wxS("(U+%04X)"), unsigned(code));
}
