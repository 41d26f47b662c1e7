# The Debian package, built by CPack from the installed files (`scripts/package`). Its version
# is the project's, the one `tavorin --version` prints. Depends is what dpkg-shlibdeps finds
# for the binary's shared libraries plus what the interface loads at run time, which no
# library link shows.
set(TAVORIN_MAINTAINER "Brontel <tavorin@brontel.com>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavorin)
set(CPACK_PACKAGE_VENDOR Brontel)
set(CPACK_PACKAGE_CONTACT "${TAVORIN_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "save where your windows sit and put them back")
set(CPACK_PACKAGE_DESCRIPTION "\
Tavorin remembers where your application windows sit and puts them back.
Arrange the windows of your running applications across your monitors,
save the arrangement as a named layout, and later restore it: every window
returns to its saved position, size and minimised state, and applications
that are not running are started first. Layouts can be applied from a tray
icon, a key combination, a schedule, when known displays are connected, or
from the command line.
.
Tavorin is for X11 desktops with an EWMH window manager.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The QML modules src/ui/qml imports (QtQuick, QtQuick.Controls.Fusion, QtQuick.Layouts) and
# those they load in turn; the xcb platform plugin comes with libqt6gui6, the SVG image and
# icon plugins with libqt6svg6, both found by shlibdeps. The interface draws with DejaVu Sans.
# The journal's library is loaded when the first entry is written, so shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "\
qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, \
qml6-module-qtquick-templates, qml6-module-qtquick-window, qml6-module-qtqml-workerscript, \
fonts-dejavu-core, libsystemd0")
# The session bus the command line and the tray talk over; xdg-open for the help page;
# the certificate authorities for an HTTPS update feed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dbus-user-session | dbus-x11, xdg-utils, ca-certificates")

# The RFC 2822 form of an ISO date (YYYY-MM-DD), noon UTC, for the changelog: the release date
# rather than the build's, so a package built twice is the same.
function(tavorin_rfc2822_date iso out)
    string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" matched "${iso}")
    math(EXPR year "${CMAKE_MATCH_1}")
    math(EXPR month "${CMAKE_MATCH_2}")
    math(EXPR day "${CMAKE_MATCH_3}")
    set(y ${year})
    set(m ${month})
    if(m LESS 3)
        math(EXPR m "${m} + 12")
        math(EXPR y "${y} - 1")
    endif()
    # Zeller's congruence: 0 is Saturday.
    math(EXPR weekday "(${day} + (13 * (${m} + 1)) / 5 + ${y} + ${y} / 4 - ${y} / 100 + ${y} / 400) % 7")
    set(weekdays Sat Sun Mon Tue Wed Thu Fri)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET weekdays ${weekday} weekday_name)
    math(EXPR month_index "${month} - 1")
    list(GET months ${month_index} month_name)
    set(${out} "${weekday_name}, ${CMAKE_MATCH_3} ${month_name} ${year} 12:00:00 +0000" PARENT_SCOPE)
endfunction()

# Debian's changelog of the package, written for this version.
tavorin_rfc2822_date(${TAVORIN_RELEASE_DATE} TAVORIN_RELEASE_DATE_RFC2822)
configure_file(${PROJECT_SOURCE_DIR}/data/desktop/changelog.in
    ${PROJECT_BINARY_DIR}/data/desktop/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/data/desktop/changelog.gz
    COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/data/desktop/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/data/desktop/changelog
    VERBATIM)
add_custom_target(tavorin_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/data/desktop/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/data/desktop/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavorin)

include(CPack)
