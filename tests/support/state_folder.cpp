/*
 * Makes a uniquely named directory and exports it, so that programs started afterwards inherit the
 * setting.
 */
#include "support/state_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

PrivateStateFolder::PrivateStateFolder()
{
    char pattern[] = "/tmp/trnetcfg-state-XXXXXX";
    if (mkdtemp(pattern) == nullptr || setenv("XDG_STATE_HOME", pattern, 1) != 0)
        throw std::runtime_error("no private state folder");
    path_ = pattern;
}

PrivateStateFolder::~PrivateStateFolder()
{
    std::error_code ignored;
    // The error_code overload reports failure without throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}
