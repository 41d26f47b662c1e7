# Where an installed Tavorin puts its files, where the FHS and freedesktop.org place them:
# the desktop entry, icons, AppStream metainfo, the systemd user unit, and the manual page and
# shell completions, which the built binary writes from its own command table.

# Tavorin installs as a system package does, under /usr, unless a prefix is given. A build
# folder configured before this default (its cache already written, the prefix at CMake's
# /usr/local) moves to it once; a prefix given later stands.
if(NOT DEFINED CACHE{TAVORIN_INSTALL_PREFIX_CHOSEN})
    if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR
       (EXISTS ${CMAKE_BINARY_DIR}/CMakeCache.txt AND CMAKE_INSTALL_PREFIX STREQUAL "/usr/local"))
        set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install path prefix" FORCE)
    endif()
    set(TAVORIN_INSTALL_PREFIX_CHOSEN ON CACHE INTERNAL "The install prefix default was applied")
endif()
include(GNUInstallDirs)

# The day PROJECT_VERSION was released; the metainfo's release entry carries it.
set(TAVORIN_RELEASE_DATE 2026-12-15)

set(desktop_sources ${PROJECT_SOURCE_DIR}/data/desktop)
set(desktop_build ${PROJECT_BINARY_DIR}/data/desktop)
configure_file(${desktop_sources}/com.brontel.Tavorin.metainfo.xml.in
    ${desktop_build}/com.brontel.Tavorin.metainfo.xml @ONLY)
configure_file(${desktop_sources}/tavorin.service.in ${desktop_build}/tavorin.service @ONLY)

install(FILES ${desktop_sources}/com.brontel.Tavorin.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop_build}/com.brontel.Tavorin.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/tavorin-color.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME com.brontel.Tavorin.svg)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/tavorin-symbolic.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps
    RENAME com.brontel.Tavorin-symbolic.svg)
# systemd looks for user units under the prefix's lib/, whatever the architecture's libdir.
install(FILES ${desktop_build}/tavorin.service
    DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/user)
install(FILES ${PROJECT_SOURCE_DIR}/data/desktop/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavorin)

# The help page the permission monitor opens, also beside an uninstalled binary, which looks
# for it in ../share/tavorin/help (see PermissionsManager::installedHelpPage).
configure_file(${PROJECT_SOURCE_DIR}/data/help/session-requirements.html
    ${PROJECT_BINARY_DIR}/src/share/tavorin/help/session-requirements.html COPYONLY)

# The manual page and completions come from the same table as `tavorin --help`, so they
# cannot drift from it. Writing them needs neither a display nor a bus.
set(reference_build ${PROJECT_BINARY_DIR}/data/reference)
set(reference_files
    ${reference_build}/tavorin.1.gz
    ${reference_build}/tavorin.bash
    ${reference_build}/_tavorin
    ${reference_build}/tavorin.fish)
add_custom_command(OUTPUT ${reference_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${reference_build}
    COMMAND $<TARGET_FILE:tavorin> __generate manual-page ${reference_build}/tavorin.1
    COMMAND $<TARGET_FILE:tavorin> __generate bash-completion ${reference_build}/tavorin.bash
    COMMAND $<TARGET_FILE:tavorin> __generate zsh-completion ${reference_build}/_tavorin
    COMMAND $<TARGET_FILE:tavorin> __generate fish-completion ${reference_build}/tavorin.fish
    # Debian wants manual pages compressed at the highest level, without a timestamp.
    COMMAND gzip -9nf ${reference_build}/tavorin.1
    DEPENDS tavorin
    COMMENT "Writing the manual page and shell completions"
    VERBATIM)
add_custom_target(tavorin_reference ALL DEPENDS ${reference_files})

install(FILES ${reference_build}/tavorin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${reference_build}/tavorin.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tavorin)
install(FILES ${reference_build}/_tavorin DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${reference_build}/tavorin.fish
    DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
