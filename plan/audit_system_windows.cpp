// The change log on Windows: %LOCALAPPDATA%\trnetcfg, one WriteFile on a
// handle opened for appending only (the system appends it whole, so two
// programs' lines never mix), and the hash by the system's CNG.
#include "plan/audit_system.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

namespace {

std::wstring wide(const std::string &text)
{
    // The first call only measures. The size is given explicitly, so no closing zero is counted;
    // empty text or a failure gives 0 and an empty result.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(size_t(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length);
    return result;
}

std::string narrow(const std::wstring &text)
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string result(size_t(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length, nullptr,
                        nullptr);
    return result;
}

std::string last_error_text()
{
    // Read before anything else, as later system calls may overwrite the code. For the same reason
    // this function must be called before any cleanup.
    const DWORD code = GetLastError();
    wchar_t *text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the cast pointer; LocalFree releases it below and accepts null.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string message = length > 0 ? narrow(std::wstring(text, length)) : std::string();
    LocalFree(text);
    // System messages usually end in a full stop and a line break, which would look wrong inside
    // the brackets of the caller's message.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

std::string audit_folder()
{
    // This call counts the closing zero and the second one does not: a value of 20 characters
    // gives 21, then 20.
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (length == 0)
        return "";
    std::wstring folder(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(L"LOCALAPPDATA", folder.data(), length);
    // A result not below the buffer's length means that the variable grew between the two calls,
    // and the buffer holds no usable value.
    if (written == 0 || written >= length)
        return "";
    folder.resize(written);
    return narrow(folder) + "\\trnetcfg";
}

bool audit_append(const std::string &folder, const std::string &line, std::string *error)
{
    const std::wstring path = wide(folder);
    // Only the last folder of the path is created, so its parent must exist. A folder that is
    // already there is the normal case after the first line.
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        *error = folder + ": " + last_error_text();
        return false;
    }
    // Sharing for writing lets another program keep the log open at the same time; without it the
    // second open would fail.
    const HANDLE file = CreateFileW((path + L"\\audit.jsonl").c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = last_error_text();
        return false;
    }
    DWORD written = 0;
    // A write that stored only part of the line counts as failed.
    const bool good = WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr) &&
                      written == line.size();
    // Taken before CloseHandle, which could replace the error code.
    if (!good)
        *error = last_error_text();
    CloseHandle(file);
    return good;
}

std::string audit_user()
{
    wchar_t name[256 + 1];
    DWORD length = sizeof name / sizeof name[0];
    // GetUserNameW counts the closing zero in length, hence the minus one: "user" comes back as 5.
    return GetUserNameW(name, &length) && length > 0 ? narrow(std::wstring(name, length - 1))
                                                     : std::string();
}

std::string audit_host()
{
    wchar_t name[256];
    DWORD length = sizeof name / sizeof name[0];
    // Unlike GetUserNameW, on success this leaves the closing zero out of length, so nothing is
    // subtracted.
    return GetComputerNameExW(ComputerNameDnsHostname, name, &length)
               ? narrow(std::wstring(name, length))
               : std::string();
}

std::string sha256_hex(const std::string &bytes)
{
    uint8_t digest[32] = {};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Each step runs only when the one before it returned 0, the success status; after a failure
    // the later handles stay null.
    bool good = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) == 0 &&
                BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    // BCryptHashData takes at most 4 GiB a call; files are far smaller.
    good = good && BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char *>(bytes.data())),
                                  ULONG(bytes.size()), 0) == 0 &&
           BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
    // The hash goes before the provider it was created from. Both are released on failure too,
    // which is why the return for a failure comes after them.
    if (hash != nullptr)
        BCryptDestroyHash(hash);
    if (algorithm != nullptr)
        BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!good)
        return "";
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t byte : digest) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 15];
    }
    return text;
}
