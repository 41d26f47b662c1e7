# Tavorin's GNOME Shell extension, laid out in the build tree as the shell finds it under
# share/gnome-shell/extensions/<uuid>/ (tests point XDG_DATA_DIRS at build/share) and installed
# system-wide there, where the shell does not look for updates online. GNOME 43 and 44 load the
# older module form, 45 and later ES modules only: one core serves both, with a thin entry file
# each; the flavour follows the installed gnome-shell unless given.
set(TAVORIN_GNOME_EXTENSION_UUID "tavorin@brontel.com")
if(NOT TAVORIN_GNOME_SHELL_FLAVOUR)
    set(flavour legacy)
    find_program(gnome_shell_program gnome-shell)
    if(gnome_shell_program)
        execute_process(COMMAND ${gnome_shell_program} --version OUTPUT_VARIABLE shell_version
            ERROR_QUIET)
        if(shell_version MATCHES "GNOME Shell ([0-9]+)" AND CMAKE_MATCH_1 GREATER_EQUAL 45)
            set(flavour modules)
        endif()
    endif()
    set(TAVORIN_GNOME_SHELL_FLAVOUR ${flavour} CACHE STRING
        "GNOME Shell extension form: legacy (GNOME 43, 44) or modules (45 and later)")
endif()

set(gnome_sources ${PROJECT_SOURCE_DIR}/data/gnome-shell)
set(TAVORIN_GNOME_EXTENSION_DIR
    ${PROJECT_BINARY_DIR}/share/gnome-shell/extensions/${TAVORIN_GNOME_EXTENSION_UUID})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${gnome_sources}/core.js)
file(READ ${gnome_sources}/core.js gnome_core)
if(TAVORIN_GNOME_SHELL_FLAVOUR STREQUAL "modules")
    set(TAVORIN_GNOME_SHELL_VERSIONS "\"45\", \"46\", \"47\", \"48\"")
    configure_file(${gnome_sources}/extension-modules.js
        ${TAVORIN_GNOME_EXTENSION_DIR}/extension.js COPYONLY)
    file(WRITE ${TAVORIN_GNOME_EXTENSION_DIR}/core.js "${gnome_core}\nexport {makeCore};\n")
else()
    set(TAVORIN_GNOME_SHELL_VERSIONS "\"43\", \"44\"")
    configure_file(${gnome_sources}/extension-legacy.js
        ${TAVORIN_GNOME_EXTENSION_DIR}/extension.js COPYONLY)
    file(WRITE ${TAVORIN_GNOME_EXTENSION_DIR}/core.js "${gnome_core}")
endif()
configure_file(${gnome_sources}/metadata.json.in ${TAVORIN_GNOME_EXTENSION_DIR}/metadata.json
    @ONLY)
install(FILES ${TAVORIN_GNOME_EXTENSION_DIR}/metadata.json
    ${TAVORIN_GNOME_EXTENSION_DIR}/extension.js ${TAVORIN_GNOME_EXTENSION_DIR}/core.js
    DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions/${TAVORIN_GNOME_EXTENSION_UUID})
