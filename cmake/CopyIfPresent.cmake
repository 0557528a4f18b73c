# cmake -DSOURCE=file -DDEST=file -P CopyIfPresent.cmake
# Copies SOURCE to DEST when SOURCE exists and differs; without SOURCE it does nothing, so a build
# without an optional download still succeeds.
if(EXISTS "${SOURCE}")
  get_filename_component(dest_dir "${DEST}" DIRECTORY)
  file(MAKE_DIRECTORY "${dest_dir}")
  file(COPY_FILE "${SOURCE}" "${DEST}" ONLY_IF_DIFFERENT)
endif()
