# The suite's own runtime folder (XDG_RUNTIME_DIR of every test): made fresh and private
# before the tests, and afterwards required to be empty, so that nothing the tests leave there
# would collect in a user's real one.
#   cmake -DFOLDER=<path> -DSTEP=prepare|check -P runtime_folder.cmake
if(NOT FOLDER)
  message(FATAL_ERROR "FOLDER is not set")
endif()
if(IS_SYMLINK "${FOLDER}")
  message(FATAL_ERROR "${FOLDER} is a symbolic link; not touching it")
endif()

if(STEP STREQUAL "prepare")
  file(REMOVE_RECURSE "${FOLDER}")
  file(MAKE_DIRECTORY "${FOLDER}")
  file(CHMOD "${FOLDER}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
elseif(STEP STREQUAL "check")
  file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE "${FOLDER}" "${FOLDER}/*")
  if(left)
    list(JOIN left "\n  " listed)
    # Kept for a look; the next run's prepare step removes it.
    message(FATAL_ERROR "The tests left this behind in ${FOLDER}:\n  ${listed}")
  endif()
  file(REMOVE_RECURSE "${FOLDER}")
else()
  message(FATAL_ERROR "STEP must be prepare or check")
endif()
