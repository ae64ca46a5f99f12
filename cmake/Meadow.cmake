# Shared build settings and helpers for every folder of the tree.

find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL REQUIRED IMPORTED_TARGET sdl)
pkg_check_modules(SDL_MIXER REQUIRED IMPORTED_TARGET SDL_mixer)
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_path(LZO2_INCLUDE_DIR lzo/lzo1x.h REQUIRED)
find_library(LZO2_LIBRARY lzo2 REQUIRED)
add_library(meadow_lzo2 INTERFACE)
target_include_directories(meadow_lzo2 INTERFACE ${LZO2_INCLUDE_DIR})
target_link_libraries(meadow_lzo2 INTERFACE ${LZO2_LIBRARY})
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
if(MEADOW_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Warnings and floating-point settings for our own code only.
add_library(meadow_options INTERFACE)
target_compile_options(meadow_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter
  -ffp-contract=off)
target_include_directories(meadow_options INTERFACE ${CMAKE_SOURCE_DIR})
if(MEADOW_SANITIZE)
  target_compile_options(meadow_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(meadow_options INTERFACE -fsanitize=address,undefined)
endif()

# meadow_library(name SOURCES... [LIBS ...]): a static library of one folder.
function(meadow_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC meadow_options ${ARG_LIBS})
endfunction()

# meadow_test(name SOURCES... [LIBS ...]): a GoogleTest executable registered with CTest.
# Its main (tests/support/test_main.cpp) sets the console stand-in's test settings.
function(meadow_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE meadow_options ${ARG_LIBS} meadow_test_main GTest::gtest)
  include(GoogleTest)
  # A hung test fails on its own instead of stalling the whole run.
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT 300
    DISCOVERY_TIMEOUT 60)
endfunction()

# meadow_bench(name SOURCES... [LIBS ...]): a Google Benchmark executable (not run by CTest).
function(meadow_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE meadow_options ${ARG_LIBS} benchmark::benchmark)
endfunction()
