# The Windows side of the build: every program one static .exe that imports
# system DLLs only, with its icon, version information and manifest.
add_link_options(-static)

enable_language(RC)

set(TRNETCFG_WINDOWS_DIR ${CMAKE_CURRENT_LIST_DIR})

# The application icon, the same picture as the Linux one, in the sizes the
# shell asks for (the largest one stored as PNG).
set(TRNETCFG_ICON ${PROJECT_BINARY_DIR}/trnetcfg.ico)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
set(icon_pictures)
foreach(size 16 24 32 48 64 256)
    set(picture ${PROJECT_BINARY_DIR}/icon/trnetcfg-${size}.png)
    add_custom_command(OUTPUT ${picture}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icon
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${picture}
                ${PROJECT_SOURCE_DIR}/app/icons/trnetcfg.svg
        DEPENDS ${PROJECT_SOURCE_DIR}/app/icons/trnetcfg.svg VERBATIM)
    if(size EQUAL 256)
        list(APPEND icon_pictures --raw=${picture})
    else()
        list(APPEND icon_pictures ${picture})
    endif()
    list(APPEND icon_picture_files ${picture})
endforeach()
add_custom_command(OUTPUT ${TRNETCFG_ICON}
    COMMAND ${ICOTOOL} -c -o ${TRNETCFG_ICON} ${icon_pictures}
    DEPENDS ${icon_picture_files} VERBATIM)
add_custom_target(trnetcfg_icon DEPENDS ${TRNETCFG_ICON})

# Gives target its resources: the icon, version information with program
# (the .exe's name) and description, the manifest, the program's English
# catalogue; WITH_WX adds the toolkit's resources and its Polish catalogue
# WXSTD_MO.
function(trnetcfg_windows_resources target program description)
    cmake_parse_arguments(PARSE_ARGV 3 arg "WITH_WX" "WXSTD_MO" "")
    set(RC_PROGRAM ${program})
    set(RC_DESCRIPTION ${description})
    set(MANIFEST_NAME ${program})
    set(RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${program}.manifest)
    configure_file(${TRNETCFG_WINDOWS_DIR}/manifest.in ${RC_MANIFEST} @ONLY)
    if(arg_WITH_WX)
        set(RC_WITH_WX 1)
        set(RC_WXSTD_MO ${arg_WXSTD_MO})
    else()
        set(RC_WITH_WX 0)
    endif()
    # wxResourceTranslationsLoader finds a catalogue as <domain>_<language>.
    set(RC_CATALOGUES)
    foreach(mo ${TRNETCFG_CATALOGUES})
        get_filename_component(language_dir ${mo} DIRECTORY)
        get_filename_component(language_dir ${language_dir} DIRECTORY)
        get_filename_component(language ${language_dir} NAME)
        string(APPEND RC_CATALOGUES "trnetcfg_${language} MOFILE \"${mo}\"\n")
    endforeach()
    configure_file(${TRNETCFG_WINDOWS_DIR}/program.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${program}.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${program}.rc)
    add_dependencies(${target} trnetcfg_icon trnetcfg_catalogues)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${program}.rc PROPERTIES
        OBJECT_DEPENDS "${TRNETCFG_ICON};${RC_MANIFEST};${arg_WXSTD_MO};${TRNETCFG_CATALOGUES}")
endfunction()
