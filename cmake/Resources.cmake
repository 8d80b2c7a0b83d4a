# Resource scripts compiled into the program.
#
#   wavecycle_add_resources(TARGET target RC file.rc)
#
# reads a resource script with one resource a line, `<id> <TYPE> "<file>"` (for example
# `101 ICON "wavecycle.ico"` or `106 GIF "background.gif"`; files relative to the script;
# blank lines, `//` comments and `#` lines are skipped), and adds to the target a generated
# source that defines kProgramResources (platform/resources.h) with every file's bytes
# embedded. The source is made again when the script or any file it names changes. Plain
# CMake: this file also runs as the generator script (cmake -P).

# Fills <out_ids>, <out_types> and <out_files> (absolute paths) from the script.
function(_wavecycle_read_rc rc out_ids out_types out_files)
  get_filename_component(base "${rc}" DIRECTORY)
  file(STRINGS "${rc}" lines)
  set(ids)
  set(types)
  set(files)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^//" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([0-9]+)[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+\"([^\"]+)\"[ \t]*(//.*)?$")
      message(FATAL_ERROR "${rc}:${number}: expected <id> <TYPE> \"<file>\", found: ${line}")
    endif()
    set(id "${CMAKE_MATCH_1}")
    set(type "${CMAKE_MATCH_2}")
    set(file "${CMAKE_MATCH_3}")
    if(id GREATER 65535)
      message(FATAL_ERROR "${rc}:${number}: resource id ${id} is above 65535")
    endif()
    if(NOT IS_ABSOLUTE "${file}")
      set(file "${base}/${file}")
    endif()
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "${rc}:${number}: no such file: ${file}")
    endif()
    list(APPEND ids "${id}")
    string(TOUPPER "${type}" type)
    list(APPEND types "${type}")
    list(APPEND files "${file}")
  endforeach()
  set(${out_ids} "${ids}" PARENT_SCOPE)
  set(${out_types} "${types}" PARENT_SCOPE)
  set(${out_files} "${files}" PARENT_SCOPE)
endfunction()

function(_wavecycle_write_resources rc out)
  _wavecycle_read_rc("${rc}" ids types files)
  set(text "// Made by cmake/Resources.cmake from ${rc}; do not edit.\n#include \"platform/resources.h\"\n\nnamespace {\n\n")
  set(entries "")
  list(LENGTH ids count)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      list(GET ids ${i} id)
      list(GET types ${i} type)
      list(GET files ${i} file)
      file(READ "${file}" hex HEX)
      string(LENGTH "${hex}" digits)
      math(EXPR size "${digits} / 2")
      if(size EQUAL 0)
        set(bytes "0")
      else()
        string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n    " hex "${hex}")
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
      endif()
      get_filename_component(name "${file}" NAME)
      string(APPEND text "// ${id} ${type} \"${name}\"\nconst BYTE kData${i}[] = {\n    ${bytes}};\n\n")
      string(APPEND entries "    {${id}, L\"${type}\", kData${i}, ${size}},\n")
    endforeach()
    string(APPEND text "const ResourceEntry kEntries[] = {\n${entries}};\n\n}  // namespace\n\n")
    string(APPEND text "const ResourceTable kProgramResources = {kEntries, ${count}};\n")
  else()
    string(APPEND text "}  // namespace\n\nconst ResourceTable kProgramResources = {nullptr, 0};\n")
  endif()
  file(WRITE "${out}.tmp" "${text}")
  file(RENAME "${out}.tmp" "${out}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  _wavecycle_write_resources("${WAVECYCLE_RC}" "${WAVECYCLE_OUT}")
  return()
endif()

function(wavecycle_add_resources)
  cmake_parse_arguments(R "" "TARGET;RC" "" ${ARGN})
  if(NOT R_TARGET OR NOT R_RC)
    message(FATAL_ERROR "wavecycle_add_resources(TARGET target RC file.rc)")
  endif()
  get_filename_component(rc "${R_RC}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  _wavecycle_read_rc("${rc}" ids types files)
  # A file added to the script is noticed by configuring again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${rc}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${R_TARGET}_resources.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" "-DWAVECYCLE_RC=${rc}" "-DWAVECYCLE_OUT=${out}" -P "${_WAVECYCLE_RESOURCES_SCRIPT}"
    DEPENDS "${rc}" ${files} "${_WAVECYCLE_RESOURCES_SCRIPT}"
    COMMENT "Embedding the resources of ${R_RC}"
    VERBATIM)
  target_sources(${R_TARGET} PRIVATE "${out}")
  target_include_directories(${R_TARGET} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()

# Cached so that the function also works from a project that adds this one as a subdirectory.
set(_WAVECYCLE_RESOURCES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}" CACHE INTERNAL "")
