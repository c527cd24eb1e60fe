// The system services and the interfaces' names under wine: the bounded
// read opens a path by its wide form and refuses what is no file on a disk;
// an adapter's name stays whole; an interface gone is found again by its
// lasting identity, never by a name.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "comm/errors.h"
#include "comm/interfaces.h"
#include "comm/platform.h"
#include "comm/system.h"
#include "scratch_folder.h"

namespace {

TEST(WindowsSystem, ConversionsRefuseWhatIsNotWellFormed)
{
    std::wstring text;
    ASSERT_TRUE(utf8_to_wide("zażółć 😀", &text));
    EXPECT_EQ(text, L"za\u017c\u00f3\u0142\u0107 \U0001F600");
    std::string utf8;
    ASSERT_TRUE(wide_to_utf8(text, &utf8));
    EXPECT_EQ(utf8, "zażółć 😀");
    EXPECT_FALSE(utf8_to_wide("\xff\xfe", &text));
    EXPECT_FALSE(utf8_to_wide("\xc5", &text));  // a letter cut short
    const wchar_t lone_surrogate[] = {L'a', 0xD800, L'b'};
    EXPECT_FALSE(wide_to_utf8(lone_surrogate, 3, &utf8));
    ASSERT_TRUE(wide_to_utf8(L"", 0, &utf8));
    EXPECT_EQ(utf8, "");
}

TEST(WindowsSystem, ReadIsBoundedAndTakesOnlyFilesOnADisk)
{
    ScratchFolder folder;
    const std::string content = "pierwsza linia\r\n";
    const std::string file = folder.write("hasło.txt", content);
    std::string read;
    EXPECT_EQ(system_read_file(file.c_str(), FileLimits{content.size()}, &read), ERROR_SUCCESS);
    EXPECT_EQ(read, content);
    EXPECT_EQ(system_read_file(file.c_str(), FileLimits{content.size() - 1}, &read),
              ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(read, "");

    struct Case {
        std::string path;
        int expected;
    } cases[] = {
        {folder.write("pusty.txt", ""), ERROR_INVALID_DATA},
        {folder.path(), ERROR_BAD_FILE_TYPE},
        {folder.path() + "\\brak.txt", ERROR_FILE_NOT_FOUND},
        {folder.path() + "\\brak\\brak.txt", ERROR_FILE_NOT_FOUND},
        {"\xff\xfe", ERROR_FILE_NOT_FOUND},
        {"NUL", ERROR_BAD_FILE_TYPE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(system_read_file(c.path.c_str(), FileLimits{4096}, &read), c.expected) << c.path;
        EXPECT_EQ(read, "") << c.path;
    }
}

// A pipe is no file; one without a free instance fails at once instead of
// holding the read up.
TEST(WindowsSystem, PipesAreRefusedWithoutWaiting)
{
    const std::wstring name =
        L"\\\\.\\pipe\\trnetcfg-system-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE server = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1,
                                           4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::string path;
    ASSERT_TRUE(wide_to_utf8(name, &path));
    std::string read;
    EXPECT_EQ(system_read_file(path.c_str(), FileLimits{4096}, &read), ERROR_BAD_FILE_TYPE);
    // Its one instance is taken now.
    const HANDLE client = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                      nullptr);
    EXPECT_EQ(client, INVALID_HANDLE_VALUE);
    EXPECT_NE(system_read_file(path.c_str(), FileLimits{4096}, &read), ERROR_SUCCESS);
    CloseHandle(server);
}

TEST(WindowsSystem, ErrorTextIsTheSystemsOwn)
{
    // (wine has no words for the Windows Sockets codes.)
    for (int code : {ERROR_FILE_NOT_FOUND, 3, 5}) {
        const std::string text = system_error_text(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_NE(text, "error " + std::to_string(code)) << code;
        EXPECT_NE(text.back(), '.') << text;
        EXPECT_NE(text.back(), '\n') << text;
    }
    EXPECT_EQ(system_error_text(0x7fff0001), "error " + std::to_string(0x7fff0001));
}

// Two adapters whose names differ only past the 15th byte stay two names,
// and the longest name the system gives fits whole.
TEST(WindowsInterfaces, AdapterNamesStayWhole)
{
    char first[INTERFACE_NAME_SIZE], second[INTERFACE_NAME_SIZE];
    interface_name_of(L"VMware Network Adapter VMnet1", first);
    interface_name_of(L"VMware Network Adapter VMnet8", second);
    EXPECT_STREQ(first, "VMware Network Adapter VMnet1");
    EXPECT_STREQ(second, "VMware Network Adapter VMnet8");

    const std::wstring longest(256, L'\u20AC');  // 3 bytes each in UTF-8
    char name[INTERFACE_NAME_SIZE];
    interface_name_of(longest.c_str(), name);
    std::string expected;
    for (int i = 0; i < 256; ++i)
        expected += "\xe2\x82\xac";
    EXPECT_EQ(std::string(name), expected);

    interface_name_of(L"Po\u0142\u0105czenie lokalne", name);
    EXPECT_STREQ(name, "Połączenie lokalne");
    const wchar_t broken[] = {L'e', L't', 0xDC00, 0};
    interface_name_of(broken, name);
    EXPECT_STREQ(name, "");
}

// An interface that is there is found again under its own index; an index
// the system never showed is found nowhere, even with the name of an
// interface that is there.
TEST(WindowsInterfaces, FoundAgainByIdentityNeverByName)
{
    std::vector<NetInterface> interfaces;
    ASSERT_EQ(interfaces_read(&interfaces), ERROR_SUCCESS);
    ASSERT_FALSE(interfaces.empty());
    for (const NetInterface &entry : interfaces)
        EXPECT_EQ(net_interface_again(entry.index, ""), entry.index) << entry.name;
    int unknown = 1;
    for (const NetInterface &entry : interfaces)
        unknown = std::max(unknown, entry.index + 1000);
    EXPECT_EQ(net_interface_again(unknown, interfaces.front().name), 0);
}

}  // namespace
