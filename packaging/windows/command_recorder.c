/* Stands in for icacls.exe and netsh.exe in check-installer's wine prefix:
 * wine's own do nothing and say nothing, so what the installer asks of them
 * is checked instead. Appends its command line, in UTF-8, as one line to
 * C:\commands.log and exits with 5 when TRNETCFG_RECORDER_FAIL names its
 * file name (icacls.exe, say), else with 0. */
#include <windows.h>

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

int main(void)
{
    const wchar_t *line = GetCommandLineW();
    char text[8192];
    int length = WideCharToMultiByte(CP_UTF8, 0, line, -1, text, sizeof text - 2, NULL, NULL);
    if (length <= 0)
        return 3;
    text[length - 1] = '\n';
    HANDLE log = CreateFileW(L"C:\\commands.log", FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    if (log == INVALID_HANDLE_VALUE || !WriteFile(log, text, (DWORD)length, &written, NULL) ||
        written != (DWORD)length)
        return 4;
    CloseHandle(log);

    wchar_t self[MAX_PATH];
    DWORD self_length = GetModuleFileNameW(NULL, self, MAX_PATH);
    if (self_length == 0 || self_length >= MAX_PATH)
        return 3;
    const wchar_t *name = wcsrchr(self, L'\\');
    name = name != NULL ? name + 1 : self;
    const char *fail = getenv("TRNETCFG_RECORDER_FAIL");
    wchar_t fail_name[MAX_PATH] = L"";
    if (fail != NULL)
        MultiByteToWideChar(CP_UTF8, 0, fail, -1, fail_name, MAX_PATH);
    return _wcsicmp(name, fail_name) == 0 ? 5 : 0;
}
