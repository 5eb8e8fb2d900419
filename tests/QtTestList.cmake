# Read by CTest with the tests of one Qt Test executable (written by
# mervix_add_qt_test): asks the executable for its test functions and rows
# (-datatags) and adds a test for each, so that they run side by side. When
# the executable cannot list them, it is added whole, as one test.
# Set by the including file: qt_test_target, qt_test_executable,
# qt_test_environment, qt_test_labels, qt_test_timeout, qt_test_timing (the
# functions labelled "timing"), qt_test_cmake.

# CTest reads test files under the oldest policies.
cmake_policy(VERSION 3.25)

if(NOT EXISTS "${qt_test_executable}")
    add_test("${qt_test_target}_NOT_BUILT" "${qt_test_target}_NOT_BUILT")
    return()
endif()

# Listing is not a test: leaks at the executable's exit are left to the tests.
execute_process(
    COMMAND "${qt_test_cmake}" -E env ${qt_test_environment} ASAN_OPTIONS=detect_leaks=0
            "${qt_test_executable}" -datatags
    OUTPUT_VARIABLE qt_test_listing
    ERROR_VARIABLE qt_test_errors
    RESULT_VARIABLE qt_test_result
    TIMEOUT 120)

# One line per function ("<class> <function>") or per row
# ("<class> <function> <row>"). A row whose name CTest or this list could not
# carry, or that two rows share, keeps its function whole.
set(qt_test_runs "")
set(qt_test_whole "")
if(qt_test_result EQUAL 0 AND NOT qt_test_listing MATCHES "[;\\[\\]\"\\\\]")
    string(REGEX MATCHALL "[^\n]+" qt_test_lines "${qt_test_listing}")
    foreach(qt_test_line IN LISTS qt_test_lines)
        if(NOT qt_test_line MATCHES "^[^ ]+ ([A-Za-z_][A-Za-z0-9_]*)( (.+))?$")
            set(qt_test_runs "")
            break()
        endif()
        set(qt_test_function "${CMAKE_MATCH_1}")
        set(qt_test_row "${CMAKE_MATCH_3}")
        if(qt_test_row STREQUAL "" OR qt_test_function IN_LIST qt_test_whole)
            set(qt_test_run "${qt_test_function}")
        else()
            set(qt_test_run "${qt_test_function}:${qt_test_row}")
        endif()
        if(qt_test_run IN_LIST qt_test_runs)
            list(FILTER qt_test_runs EXCLUDE REGEX "^${qt_test_function}(:|$)")
            list(APPEND qt_test_whole "${qt_test_function}")
            set(qt_test_run "${qt_test_function}")
        endif()
        list(APPEND qt_test_runs "${qt_test_run}")
    endforeach()
    list(REMOVE_DUPLICATES qt_test_runs)
endif()

if(qt_test_runs STREQUAL "")
    message(WARNING "${qt_test_target} listed no tests (${qt_test_result}): ${qt_test_errors}")
    set(qt_test_runs "<whole>")
endif()
foreach(qt_test_run IN LISTS qt_test_runs)
    if(qt_test_run STREQUAL "<whole>")
        set(qt_test_name "${qt_test_target}")
        add_test("${qt_test_name}" "${qt_test_executable}")
    else()
        set(qt_test_name "${qt_test_target}.${qt_test_run}")
        add_test("${qt_test_name}" "${qt_test_executable}" "${qt_test_run}")
    endif()
    set(qt_test_run_labels ${qt_test_labels})
    string(REGEX REPLACE ":.*" "" qt_test_function "${qt_test_run}")
    if(qt_test_function IN_LIST qt_test_timing OR
       (qt_test_run STREQUAL "<whole>" AND NOT qt_test_timing STREQUAL ""))
        list(APPEND qt_test_run_labels timing)
    endif()
    set_tests_properties("${qt_test_name}" PROPERTIES ENVIRONMENT "${qt_test_environment}")
    if(NOT qt_test_run_labels STREQUAL "")
        set_tests_properties("${qt_test_name}" PROPERTIES LABELS "${qt_test_run_labels}")
    endif()
    if(NOT qt_test_timeout STREQUAL "")
        set_tests_properties("${qt_test_name}" PROPERTIES TIMEOUT "${qt_test_timeout}")
    endif()
endforeach()
