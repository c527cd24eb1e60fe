# The sources of a folder for the system the build is for: every *.cpp in it
# but the other system's side of a pair, *_posix.cpp or *_windows.cpp.
function(trnetcfg_platform_sources variable directory)
    file(GLOB sources CONFIGURE_DEPENDS ${directory}/*.cpp)
    if(WIN32)
        list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
    else()
        list(FILTER sources EXCLUDE REGEX "_windows\\.cpp$")
    endif()
    set(${variable} ${sources} PARENT_SCOPE)
endfunction()
