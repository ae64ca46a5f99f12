# Shared build settings and helpers for every folder of the tree.

find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL REQUIRED IMPORTED_TARGET sdl)
pkg_check_modules(SDL_MIXER REQUIRED IMPORTED_TARGET SDL_mixer)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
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
  # Position-dependent executables as the tests' (see meadow_test): the tests start the game and
  # the tools as child processes too, which would otherwise each relocate their instrumented data.
  target_link_options(meadow_options INTERFACE -fsanitize=address,undefined -no-pie)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The runtimes linked in (clang's are already): one copy of their common tables instead of
    # two shared libraries' each, which the leak checker reads through at every process's exit.
    target_link_options(meadow_options INTERFACE -static-libasan -static-libubsan)
  endif()
  # GCC drops --as-needed whenever a sanitizer is named, so every executable would load every
  # library of its link line: the mixer alone brings some forty more, about 25 ms of each start.
  target_link_options(meadow_options INTERFACE -Wl,--as-needed)
  add_library(meadow_leak_check_start OBJECT ${CMAKE_SOURCE_DIR}/cmake/leak_check_start.cpp)
  target_compile_options(meadow_leak_check_start PRIVATE -Wall -Wextra)
  target_link_libraries(meadow_options INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:$<TARGET_OBJECTS:meadow_leak_check_start>>)
endif()

# A faster linker than the compiler's own where one is named (test.sh names mold): test executables
# each link our static libraries with their debug information, twice a CI run.
set(MEADOW_LINKER "" CACHE STRING "Linker for every executable, as in -fuse-ld= (mold, lld, gold); empty for the compiler's")
if(MEADOW_LINKER)
  find_program(MEADOW_LINKER_PROGRAM ld.${MEADOW_LINKER})
  if(NOT MEADOW_LINKER_PROGRAM)
    message(FATAL_ERROR "MEADOW_LINKER=${MEADOW_LINKER}: no ld.${MEADOW_LINKER} found (scripts/deps.sh installs mold)")
  endif()
  add_link_options(-fuse-ld=${MEADOW_LINKER})
endif()

# Each test executable's sources compiled as one (CMake's unity build): GoogleTest's templates and the
# standard headers are then parsed and compiled once per executable instead of once per source,
# which is most of a full build's time. Off by default, so that a developer's edit of one test
# recompiles that test alone and each source is seen to include what it uses; test.sh turns it on.
option(MEADOW_UNITY_TESTS "Compile the sources of each test executable as one" OFF)
# Line tables only (-g1) for every source of the build: a failure's backtrace and a sanitizer's
# report still name the file and line; the debug information of the variables is a quarter to a
# half of a test source's compile and a fifth of an optimised library source's. A debugger wants
# them, CI does not: test.sh turns it on.
option(MEADOW_LINES_ONLY "Compile with line tables only (-g1)" OFF)
if(MEADOW_LINES_ONLY)
  add_compile_options(-g1)
endif()
# The tests' own sources unoptimised (-O0) in an optimised build: our libraries, which the tests
# check, keep the build type's optimisation, and a test source compiles in two thirds of the time.
# test.sh turns it on for the release pass.
option(MEADOW_TESTS_UNOPTIMISED "Compile test sources without optimisation (-O0)" OFF)

# meadow_library(name SOURCES... [LIBS ...]): a static library of one folder.
function(meadow_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC meadow_options ${ARG_LIBS})
endfunction()

# meadow_write_layers(file DIRS...): writes the links among the libraries the folders
# (and the top directory) define as "from to" lines, for cmake/CheckLayers.cmake.
function(meadow_write_layers file)
  set(libraries)
  foreach(dir ${CMAKE_SOURCE_DIR} ${ARGN})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "_LIBRARY$")
        list(APPEND libraries ${target})
      endif()
    endforeach()
  endforeach()
  set(edges "")
  foreach(lib IN LISTS libraries)
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${lib} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${lib} LINK_LIBRARIES)
    endif()
    foreach(to IN LISTS links)
      if(to IN_LIST libraries)
        string(APPEND edges "${lib} ${to}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${file} "${edges}")
endfunction()

# meadow_check_links_alone(DIRS...): for each static library the folders define, an
# executable linking all of it with only what it names, so that a library needing more
# than it links fails the build.
function(meadow_check_links_alone)
  foreach(dir ${ARGN})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "STATIC_LIBRARY")
        add_executable(${target}_links_alone ${CMAKE_SOURCE_DIR}/cmake/link_alone.cpp)
        target_link_libraries(${target}_links_alone PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
        set_target_properties(${target}_links_alone PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/links-alone)
      endif()
    endforeach()
  endforeach()
endfunction()

# meadow_test(name SOURCES... [LIBS ...] [TIMEOUT seconds]): a GoogleTest executable registered
# with CTest. Its main (tests/support/test_main.cpp) sets the console stand-in's test settings.
# TIMEOUT (300 unless given) stays above the watchdog bounds of the runs its tests guard.
function(meadow_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  list(LENGTH ARG_SOURCES count)
  if(MEADOW_UNITY_TESTS AND count GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  endif()
  if(MEADOW_TESTS_UNOPTIMISED)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  target_link_libraries(${name} PRIVATE meadow_options ${ARG_LIBS} meadow_test_main GTest::gtest)
  # Not position-independent: every test runs in a process of its own, and a sanitizer build's
  # executable otherwise starts by relocating some 440,000 pointers (a sixth of its start).
  target_link_options(${name} PRIVATE -no-pie)
  include(GoogleTest)
  # A hung test fails on its own instead of stalling the whole run.
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()

# meadow_bench(name SOURCES... [LIBS ...]): a Google Benchmark executable (not run by CTest).
function(meadow_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE meadow_options ${ARG_LIBS} benchmark::benchmark)
endfunction()

# meadow_fuzz(name SOURCES... [LIBS ...] [RUNS n]): a fuzz target, a source defining
# LLVMFuzzerTestOneInput, with its seed corpus in corpus/<name>/ beside the CMakeLists.txt.
# With MEADOW_LIBFUZZER (clang) it links libFuzzer for long runs by hand (tools/fuzz.sh);
# otherwise the driver of tests/support/fuzz_driver.cpp (meadow_fuzz_driver) replays the corpus
# and RUNS mutations of it as a CTest test (more of them in the sanitizer build, where a fault is caught).
option(MEADOW_LIBFUZZER "Link fuzz targets with libFuzzer (clang only)" OFF)
if(MEADOW_LIBFUZZER)
  # Every library of ours carries coverage, so that a target sees the code it tests and not
  # only its own harness (tools/fuzz.sh refuses a target whose libraries have none).
  target_compile_options(meadow_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
function(meadow_fuzz name)
  cmake_parse_arguments(ARG "" "RUNS" "SOURCES;LIBS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE meadow_options ${ARG_LIBS})
  if(MEADOW_LIBFUZZER)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    return()
  endif()
  target_link_libraries(${name} PRIVATE meadow_fuzz_driver)
  if(NOT ARG_RUNS)
    set(ARG_RUNS 3000)
  endif()
  if(NOT MEADOW_SANITIZE)
    math(EXPR ARG_RUNS "${ARG_RUNS} / 10")
  endif()
  add_test(NAME ${name} COMMAND ${name} ${corpus} ${ARG_RUNS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300
    ENVIRONMENT "MEADOW_VIDEO=headless;MEADOW_CLOCK=virtual;SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy;MEADOW_ROOT=${CMAKE_BINARY_DIR}/console-root")
endfunction()
