# The version of the headers the links lead to.
include(/usr/share/cmake/CLI11/CLI11ConfigVersion.cmake)
