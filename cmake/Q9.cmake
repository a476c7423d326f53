# Helpers shared by every folder: one library per folder, one test program per
# test folder, one benchmark program per bench folder, one fuzz program per
# fuzz source. Sources are picked up by glob so that adding a file to a folder
# needs no edit of a shared list.

# The install layout (under the prefix): the runtime in lib/, the module in
# lib/tq4ls/, the programs in bin/, the headers in include/tq4ls/, the demo's
# data in share/tq4ls/demo/, the example host's source in
# share/tq4ls/example/, the CMake package in lib/cmake/tq4ls/ and the
# pkg-config file in lib/pkgconfig/. The programs and the module find the
# runtime relative to their own folder, so the prefix can move.
set(Q9_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/tq4ls)
set(Q9_INSTALL_DEMODIR ${CMAKE_INSTALL_DATADIR}/tq4ls/demo)
set(Q9_INSTALL_EXAMPLEDIR ${CMAKE_INSTALL_DATADIR}/tq4ls/example)
set(Q9_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tq4ls)
file(RELATIVE_PATH q9_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
file(RELATIVE_PATH q9_module_to_lib /${Q9_INSTALL_MODULEDIR} /${CMAKE_INSTALL_LIBDIR})
set(Q9_PROGRAM_RPATH "$ORIGIN/${q9_bin_to_lib}")
string(REGEX REPLACE "/$" "" q9_module_to_lib "${q9_module_to_lib}")
set(Q9_MODULE_RPATH "$ORIGIN/${q9_module_to_lib}")

# q9_library(<name> [DEPS <targets>...])
# Builds every *.cpp of the current folder into a static library <name>; a
# folder with headers only becomes an INTERFACE library. Either is also
# reachable as tq4ls::<name>.
function(q9_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A fuzz build compiles only what its fuzz programs link.
  set(exclude "")
  if(Q9_FUZZ)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  if(srcs)
    add_library(${name} STATIC ${exclude} ${srcs})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
  endif()
  if(srcs AND Q9_UNITY_LIBS)
    q9_unity(${name})
  endif()
  add_library(tq4ls::${name} ALIAS ${name})
endfunction()

# q9_test(<name> DEPS <targets>... [SUPPORT <files>...] [SANITIZE_SHARDS <n>])
# One GoogleTest program from every *.cpp of the current test folder, and
# the sources of tests/support named under SUPPORT (e.g.
# FailingAllocator.cpp, which replaces the program's operator new); each
# test case becomes a CTest test named after the folder under tests/ (for
# tests/platform/q9sys: platform.q9sys.Suite.Case) and labelled with it, so
# that "ctest -L calc" runs one folder; in a sanitizer build the whole
# program is one test, or, with SANITIZE_SHARDS, n tests <folder>.shardK
# that each run every n-th case (GoogleTest's sharding), so that a long
# program does not run alone on one core at the end of the phase. Tests run
# in their own build folder.
function(q9_test name)
  cmake_parse_arguments(A "" "SANITIZE_SHARDS" "DEPS;SUPPORT" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  list(TRANSFORM A_SUPPORT PREPEND ${PROJECT_SOURCE_DIR}/tests/support/)
  list(APPEND srcs ${A_SUPPORT})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "." folder "${folder}")
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  q9_test_code(${name})
  if(Q9_UNITY_TESTS)
    q9_unity(${name})
    # Fixtures of one source live in an anonymous namespace; combined in one
    # file, the test classes derived from them would be warned about.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(Q9_SANITIZE AND A_SANITIZE_SHARDS)
    # The long programs in shards, started first (COST), each shard a
    # process of its own.
    math(EXPR last "${A_SANITIZE_SHARDS} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${folder}.shard${shard} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${folder}.shard${shard} PROPERTIES
        ENVIRONMENT "Q9_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR};GTEST_TOTAL_SHARDS=${A_SANITIZE_SHARDS};GTEST_SHARD_INDEX=${shard}"
        LABELS "${folder}" COST 1000)
    endforeach()
  elseif(Q9_SANITIZE)
    # A sanitized process costs more to start than most cases take to run:
    # the program runs once with all its cases, as one test named <folder>.
    add_test(NAME ${folder} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${folder} PROPERTIES ENVIRONMENT "Q9_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}" LABELS "${folder}")
  else()
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_MODE PRE_TEST
      TEST_PREFIX "${folder}."
      PROPERTIES ENVIRONMENT "Q9_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}" LABELS "${folder}")
  endif()
endfunction()

# q9_unity(<target>)
# Compiles <target> as a unity build, Q9_UNITY_BATCH_SIZE sources per batch.
# A source that cannot share a file with others is marked
# SKIP_UNITY_BUILD_INCLUSION and compiled alone.
function(q9_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${Q9_UNITY_BATCH_SIZE})
endfunction()

# q9_test_flags(<target>)
# Adds Q9_TEST_FLAGS to the compile options of a target of test code.
function(q9_test_flags target)
  if(Q9_TEST_FLAGS)
    separate_arguments(flags UNIX_COMMAND "${Q9_TEST_FLAGS}")
    target_compile_options(${target} PRIVATE ${flags})
  endif()
endfunction()

# q9_test_code(<target>)
# Compiles a target made of test code only (a test program, a test's helper
# module) the way test code is built: with Q9_TEST_FLAGS after the build
# type's flags, and with the precompiled GoogleTest and standard headers of
# q9_test_pch. The libraries the tests link keep their own flags.
function(q9_test_code target)
  q9_test_flags(${target})
  if(TARGET q9_test_pch)
    target_precompile_headers(${target} REUSE_FROM q9_test_pch)
  endif()
endfunction()

# q9_test_pch()
# The precompiled header that every test program reuses: GoogleTest and the
# standard headers most tests include, built once with the tests' flags. It
# is made by an (empty) test program of its own, so that it is compiled for
# a program as the tests are.
function(q9_test_pch)
  add_executable(q9_test_pch ${PROJECT_SOURCE_DIR}/tests/support/TestPch.cpp)
  target_link_libraries(q9_test_pch PRIVATE GTest::gtest_main)
  q9_test_flags(q9_test_pch)
  target_precompile_headers(q9_test_pch PRIVATE
    <gtest/gtest.h>
    <algorithm>
    <cmath>
    <cstdint>
    <cstdio>
    <cstdlib>
    <cstring>
    <filesystem>
    <fstream>
    <functional>
    <limits>
    <map>
    <memory>
    <set>
    <sstream>
    <string>
    <vector>)
endfunction()

# q9_bench(<name> DEPS <targets>... [SMOKE_ARGS <args>...])
# One Google Benchmark program from every *.cpp of the current bench folder.
# Outside sanitizer builds it is also run once as a CTest test with a tiny
# time budget, so that a broken benchmark fails the test run; SMOKE_ARGS are
# added to that run (for example a filter that leaves out the largest sizes).
function(q9_bench name)
  cmake_parse_arguments(A "" "" "DEPS;SMOKE_ARGS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs OR NOT Q9_WITH_BENCH)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT Q9_SANITIZE)
    add_test(NAME ${name}.smoke COMMAND ${name} --benchmark_min_time=0.0005 ${A_SMOKE_ARGS})
    set_tests_properties(${name}.smoke PROPERTIES LABELS bench)
  endif()
endfunction()

# q9_fuzz(<name> SOURCE <file> DEPS <targets>...)
# A libFuzzer program; only built when the compiler is clang and Q9_FUZZ is on
# (with BUILD_TESTING).
function(q9_fuzz name)
  cmake_parse_arguments(A "" "SOURCE" "DEPS" ${ARGN})
  if(NOT Q9_WITH_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCE})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# q9_public_headers(DESTINATION <folder under include/> FILES <header>...)
# Installs headers that a host includes. Relative FILES are taken from the
# current source folder. The package puts both include/ and include/tq4ls/ on
# the include path, so that the runtime's headers, installed under
# tq4ls/platform/, keep their "platform/com/Com.h" form, and headers installed
# to tq4ls/ are included as <tq4ls/Name.h>. Every header installed this way is
# compiled on its own by the install test.
function(q9_public_headers)
  cmake_parse_arguments(A "" "DESTINATION" "FILES" ${ARGN})
  if(NOT A_DESTINATION OR NOT A_FILES)
    message(FATAL_ERROR "q9_public_headers: DESTINATION and FILES are needed")
  endif()
  install(FILES ${A_FILES} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${A_DESTINATION} COMPONENT development)
endfunction()
