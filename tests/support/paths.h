// Where the tests find the programs that the build makes beside them.
#pragma once

#include <string>

// The device simulator, the image-file maker, the command-line front end,
// and a file under the source tree.
std::string devsim_path();
std::string fwmake_path();
std::string cli_path();
// A copy of trnetcfg-cli beside the catalogue that brackets every text.
std::string pseudo_cli_path();
std::string source_path(const std::string &relative);
