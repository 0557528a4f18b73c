# Run with cmake -P: SOURCE_DIR (the project) and WORK_DIR (a scratch folder) are given.
# The update key setting takes base64 keys only, and a malformed one stops the configuration
# with a sentence that names the setting and the form it expects.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(check_script "${WORK_DIR}/check_key.cmake")
file(WRITE "${check_script}"
  "include(\"${SOURCE_DIR}/cmake/SonvelaUpdateKey.cmake\")\nsonvela_check_update_key(\"\${KEY}\")\n")

set(expected "SONVELA_UPDATE_PUBLIC_KEY must be the update signing public key as base64: 32 bytes, 44 characters ending in one \"=\"")
set(failures "")

function(expect_key key should_pass)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DKEY=${key}" -P "${check_script}"
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  string(REGEX REPLACE "[ \t\r\n]+" " " err "${err}")
  if(should_pass AND NOT rc EQUAL 0)
    set(failures "${failures}\n  refused a good key \"${key}\": ${err}" PARENT_SCOPE)
  elseif(NOT should_pass AND (rc EQUAL 0 OR NOT err MATCHES "${expected}"))
    set(failures "${failures}\n  accepted or misreported a bad key \"${key}\": ${err}" PARENT_SCOPE)
  endif()
endfunction()

# Empty (the default: no updates) and real 32-byte keys pass.
expect_key("" TRUE)
expect_key("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=" TRUE)
expect_key("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=" TRUE)
expect_key("+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/+/8=" TRUE)
# Hex, the wrong length, padding or alphabet, and bits past the 32nd byte are refused.
expect_key("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a" FALSE)
expect_key("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo" FALSE)
expect_key("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo==" FALSE)
expect_key("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHUR==" FALSE)
expect_key("11qYAYKxCrfVS-7TyWQHOg7hcvPapiMlrwIaaPcHURo=" FALSE)
expect_key("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB=" FALSE)
expect_key(" 11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo" FALSE)

# The whole project refuses to configure with a hex key.
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/configure" -G Ninja
          -DSONVELA_BUILD_TESTS=OFF -DSONVELA_BUILD_BENCH=OFF
          -DSONVELA_UPDATE_PUBLIC_KEY=d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
string(REGEX REPLACE "[ \t\r\n]+" " " err "${err}")
if(rc EQUAL 0 OR NOT err MATCHES "${expected}")
  set(failures "${failures}\n  configuring with a hex key: exit ${rc}: ${err}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
  message(FATAL_ERROR "update key setting:${failures}")
endif()
