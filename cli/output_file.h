// A file the CLI writes (an export): whole or not at all. The text goes to
// a temporary file beside the target, which is flushed to the disk and
// then renamed over the target, so a full disk or a crash leaves the old
// file as it was.
#pragma once

#include <string>

// False with the reason in error (the path as a terminal may show it first).
bool write_file_whole(const std::string &path, const std::string &text, std::string *error);
