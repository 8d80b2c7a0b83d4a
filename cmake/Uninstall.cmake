# Removes every file named in an install manifest:
#   [DESTDIR=folder] cmake -DWAVECYCLE_MANIFEST=install_manifest.txt -P Uninstall.cmake
# The manifest holds the paths under the prefix without DESTDIR, so an install staged with
# DESTDIR is removed with the same DESTDIR. Folders stay: the install may have found them there.
if(NOT EXISTS "${WAVECYCLE_MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${WAVECYCLE_MANIFEST} is missing (the install writes it).")
endif()
file(STRINGS "${WAVECYCLE_MANIFEST}" files)
set(removed 0)
foreach(file IN LISTS files)
  set(file "$ENV{DESTDIR}${file}")
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    file(REMOVE "${file}")
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
      message(FATAL_ERROR "Cannot remove ${file}")
    endif()
    math(EXPR removed "${removed} + 1")
  endif()
endforeach()
message(STATUS "Removed ${removed} installed files")
