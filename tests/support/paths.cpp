/*
 * Returns locations the build sets as macros; PSEUDO_CLI_PATH and TRNETCFG_SOURCE_DIR have no
 * fallback here, so compilation needs both defined.
 */
#include "support/paths.h"

#ifndef DEVSIM_PATH
#define DEVSIM_PATH ""
#endif
#ifndef FWMAKE_PATH
#define FWMAKE_PATH ""
#endif
#ifndef CLI_PATH
#define CLI_PATH ""
#endif

std::string devsim_path() { return DEVSIM_PATH; }
std::string fwmake_path() { return FWMAKE_PATH; }
std::string cli_path() { return CLI_PATH; }
std::string pseudo_cli_path() { return PSEUDO_CLI_PATH; }
std::string source_path(const std::string &relative)
{
    return std::string(TRNETCFG_SOURCE_DIR) + "/" + relative;
}
