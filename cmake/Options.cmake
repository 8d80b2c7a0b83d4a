# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic)
if(WAVECYCLE_WERROR)
  add_compile_options(-Werror)
endif()

if(WAVECYCLE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(WAVECYCLE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT WAVECYCLE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "WAVECYCLE_SANITIZE must be empty, address or thread")
endif()

# Adds a GoogleTest executable discovered by CTest.
#   wavecycle_add_test(NAME name SOURCES ... LIBS ...)
function(wavecycle_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # The layers' builds with their test hooks (gfx/CMakeLists.txt).
  set_target_properties(${T_NAME} PROPERTIES WAVECYCLE_TEST_HOOKS ON)
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 30
                       PROPERTIES TIMEOUT 120 ${WAVECYCLE_TEST_PROPERTIES})
endfunction()

if(WAVECYCLE_FUZZ)
  # Coverage for libFuzzer in every library the fuzz targets link.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
