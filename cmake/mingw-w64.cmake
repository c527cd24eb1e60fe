# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix
# thread model, for std::thread and std::mutex):
#   cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# Programs built here run under wine through tools/wine-run, which enters a
# private network namespace of its own first (ctest uses it as the emulator).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TRNETCFG_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TRNETCFG_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRNETCFG_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TRNETCFG_MINGW_TRIPLE}-windres)

# Appended, not set: a cache or a caller may have put a prefix there already
# (the wxMSW build, for one).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TRNETCFG_MINGW_TRIPLE}
     ${CMAKE_CURRENT_LIST_DIR}/mingw-host)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe with no DLL beside it: the C++ and thread runtimes are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
