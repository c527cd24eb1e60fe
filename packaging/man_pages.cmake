# trnetcfg_install_man_page(PAGE): installs the manual page PAGE (such as
# trnetcfg.1, beside the program it describes) compressed as Debian keeps
# them: gzip -9 with no name or time stamp, so that builds are reproducible.
function(trnetcfg_install_man_page page)
    get_filename_component(name ${page} NAME)
    string(REGEX REPLACE ".*\\.([1-9])$" "\\1" section ${name})
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${page})
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND gzip -9nc ${source} > ${compressed}
        DEPENDS ${source} VERBATIM)
    add_custom_target(man_page_${name} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
