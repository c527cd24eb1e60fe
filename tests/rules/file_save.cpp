// The saved list is written whole or not at all: through a temporary file
// beside the target, renamed over it, which a failure removes again.
#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <algorithm>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#endif

#include "comm/errors.h"
#include "comm/system.h"
#include "rules/file_path.h"
#include "rules/file_save.h"

namespace {

// A saved list's name. Under wine the file system's names are in the
// locale's encoding, and win_rules_unit's LC_ALL (for code page 1250) names
// a locale a build machine may lack, where only ASCII names can be made.
#ifdef _WIN32
const char *const LIST_NAME = "lista urzadzen.csv";
#else
const char *const LIST_NAME = "lista urządzeń.csv";
#endif

// A folder of its own, removed with what it holds.
class Folder {
public:
    Folder()
    {
        const wxString base = wxFileName::CreateTempFileName(wxS("trnetcfg-save"));
        wxRemoveFile(base);
        path_ = base + wxS("-dir");
        wxMkdir(path_);
    }
    ~Folder() { wxFileName::Rmdir(path_, wxPATH_RMDIR_RECURSIVE); }
    const wxString &path() const { return path_; }
    wxString file(const char *name) const
    {
        return path_ + wxFileName::GetPathSeparator() + wxString::FromUTF8(name);
    }
    // The names in the folder, so that a temporary file left behind shows.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        wxDir dir(path_);
        wxString name;
        for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name))
            found.push_back(name.utf8_string());
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    wxString path_;
};

std::string contents(const wxString &path)
{
    wxFFile file(path, wxS("rb"));
    std::string bytes;
    if (!file.IsOpened())
        return "<none>";
    char buffer[4096];
    size_t count;
    while ((count = file.Read(buffer, sizeof buffer)) > 0)
        bytes.append(buffer, count);
    return bytes;
}

using Names = std::vector<std::string>;

TEST(FileSave, ReplacesTheFileAndLeavesNothingBeside)
{
    Folder folder;
    ASSERT_TRUE(wxDirExists(folder.path())) << folder.path().utf8_string();
    const wxString path = folder.file(LIST_NAME);
    ASSERT_EQ(save_file_whole(path, "pierwsza\r\n"), ERROR_SUCCESS);
    EXPECT_EQ(contents(path), "pierwsza\r\n");
    const std::string big(300000, 'x');
    ASSERT_EQ(save_file_whole(path, big), ERROR_SUCCESS);
    EXPECT_EQ(contents(path), big);
    ASSERT_EQ(save_file_whole(path, ""), ERROR_SUCCESS);
    EXPECT_EQ(contents(path), "");
    EXPECT_EQ(folder.names(), (Names{LIST_NAME}));
}

// A failure names the system's message beside the code, and leaves what
// stood at the target as it was.
TEST(FileSave, FailuresNameTheSystemsMessageAndLeaveNoTemporaryFile)
{
    Folder folder;
    const int missing = save_file_whole(folder.file("brak/lista.csv"), "x");
    EXPECT_NE(missing, ERROR_SUCCESS);
    EXPECT_EQ(save_error_text(missing),
              wxString::Format(wxS("error code #%d: "), missing) +
                  wxString::FromUTF8(system_error_text(missing)));

    // A folder where the file should be: the rename fails, the folder stays.
    const wxString taken = folder.file("taken.csv");
    ASSERT_TRUE(wxMkdir(taken));
    const int refused = save_file_whole(taken, "x");
    EXPECT_NE(refused, ERROR_SUCCESS);
    EXPECT_TRUE(wxDirExists(taken));
    EXPECT_EQ(folder.names(), (Names{"taken.csv"}));
#ifndef _WIN32
    EXPECT_EQ(missing, os_error(ENOENT));
    EXPECT_EQ(refused, os_error(EISDIR));
    EXPECT_EQ(save_error_text(refused),
              wxS("error code #10021: ") + wxString::FromUTF8(std::strerror(EISDIR)));
#endif
}

#ifndef _WIN32
// The disk fills up halfway through the new list: a child whose files may
// not grow past 100 bytes saves 64 KiB over an old list.
TEST(FileSave, AFullDiskLeavesTheOldFileWhole)
{
    Folder folder;
    const wxString path = folder.file("lista.csv");
    const std::string old_list = "typ,nr\r\nTR-615,1234\r\n";
    ASSERT_EQ(save_file_whole(path, old_list), ERROR_SUCCESS);

    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Past the limit a write fails with EFBIG instead of a signal ending the child.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        const int code = save_file_whole(path, std::string(65536, 'n'));
        (void)!write(report[1], &code, sizeof code);
        _exit(0);
    }
    close(report[1]);
    int code = 0;
    ASSERT_EQ(read(report[0], &code, sizeof code), ssize_t(sizeof code));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(code, os_error(EFBIG));
    EXPECT_EQ(contents(path), old_list);
    EXPECT_EQ(folder.names(), (Names{"lista.csv"}));
}

// The file a link names is replaced, not the link; a shared list stays shared.
TEST(FileSave, KeepsTheLinkAndThePermissions)
{
    Folder folder;
    const wxString target = folder.file("wspólna.csv");
    const wxString link = folder.file("skrót.csv");
    ASSERT_EQ(save_file_whole(target, "stara"), ERROR_SUCCESS);
    ASSERT_EQ(chmod(system_path(target).c_str(), 0664), 0);
    ASSERT_EQ(symlink(system_path(target).c_str(), system_path(link).c_str()), 0);

    ASSERT_EQ(save_file_whole(link, "nowa"), ERROR_SUCCESS);
    EXPECT_EQ(contents(target), "nowa");
    struct stat seen;
    ASSERT_EQ(lstat(system_path(link).c_str(), &seen), 0);
    EXPECT_TRUE(S_ISLNK(seen.st_mode));
    ASSERT_EQ(stat(system_path(target).c_str(), &seen), 0);
    EXPECT_EQ(seen.st_mode & 0777, 0664u);
    EXPECT_EQ(folder.names(), (Names{"skrót.csv", "wspólna.csv"}));
}
#endif

}  // namespace
