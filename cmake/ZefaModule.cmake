# Helpers shared by the module CMakeLists.
#
# The runtime library is built from layers: each folder of library code is an
# OBJECT library whose object files go into ZFCL40 and whose dependencies are
# declared downward only.
#
# zf_layer(<name> [DIR <folder>] [DEPENDS <layer>...] [LIBS <target>...] [SYSTEM]
#          [TARGET <library>])
#   - makes the OBJECT library zf_<name> from every *.cpp directly in <folder>
#     (default: the current source folder) and adds its objects to ZFCL40, or
#     to TARGET when named (the designer library sits on ZFCL40 and must not
#     put its objects into it),
#   - DEPENDS names the layers below it whose headers it may include; each must
#     already exist, so the declarations can only point down,
#   - LIBS are outside libraries its sources compile against (privately),
#   - SYSTEM marks a layer allowed to include Qt, POSIX and libjpeg headers
#     (the platform layer, the forms, the designer); it gets the Qt
#     precompiled header, the others one of the standard library only.
#   The layer is recorded for the layer check (scripts/check_layers.py).
#
# zf_tests(<name> [TEST_MAIN <library>] [SHARDS <n>]) in a module folder:
#   - builds one test program test_<name> from <folder>/tests/*.cpp, run as
#     one CTest test <name>, or as <n> tests <name>_0 ... each running a share
#     of its cases,
#   - builds each <folder>/fuzz/<target>_fuzzer.cpp as a fuzz target; in the
#     normal build it links a replay main and runs its committed corpus
#     <folder>/fuzz/<target>_corpus/ as a test.
#
# zf_module(<name> [DEPENDS ...] [LIBS ...] [SYSTEM] [TARGET ...] [TEST_MAIN ...] [SHARDS ...])
# is both for a folder that holds its own library code, tests and fuzz targets.

add_library(zf_base INTERFACE)
target_include_directories(zf_base INTERFACE ${CMAKE_SOURCE_DIR})

