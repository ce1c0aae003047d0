# Shared build settings and helpers for every folder.

add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wshadow -Wconversion
                    $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>
                    $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
# clang counts signedness changes as conversions too; gcc's -Wconversion, which the code is
# kept clean against, does not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-Wno-sign-conversion)
endif()
if(ZY_WERROR)
  add_compile_options(-Werror)
endif()

if(ZY_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizer build is the test build: its reports need functions, files and lines, not
  # the types and locals of full debug information, which cost much of its compile and link
  # time. It comes after the build type's -g and wins; set it to -g for a debugging session.
  set(ZY_SANITIZE_DEBUG_INFO -g1 CACHE STRING "Debug-information option of the sanitizer build")
  add_compile_options(${ZY_SANITIZE_DEBUG_INFO})
endif()

# The ThreadSanitizer build: one sanitizer per build, so it is a build directory of its own.
# Qt and the system's libraries are not instrumented; scripts/tsan.supp names their reports,
# and every test program carries it (as the leak list below).
if(ZY_TSAN)
  if(ZY_SANITIZE OR ZY_FUZZ)
    message(FATAL_ERROR "ZY_TSAN is a build of its own: turn ZY_SANITIZE and ZY_FUZZ off")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  set(ZY_SANITIZE_DEBUG_INFO -g1 CACHE STRING "Debug-information option of the sanitizer build")
  add_compile_options(${ZY_SANITIZE_DEBUG_INFO})
endif()

# The fuzz build (clang): every library and program carries coverage instrumentation and the
# sanitizers at -O1, so the fuzzer sees inside the code its harness drives; only the harnesses
# link libFuzzer itself (zy_add_fuzzer). -O1 comes after the build type's -O and wins.
if(ZY_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -O1)
  add_link_options(-fsanitize=address,undefined)
endif()

# zy_add_library(<target> DIRS <dir>... [EXCLUDE <dir>...] [DEFINE <macro>] [LIBS ...]
#                [PRIVATE_LIBS ...])
# A shared library built from every .cpp and .c below the folders given, except below the
# EXCLUDE folders (another library's), with the repository root as its include root
# (#include "zybase/zy_pt.h"). DEFINE names the macro that switches the library's export
# header to exporting. Until the first source exists there is no target.
function(zy_add_library target)
  cmake_parse_arguments(ARG "" "DEFINE" "DIRS;EXCLUDE;LIBS;PRIVATE_LIBS" ${ARGN})
  set(srcs)
  set(hdrs)
  foreach(d ${ARG_DIRS})
    file(GLOB_RECURSE found_src CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    file(GLOB_RECURSE found_hdr CONFIGURE_DEPENDS ${d}/*.h)
    list(APPEND srcs ${found_src})
    list(APPEND hdrs ${found_hdr})
  endforeach()
  foreach(d ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${d}/")
    list(FILTER hdrs EXCLUDE REGEX "^${d}/")
  endforeach()
  # A library joins the build with its first source file.
  if(NOT srcs)
    return()
  endif()
  add_library(${target} SHARED ${srcs} ${hdrs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  if(ARG_DEFINE)
    target_compile_definitions(${target} PRIVATE ${ARG_DEFINE})
  endif()
  target_link_libraries(${target} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# Every test program carries scripts/lsan.supp, the one list of leaks that are not ours, so it
# runs clean under LeakSanitizer however it is started (ctest, a debugger, by hand). The
# ThreadSanitizer build's programs carry scripts/tsan.supp the same way.
set(ZY_LSAN_SUPP ${PROJECT_SOURCE_DIR}/scripts/lsan.supp)
set(ZY_TSAN_SUPP ${PROJECT_SOURCE_DIR}/scripts/tsan.supp)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZY_LSAN_SUPP}
                                                                             ${ZY_TSAN_SUPP})
file(READ ${ZY_LSAN_SUPP} zy_lsan_text)
set(zy_tsan_function "")
if(ZY_TSAN)
  file(READ ${ZY_TSAN_SUPP} zy_tsan_text)
  set(zy_tsan_function "extern \"C\" __attribute__((visibility(\"default\"), used)) const char* __tsan_default_suppressions() {\n  return R\"zy(${zy_tsan_text})zy\";\n}\n")
endif()
set(ZY_LSAN_SOURCE ${PROJECT_BINARY_DIR}/generated/zy_lsan_suppressions.cpp)
file(CONFIGURE OUTPUT ${ZY_LSAN_SOURCE} CONTENT [=[
// Generated from scripts/lsan.supp (and scripts/tsan.supp) by cmake/ZyBuild.cmake.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return R"zy(@zy_lsan_text@)zy";
}
@zy_tsan_function@]=] @ONLY)

# Test code is built without optimisation: its compile time is most of a build, and nothing
# it checks depends on it being optimised (the libraries under test keep the build type's
# flags, and the sanitizers instrument both). Every test program shares one precompiled
# header and one copy of the leak suppressions, built once in zy_test_common.
# -fPIC: Qt asks it of whatever uses its headers, and all test code is compiled alike so that
# every program can use the one precompiled header (-Winvalid-pch says when one cannot).
set(ZY_TEST_OPTIONS -O0 -fPIC -Winvalid-pch)
set(ZY_TEST_PCH <gtest/gtest.h> <algorithm> <cmath> <cstring> <filesystem> <fstream>
                <functional> <memory> <string> <vector>)

function(zy_test_common)
  if(TARGET zy_test_common)
    return()
  endif()
  add_library(zy_test_common OBJECT ${ZY_LSAN_SOURCE})
  set_target_properties(zy_test_common PROPERTIES AUTOMOC OFF)
  target_compile_options(zy_test_common PRIVATE ${ZY_TEST_OPTIONS})
  target_link_libraries(zy_test_common PRIVATE GTest::gtest)
  zy_test_definitions(zy_test_common)
  target_precompile_headers(zy_test_common PRIVATE ${ZY_TEST_PCH})
endfunction()

function(zy_test_definitions target)
  target_compile_definitions(${target} PRIVATE
    ZY_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZY_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# zy_add_test(<module label> <name> SOURCES ... LIBS ...)
# One GoogleTest program; its cases are discovered when ctest runs, labelled with the module.
function(zy_add_test label name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  zy_test_common()
  add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:zy_test_common>)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_compile_options(${name} PRIVATE ${ZY_TEST_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM zy_test_common)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  zy_test_definitions(${name})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label}
               ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()

# zy_libs_ready(<out var> <lib>...): TRUE once every library named is a target (a library
# joins the build with its first source file, so a program that needs it waits for it).
# A folder left out for that reason is named at configure time, so a misspelt or missing
# library cannot drop a test silently.
function(zy_libs_ready out)
  set(missing)
  foreach(lib ${ARGN})
    if(NOT TARGET ${lib})
      list(APPEND missing ${lib})
    endif()
  endforeach()
  if(missing)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    message(WARNING "${folder} is skipped: no library ${missing} in this build")
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# zy_add_test_folder(<module label> <name> LIBS ...)
# The calling folder's *.cpp form one test program, once it has a source and its libraries
# exist; subfolders with their own CMakeLists.txt join too.
function(zy_add_test_folder label name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  zy_libs_ready(ready ${ARG_LIBS})
  if(srcs AND ready)
    zy_add_test(${label} ${name} SOURCES ${srcs} LIBS ${ARG_LIBS})
  endif()
  zy_add_subdirs(${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# zy_add_bench(<name> SOURCES ... LIBS ...): a Google Benchmark program, built, not run by ctest,
# once its libraries exist. In a build without the programs (ZY_BENCH off, as the test build
# has them) ZY_BENCH_CHECK still compiles their sources, unlinked, unoptimised, without
# sanitizers or debug information: a cheap check that they keep compiling. The check keeps the
# program's name, so a folder's settings for it (definitions, libraries) apply to both.
function(zy_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  zy_libs_ready(ready ${ARG_LIBS})
  if(NOT ready)
    return()
  endif()
  if(NOT ZY_BENCH)
    add_library(${name} OBJECT ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    target_compile_options(${name} PRIVATE -O0 -g0 -fno-sanitize=all)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# zy_add_fuzzer(<name> SOURCES ... LIBS ...): a fuzz target, once its libraries exist. With
# ZY_FUZZ it is a libFuzzer program. Otherwise the same harness is linked with a main that
# feeds it files (fuzz/replay_main.cpp), and ctest replays the target's corpus under the
# sanitizers: corpus/<name>/ beside the harness, or corpus/ in a folder with one target.
function(zy_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  zy_libs_ready(ready ${ARG_LIBS})
  if(NOT ready)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(ZY_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    return()
  endif()
  target_link_libraries(${name} PRIVATE zy_fuzz_replay)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(NOT IS_DIRECTORY ${corpus})
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  endif()
  file(GLOB seeds LIST_DIRECTORIES false ${corpus}/*)
  if(seeds)
    add_test(NAME fuzz_replay_${name} COMMAND ${name} ${corpus})
    set_tests_properties(fuzz_replay_${name} PROPERTIES
      LABELS fuzz ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endif()
endfunction()

# Every folder below <dir> with a CMakeLists.txt joins the build.
function(zy_add_subdirs dir)
  file(GLOB children RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()
