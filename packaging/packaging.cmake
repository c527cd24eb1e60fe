# The Debian package (./build.sh package): everything the install rules of
# the targets put under the prefix, plus the copyright and changelog files
# Debian asks of every package. A program that ships in the package needs
# only an install() rule beside its target.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trnetcfg)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network configurator of TR Ethernet devices")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "trnetcfg (konfigurator sieciowy) finds every TR measurement and I/O\n\
device of the local Ethernet segment by UDP broadcast, whatever its IP\n\
settings, configures a chosen device and loads firmware into it.\n\
.\n\
trnetcfg-cli does the same from a shell, for scripts and whole installations.\n\
.\n\
The package also holds the device simulator devsim, which plays a\n\
population of devices for trying the tool without hardware, and fwmake,\n\
which makes firmware files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "trnetcfg developers <trnetcfg@example.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the shared libraries: the toolkit's Polish catalogue, which the
# window loads at start-up for the toolkit's own words.
set(CPACK_DEBIAN_PACKAGE_DEPENDS wx3.2-i18n)
# Files and directories owned by root, whoever builds the package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(TRNETCFG_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/trnetcfg)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${TRNETCFG_DOC_DIR})
# Debian keeps changelogs compressed, reproducibly (no name, no time stamp).
set(TRNETCFG_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${TRNETCFG_CHANGELOG_GZ}
    COMMAND gzip -9nc ${CMAKE_CURRENT_LIST_DIR}/changelog > ${TRNETCFG_CHANGELOG_GZ}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${TRNETCFG_CHANGELOG_GZ})
install(FILES ${TRNETCFG_CHANGELOG_GZ} DESTINATION ${TRNETCFG_DOC_DIR})

include(CPack)