function(zf_layer name)
  cmake_parse_arguments(ZL "SYSTEM" "DIR;TARGET" "DEPENDS;LIBS" ${ARGN})
  if(NOT ZL_TARGET)
    set(ZL_TARGET ZFCL40)
  endif()
  if(NOT ZL_DIR)
    set(ZL_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  elseif(NOT IS_ABSOLUTE ${ZL_DIR})
    set(ZL_DIR ${CMAKE_CURRENT_SOURCE_DIR}/${ZL_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${ZL_DIR}/*.cpp)
  add_library(zf_${name} OBJECT ${srcs})
  target_link_libraries(zf_${name} PUBLIC zf_base)
  # Calls between the library's own functions bind inside the library (no
  # symbol-table indirection, inlining allowed); nothing relies on a host
  # replacing one of its functions.
  target_compile_options(zf_${name} PRIVATE -fno-semantic-interposition)
  if(ZF_UNITY)
    set_target_properties(zf_${name} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${ZF_UNITY_BATCH})
    target_compile_options(zf_${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  foreach(dep ${ZL_DEPENDS})
    if(NOT TARGET zf_${dep})
      message(FATAL_ERROR "layer ${name} depends on ${dep}, which is not a layer below it")
    endif()
    target_link_libraries(zf_${name} PUBLIC zf_${dep})
  endforeach()
  if(ZL_LIBS)
    target_link_libraries(zf_${name} PRIVATE ${ZL_LIBS})
  endif()
  if(ZL_SYSTEM)
    target_precompile_headers(zf_${name} PRIVATE <QtCore/QString> <QtGui/QImage> <QtGui/QPainter>
      <QtGui/QFont> <QtGui/QRawFont> <string> <vector> <memory> <functional> <map>)
  else()
    get_property(pch GLOBAL PROPERTY ZF_STD_PCH)
    if(pch)
      target_precompile_headers(zf_${name} REUSE_FROM ${pch})
    else()
      target_precompile_headers(zf_${name} PRIVATE <string> <vector> <memory> <functional> <map>)
      set_property(GLOBAL PROPERTY ZF_STD_PCH zf_${name})
    endif()
  endif()
  target_sources(${ZL_TARGET} PRIVATE $<TARGET_OBJECTS:zf_${name}>)
  set_property(GLOBAL APPEND PROPERTY ZF_LAYER_OBJECTS_${ZL_TARGET} "$<TARGET_OBJECTS:zf_${name}>")
  if(ZL_SYSTEM)
    set(system 1)
  else()
    set(system 0)
  endif()
  zf_record_layer(${name} ${ZL_DIR} ${system} "${ZL_DEPENDS}")
endfunction()

# The layer check's line of a layer: name, folder (relative to the source
# tree), what system headers it may include (1: Qt, POSIX and libjpeg; qt:
# Qt only; 0: none) and the layers below it.
function(zf_record_layer name dir system depends)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
  string(REPLACE ";" "," deps "${depends}")
  set_property(GLOBAL APPEND PROPERTY ZF_LAYERS "${name}|${folder}|${system}|${deps}")
endfunction()

# zf_layer_rules(<name> [DIR <folder>] [DEPENDS <layer>...] [QT])
#   declares a folder of library code that is built outside the runtime
#   library (a driver library, the host library) as a layer for the layer
#   check only: its sources may include the headers of the layers it names
#   (and those below them), and with QT Qt's headers (a driver's dialogs),
#   never a POSIX one, which the platform layer wraps.
function(zf_layer_rules name)
  cmake_parse_arguments(ZR "QT" "DIR" "DEPENDS" ${ARGN})
  if(NOT ZR_DIR)
    set(ZR_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  elseif(NOT IS_ABSOLUTE ${ZR_DIR})
    set(ZR_DIR ${CMAKE_CURRENT_SOURCE_DIR}/${ZR_DIR})
  endif()
  get_property(declared GLOBAL PROPERTY ZF_LAYERS)
  foreach(dep ${ZR_DEPENDS})
    if(NOT "${declared}" MATCHES "(^|;)${dep}\\|")
      message(FATAL_ERROR "layer ${name} depends on ${dep}, which is not a layer below it")
    endif()
  endforeach()
  if(ZR_QT)
    set(system qt)
  else()
    set(system 0)
  endif()
  zf_record_layer(${name} ${ZR_DIR} ${system} "${ZR_DEPENDS}")
endfunction()

# zf_bind_own_functions(<library>), once every layer has added its objects:
#   the library's references to its own functions are bound when it is linked
#   instead of being looked up by name each time a program loads it - fewer
#   symbol lookups at start-up. Bound so are the functions the library alone
#   defines and its copies of the standard library's inline and template
#   functions (whose addresses nobody compares: the standard library itself
#   falls back on type identity where it would), and its type information
#   and virtual tables (read, never written, and compared by name wherever
#   the standard library compares types, so a program's copy of one beside
#   the library's changes nothing). The library's own inline
#   and template functions (weak definitions, which a program may define too,
#   such as a compiler class's constructor) and all other data stay preemptible, so
#   each keeps one address and one copy of its static variables in the whole
#   process, as programs comparing such addresses with the library's rely on.
#   The list of preemptible symbols is read from the layers' object files at
#   each link.
#   The list keeps what it names preemptible as GNU ld reads it; mold binds
#   every symbol inside the library once given a list, so a build linked by
#   mold (the checked build, for its link time) keeps the default binding.
function(zf_bind_own_functions lib)
  get_directory_property(link_options DIRECTORY ${CMAKE_SOURCE_DIR} LINK_OPTIONS)
  if("-fuse-ld=mold" IN_LIST link_options)
    return()
  endif()
  get_property(objects GLOBAL PROPERTY ZF_LAYER_OBJECTS_${lib})
  set(list ${CMAKE_CURRENT_BINARY_DIR}/${lib}_preemptible.list)
  # The layers' objects (their precompiled headers left out): every global
  # symbol they define but the strong functions, the weak ones of the
  # standard library (std::, mangled _ZSt, _ZNS..., _ZNKS...) and the type
  # information and virtual tables (_ZTV, _ZTI, _ZTS, _ZTT, _ZTC), as a
  # dynamic list.
  set(script ${CMAKE_BINARY_DIR}/zf_preemptible.sh)
  file(GENERATE OUTPUT ${script} CONTENT [=[#!/bin/sh
set -e
out=$1 nm=$2
shift 2
for f; do case $f in *.o) set -- "$@" "$f" ;; esac; shift; done
{
  echo '{'
  "$nm" -g --defined-only "$@" | awk 'NF == 3 && $2 != "T" && !($2 == "W" && $3 ~ /^_Z(St|NS|NKS)/) && $3 !~ /^_ZT[VISTC]/ { print "  " $3 ";" }' | sort -u
  echo '};'
} > "$out.tmp"
# An unchanged list keeps its date: the library is linked again only when its
# objects changed.
if cmp -s "$out.tmp" "$out"; then rm "$out.tmp"; else mv "$out.tmp" "$out"; fi
]=])
  add_custom_command(OUTPUT ${list}
    COMMAND sh ${script} ${list} ${CMAKE_NM} ${objects}
    DEPENDS ${objects} ${script}
    COMMENT "Listing the preemptible symbols of ${lib}"
    VERBATIM COMMAND_EXPAND_LISTS)
  add_custom_target(${lib}_preemptible DEPENDS ${list})
  add_dependencies(${lib} ${lib}_preemptible)
  target_link_options(${lib} PRIVATE "LINKER:--dynamic-list=${list}")
  set_property(TARGET ${lib} APPEND PROPERTY LINK_DEPENDS ${list})
endfunction()

function(zf_tests name)
  cmake_parse_arguments(ZT "" "TEST_MAIN;SHARDS" "" ${ARGN})
  if(NOT ZT_TEST_MAIN)
    set(ZT_TEST_MAIN zf_testmain)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests AND ZF_TESTS)
    add_executable(test_${name} ${tests})
    target_link_libraries(test_${name} PRIVATE ${ZT_TEST_MAIN})
    # The tests' own code is thin around the libraries under test, which keep
    # the build's optimisation; unoptimised, the test programs compile in
    # about two thirds of the time.
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
      target_compile_options(test_${name} PRIVATE -O0)
    endif()
    # The test files of a program compile in batches, one compiler run per
    # batch: each run parses the headers and generates the shared template
    # and inline code once for all its files.
    if(ZF_UNITY)
      set_target_properties(test_${name} PROPERTIES UNITY_BUILD ON
        UNITY_BUILD_BATCH_SIZE ${ZF_UNITY_BATCH})
      # A fixture in a file's anonymous namespace is fine in a batch too: the
      # batch is one file, not a header shared between files.
      target_compile_options(test_${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
    target_compile_definitions(test_${name} PRIVATE
      ZF_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      ZF_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    # Every test file includes GoogleTest; the widget tests most of Qt's
    # widget headers. Both are compiled once per program.
    if(ZT_TEST_MAIN STREQUAL "zf_testmain_widgets")
      target_precompile_headers(test_${name} PRIVATE <gtest/gtest.h> <string> <vector>
        <memory> <functional> <map> <filesystem> <fstream> <QtCore/QString> <QtWidgets/QWidget>
        <QtWidgets/QApplication> <QtTest/QTest>)
    else()
      target_precompile_headers(test_${name} PRIVATE <gtest/gtest.h> <string> <vector>
        <memory> <functional> <map> <filesystem> <fstream>)
    endif()
    set(env "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
    if(ZT_SHARDS GREATER 1)
      # A long test program runs as several CTest tests, each a share of its
      # cases, so that CTest can spread it over the processors.
      math(EXPR last "${ZT_SHARDS} - 1")
      foreach(i RANGE ${last})
        add_test(NAME ${name}_${i} COMMAND test_${name})
        set_tests_properties(${name}_${i} PROPERTIES ENVIRONMENT
          "${env};GTEST_TOTAL_SHARDS=${ZT_SHARDS};GTEST_SHARD_INDEX=${i}")
      endforeach()
    else()
      add_test(NAME ${name} COMMAND test_${name})
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    endif()
  endif()
  if(NOT ZF_TESTS AND NOT ZF_FUZZ)
    return()
  endif()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzzer.cpp)
  foreach(f ${fuzzers})
    get_filename_component(target ${f} NAME_WE)
    add_executable(${target} ${f})
    if(ZF_FUZZ)
      target_link_libraries(${target} PRIVATE zf_fuzzsupport)
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    else()
      target_link_libraries(${target} PRIVATE zf_fuzzmain zf_fuzzsupport)
      string(REPLACE "_fuzzer" "_corpus" corpus ${target})
      add_test(NAME fuzz_${target} COMMAND ${target} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${corpus})
      set_tests_properties(fuzz_${target} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
  endforeach()
endfunction()

function(zf_module name)
  cmake_parse_arguments(ZM "SYSTEM" "TEST_MAIN;TARGET;SHARDS" "DEPENDS;LIBS" ${ARGN})
  set(system_flag "")
  if(ZM_SYSTEM)
    set(system_flag SYSTEM)
  endif()
  set(target_arg "")
  if(ZM_TARGET)
    set(target_arg TARGET ${ZM_TARGET})
  endif()
  zf_layer(${name} DEPENDS ${ZM_DEPENDS} LIBS ${ZM_LIBS} ${system_flag} ${target_arg})
  set(test_args "")
  if(ZM_TEST_MAIN)
    list(APPEND test_args TEST_MAIN ${ZM_TEST_MAIN})
  endif()
  if(ZM_SHARDS)
    list(APPEND test_args SHARDS ${ZM_SHARDS})
  endif()
  zf_tests(${name} ${test_args})
endfunction()
