# tavorin_add_test(NAME SOURCES files... LIBS libs... [LABELS labels...] [TIMEOUT seconds]
#                  [PRIVATE_BUS])
# One Qt Test executable per area, registered with CTest. PRIVATE_BUS runs it on a session bus
# of its own (dbus-run-session) on which no service can be activated.
function(tavorin_add_test name)
    cmake_parse_arguments(ARG "PRIVATE_BUS" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test tavorin_warnings)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    if(ARG_PRIVATE_BUS)
        add_test(NAME ${name} COMMAND dbus-run-session
            --config-file=${PROJECT_SOURCE_DIR}/cmake/private-session-bus.conf -- $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAVORIN_BINARY_DIR=${PROJECT_BINARY_DIR}")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()
