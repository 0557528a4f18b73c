# The update signing key as a build setting: one Ed25519 public key, 32 bytes written in base64
# (44 characters ending in one "="). A malformed key stops the configuration, since a release
# built with it would refuse every update.
function(sonvela_check_update_key key)
  if(key STREQUAL "")
    return()
  endif()
  string(LENGTH "${key}" length)
  # 43 characters carry 258 bits; the last of them may only use its high four bits.
  if(NOT length EQUAL 44 OR NOT key MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
    message(FATAL_ERROR
      "SONVELA_UPDATE_PUBLIC_KEY must be the update signing public key as base64: 32 bytes, "
      "44 characters ending in one \"=\" (got ${length} characters: \"${key}\")")
  endif()
endfunction()
