// The device list's text from what devices send, and a typed password: a
// name and an interface name of any bytes go through the list's cells, the
// copied text and the saved file; the rest of the input, as UTF-8, is a
// password. No cell holds a control, a format character or a separator; the
// copied text keeps one line of eight cells a row; no cell starts a formula;
// a password is stored as one byte a character or refused with a character
// named.
#include <cstring>
#include <string>

#include "rules/device_table.h"
#include "rules/display_text.h"
#include "rules/password_text.h"
#include "fuzz_support.h"

namespace {

bool shows_nothing_hidden(const wxString &cell)
{
    for (const wxUniChar character : cell) {
        const uint32_t code = character.GetValue();
        if (is_control(code) || is_format_or_separator(code))
            return false;
    }
    return true;
}

void check_password(const wxString &password)
{
    std::string bytes;
    wxString refused;
    char text[RECORD_TEXT_SIZE];
    std::memset(text, 'q', sizeof text);
    const PasswordFit fit = store_password(password, text, &refused);
    if (!password_bytes(password, &bytes, &refused)) {
        require(fit == PasswordFit::refused_character && !refused.empty() && bytes.empty());
        require(!password_character_label(refused).empty());
        require(text[0] == 'q');
        return;
    }
    require(bytes.size() == password.length());
    require(fit == (bytes.size() > PASSWORD_MAX_BYTES ? PasswordFit::too_long : PasswordFit::stored));
    if (fit == PasswordFit::stored)
        require(std::memcmp(text, bytes.data(), bytes.size()) == 0 && text[bytes.size()] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto copy = exact_copy(data, size);
    const char *bytes = reinterpret_cast<const char *>(copy.get());
    DeviceRecord record;
    std::memset(&record, 0, sizeof record);
    // The texts may fill their arrays without a terminator, as a device may send them.
    const size_t name_length = std::min(size, sizeof record.name);
    std::memcpy(record.name, bytes, name_length);
    const size_t interface_length = std::min(size - name_length, sizeof record.interface_name - 1);
    std::memcpy(record.interface_name, bytes + name_length, interface_length);
    std::memcpy(record.model_name, record.name, sizeof record.model_name);

    const ListRowText row = list_row_text({&record, wxString()});
    for (const wxString &cell : row)
        require(shows_nothing_hidden(cell));

    const wxString copied = list_tsv({row});
    size_t lines = 0, tabs = 0;
    bool cell_start = true;
    for (const wxUniChar character : copied) {
        if (cell_start)
            require(character != '=' && character != '+' && character != '-' && character != '@');
        cell_start = character == '\t' || character == '\n';
        lines += character == '\n';
        tabs += character == '\t';
    }
    require(lines == 2 && tabs == 2 * (LIST_COLUMN_COUNT - 1));
    require(list_csv_file({row}).compare(0, 3, "\xEF\xBB\xBF") == 0);

    const size_t used = name_length + interface_length;
    check_password(wxString::FromUTF8(bytes + used, size - used));
    return 0;
}
