# Common settings for every target of ours.
function(sonvela_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
endfunction()

# sonvela_library(name SOURCES ... [PUBLIC ...] [PRIVATE ...] [PCH json|wx|none])
# One static library per area. PCH json precompiles nlohmann/json; wx precompiles wx and json.
function(sonvela_library name)
  cmake_parse_arguments(L "" "PCH" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  sonvela_defaults(${name})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  sonvela_pch(${name} "${L_PCH}")
  set_property(GLOBAL APPEND PROPERTY SONVELA_LIBRARIES ${name})
endfunction()

# The precompiled headers are built once per kind and form, not once per target: every
# library of a kind reuses one, every program another (programs compile as position-independent
# executables, libraries as position-independent code, and a header precompiled for one is
# refused by the other). The two defines below come with wx's -pthread and its large-file
# setting; every user of a shared header sets them, so the same header fits a target with
# wx and one without. -Winvalid-pch makes a header that does not fit a warning, not a slow build.
set(SONVELA_PCH_json <nlohmann/json.hpp> <string> <vector> <memory> <functional>)
set(SONVELA_PCH_wx <wx/wx.h> <nlohmann/json.hpp> <string> <vector> <memory> <functional>)
set(SONVELA_PCH_DEFINES _REENTRANT _FILE_OFFSET_BITS=64)

# Test programs are compiled lighter than what ships (-O1, line tables only): they are most of the
# build's compile time, and they still run optimised and give usable backtraces. The programs'
# shared header is compiled the same way, as a precompiled header must be.
set(SONVELA_TEST_COMPILE_OPTIONS "$<$<CONFIG:RelWithDebInfo>:-O1;-g1>")

function(sonvela_pch_holder kind form)
  set(holder sonvela_pch_${kind}_${form})
  if(TARGET ${holder})
    return()
  endif()
  set(source ${PROJECT_BINARY_DIR}/pch/${holder}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Only carries the shared precompiled header.\nint main() { return 0; }\n")
  endif()
  if(form STREQUAL "program")
    add_executable(${holder} EXCLUDE_FROM_ALL ${source})
    target_compile_options(${holder} PRIVATE ${SONVELA_TEST_COMPILE_OPTIONS})
  else()
    add_library(${holder} STATIC EXCLUDE_FROM_ALL ${source})
  endif()
  target_compile_options(${holder} PRIVATE -Wall -Wextra)
  target_compile_definitions(${holder} PRIVATE ${SONVELA_PCH_DEFINES})
  target_link_libraries(${holder} PRIVATE nlohmann_json::nlohmann_json)
  if(kind STREQUAL "wx")
    target_link_libraries(${holder} PRIVATE sonvela::wx)
  endif()
  target_precompile_headers(${holder} PRIVATE ${SONVELA_PCH_${kind}})
endfunction()

function(sonvela_pch target kind)
  if(NOT kind STREQUAL "json" AND NOT kind STREQUAL "wx")
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(form program)
  else()
    set(form library)
  endif()
  sonvela_pch_holder(${kind} ${form})
  target_compile_definitions(${target} PRIVATE ${SONVELA_PCH_DEFINES})
  target_compile_options(${target} PRIVATE -Winvalid-pch)
  target_precompile_headers(${target} REUSE_FROM sonvela_pch_${kind}_${form})
endfunction()

# sonvela_test(name SOURCES ... LIBS ... [PCH json|wx|none] [LABELS ...] [FILTER gtest-filter])
# One test binary per area; each GoogleTest case becomes its own CTest test so ctest -j spreads them.
# FILTER leaves some cases to another gtest_discover_tests call (with labels of their own).
function(sonvela_test name)
  cmake_parse_arguments(T "" "PCH;FILTER" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  sonvela_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} sonvela_test_support GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${SONVELA_TEST_COMPILE_OPTIONS})
  sonvela_pch(${name} "${T_PCH}")
  # An empty LABELS value would vanish from the list and shift the properties after it.
  set(props ${T_PROPERTIES})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  set(filter)
  if(T_FILTER)
    set(filter TEST_FILTER "${T_FILTER}")
  endif()
  if(props)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter} PROPERTIES ${props})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter})
  endif()
endfunction()

# sonvela_gui_test(name SOURCES ... LIBS ...)
# A wx test binary with its own main (an application object and an event pump). GUI tests
# share the one Xvfb display of scripts/test, so they hold the "display" lock.
function(sonvela_gui_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  sonvela_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} sonvela_test_support_wx GTest::gmock)
  target_compile_options(${name} PRIVATE ${SONVELA_TEST_COMPILE_OPTIONS})
  sonvela_pch(${name} wx)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS gui RESOURCE_LOCK display TIMEOUT 120)
endfunction()
