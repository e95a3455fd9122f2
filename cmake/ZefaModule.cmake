# Helpers shared by the module CMakeLists.
#
# zf_module(<name> [TEST_MAIN <library>]) in <module>/CMakeLists.txt:
#   - adds every *.cpp of the module folder to ZFCL40,
#   - builds one test program test_<name> from <module>/tests/*.cpp,
#   - builds each <module>/fuzz/<target>_fuzzer.cpp as a fuzz target; in the
#     normal build it links a replay main and runs its committed corpus
#     <module>/fuzz/<target>_corpus/ as a test.
function(zf_module name)
  cmake_parse_arguments(ZM "" "TEST_MAIN" "" ${ARGN})
  if(NOT ZM_TEST_MAIN)
    set(ZM_TEST_MAIN zf_testmain)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  target_sources(ZFCL40 PRIVATE ${srcs})
  if(NOT ZF_TESTS AND NOT ZF_FUZZ)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests AND ZF_TESTS)
    add_executable(test_${name} ${tests})
    target_link_libraries(test_${name} PRIVATE ${ZM_TEST_MAIN})
    target_compile_definitions(test_${name} PRIVATE
      ZF_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      ZF_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    add_test(NAME ${name} COMMAND test_${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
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
