// A path the user chose, as the communication layer opens it
// (system_read_file, firmware_load). file_path_posix.cpp and
// file_path_windows.cpp are its two sides.
#pragma once

#include <string>

#include <wx/string.h>

// The file system's own bytes on POSIX, whatever the language of the
// session; UTF-8 on Windows, where the layer opens the file by its wide form,
// so a folder named in any letters is found.
std::string system_path(const wxString &path);
// The other way: a path as the system gave it (a command line's argument,
// UTF-8 on Windows) as the text save_file_whole and the window take.
wxString path_from_system(const std::string &path);
