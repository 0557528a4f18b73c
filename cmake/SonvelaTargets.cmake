# Common settings for every target of ours.
function(sonvela_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
endfunction()

# sonvela_library(name SOURCES ... [PUBLIC ...] [PRIVATE ...] [PCH none])
# One static library per area. Every target shares the small precompiled header below; PCH none
# leaves a target without it.
function(sonvela_library name)
  cmake_parse_arguments(L "" "PCH" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  sonvela_defaults(${name})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  sonvela_pch(${name} "${L_PCH}")
  sonvela_batch(${name})
  set_property(GLOBAL APPEND PROPERTY SONVELA_LIBRARIES ${name})
endfunction()

# The shared precompiled headers hold only what nearly every file includes anyway: GCC maps the whole
# header into each compile, so a large one (all of wx, the JSON library) costs more than it saves.
# They are built once per form, not once per target: libraries compile as position-independent
# code, programs as position-independent executables, and a header precompiled for one is refused by
# the other; test programs add GoogleTest, which nearly all of them include. The two defines come
# with wx's -pthread and its large-file setting; every user of a shared header sets them, so the
# same header fits a target with wx and one without. -Winvalid-pch makes a header that does not fit
# a warning, not a silently slower build.
set(SONVELA_PCH_library <string> <vector> <optional> <cstdint> <map> <utility> <memory> <functional>)
set(SONVELA_PCH_program ${SONVELA_PCH_library})
set(SONVELA_PCH_test ${SONVELA_PCH_library} <gtest/gtest.h>)
set(SONVELA_PCH_DEFINES _REENTRANT _FILE_OFFSET_BITS=64)

# Test programs and the code only tests run (the local service, the test servers) are compiled
# lighter than what ships (-O1): they are most of the build's compile time and still run optimised.
# The test form's shared header is compiled the same way, as a precompiled header must be.
set(SONVELA_TEST_COMPILE_OPTIONS "$<$<CONFIG:RelWithDebInfo>:-O1>")

function(sonvela_pch_holder form)
  set(holder sonvela_pch_${form})
  if(TARGET ${holder})
    return()
  endif()
  set(source ${PROJECT_BINARY_DIR}/pch/${holder}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Only carries the shared precompiled header.\nint main() { return 0; }\n")
  endif()
  if(form STREQUAL "library")
    add_library(${holder} STATIC EXCLUDE_FROM_ALL ${source})
  else()
    add_executable(${holder} EXCLUDE_FROM_ALL ${source})
  endif()
  if(form STREQUAL "test")
    target_compile_options(${holder} PRIVATE ${SONVELA_TEST_COMPILE_OPTIONS})
    target_link_libraries(${holder} PRIVATE GTest::gtest)
  endif()
  target_compile_options(${holder} PRIVATE -Wall -Wextra)
  target_compile_definitions(${holder} PRIVATE ${SONVELA_PCH_DEFINES})
  target_precompile_headers(${holder} PRIVATE ${SONVELA_PCH_${form}})
endfunction()

# sonvela_pch(target [none]): gives the target the shared header of its form.
function(sonvela_pch target)
  set(choice "${ARGN}")
  if(choice STREQUAL "none")
    return()
  elseif(NOT choice STREQUAL "")
    message(FATAL_ERROR "${target}: PCH takes only 'none'; every other target shares one header")
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(test_code ${target} SONVELA_TEST_CODE)
  if(test_code AND type STREQUAL "EXECUTABLE")
    set(form test)
  elseif(type STREQUAL "EXECUTABLE")
    set(form program)
  else()
    set(form library)
  endif()
  sonvela_pch_holder(${form})
  target_compile_definitions(${target} PRIVATE ${SONVELA_PCH_DEFINES})
  target_compile_options(${target} PRIVATE -Winvalid-pch)
  target_precompile_headers(${target} REUSE_FROM sonvela_pch_${form})
endfunction()

# sonvela_test_code(target): a target that only tests run, compiled as the test programs are.
function(sonvela_test_code target)
  set_target_properties(${target} PROPERTIES SONVELA_TEST_CODE ON)
  target_compile_options(${target} PRIVATE ${SONVELA_TEST_COMPILE_OPTIONS})
endfunction()

# sonvela_test(name SOURCES ... LIBS ... [PCH none] [LABELS ...] [FILTER gtest-filter])
# One test binary per area; each GoogleTest case becomes its own CTest test so ctest -j spreads them.
# FILTER leaves some cases to another gtest_discover_tests call (with labels of their own).
function(sonvela_test name)
  cmake_parse_arguments(T "" "PCH;FILTER" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  sonvela_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} sonvela_test_support GTest::gmock GTest::gtest_main)
  sonvela_test_code(${name})
  sonvela_pch(${name} ${T_PCH})
  sonvela_batch(${name})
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
  sonvela_test_code(${name})
  sonvela_pch(${name})
  sonvela_batch(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS gui RESOURCE_LOCK display TIMEOUT 120)
endfunction()

# Batched compiles. Most of a file's compile goes to the headers it shares with its neighbours (wx,
# the JSON library, GoogleTest, our own), so a target's C++ files are compiled a few at a time: one
# generated file per batch includes them by their path in the checkout. The batch files name no
# absolute path, so a clone in another folder still shares the compiler cache. A file with
# properties of its own keeps its own compile. SONVELA_BATCH_SIZE=1 compiles every file alone.
set(SONVELA_BATCH_SIZE 6 CACHE STRING "C++ files compiled together in one batch (1 for none)")

function(sonvela_batch target)
  if(SONVELA_BATCH_SIZE LESS_EQUAL 1)
    return()
  endif()
  # After the folder's last target_sources(), wherever the call stands.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_CURRENT_SOURCE_DIR}]] CALL sonvela_batch_now [[${target}]])")
endfunction()

function(sonvela_batch_now target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(kept "")
  set(batches "")
  set(content "")
  set(count 0)
  set(index 0)
  set(folder ${PROJECT_BINARY_DIR}/batches/${target})
  foreach(source IN LISTS sources)
    if(IS_ABSOLUTE "${source}")
      set(path "${source}")
    else()
      set(path "${source_dir}/${source}")
    endif()
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    get_source_file_property(options "${path}" COMPILE_OPTIONS)
    get_source_file_property(definitions "${path}" COMPILE_DEFINITIONS)
    file(RELATIVE_PATH from_build ${PROJECT_BINARY_DIR} ${path})
    # Generated files carry this build's paths; alone they cost one miss in another clone, not a batch.
    if(NOT source MATCHES "\\.cpp$" OR relative MATCHES "^\\.\\./" OR NOT from_build MATCHES "^\\.\\./"
       OR options OR definitions)
      list(APPEND kept "${source}")
      continue()
    endif()
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL SONVELA_BATCH_SIZE)
      sonvela_write_batch(${folder}/batch_${index}.cpp "${content}")
      list(APPEND batches ${folder}/batch_${index}.cpp)
      math(EXPR index "${index} + 1")
      set(content "")
      set(count 0)
    endif()
  endforeach()
  if(count GREATER 0)
    sonvela_write_batch(${folder}/batch_${index}.cpp "${content}")
    list(APPEND batches ${folder}/batch_${index}.cpp)
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${batches} ${kept})
  # A file's own classes may hold its anonymous-namespace types; in a batch GCC no longer sees that
  # file as the main one and warns about it.
  if(batches)
    set_source_files_properties(${batches} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# Rewrites a batch file only when its list changed, so a new configure rebuilds nothing by itself.
function(sonvela_write_batch file content)
  set(text "// Made by the build: one compile for the files below (see sonvela_batch).\n${content}")
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()
