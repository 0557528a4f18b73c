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

function(sonvela_pch target kind)
  if(kind STREQUAL "json")
    target_precompile_headers(${target} PRIVATE <nlohmann/json.hpp> <string> <vector> <memory> <functional>)
  elseif(kind STREQUAL "wx")
    target_precompile_headers(${target} PRIVATE <wx/wx.h> <nlohmann/json.hpp> <string> <vector> <memory>)
  endif()
endfunction()

# sonvela_test(name SOURCES ... LIBS ... [PCH json|wx|none] [LABELS ...])
# One test binary per area; each GoogleTest case becomes its own CTest test so ctest -j spreads them.
function(sonvela_test name)
  cmake_parse_arguments(T "" "PCH" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  sonvela_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} sonvela_test_support GTest::gmock GTest::gtest_main)
  sonvela_pch(${name} "${T_PCH}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${T_LABELS}" ${T_PROPERTIES})
endfunction()

# sonvela_gui_test(name SOURCES ... LIBS ...)
# A wx test binary with its own main (an application object and an event pump). GUI tests
# share the one Xvfb display of scripts/test, so they hold the "display" lock.
function(sonvela_gui_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  sonvela_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} sonvela_test_support_wx GTest::gmock)
  sonvela_pch(${name} wx)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS gui RESOURCE_LOCK display TIMEOUT 120)
endfunction()
