# zf_driver(<target> OUTPUT_NAME <name> OUTPUT_DIR <folder> SOURCES <src>...
#           [LIBS <lib>...] [SUFFIX <ext>] [NO_INIT])
#
# A data-link driver library <folder>/<name>.ZFD: the driver's sources, its
# own private copy of the data-link framework (runtime/data/links), the
# loader of the dialogs library (drivers/common/form_library.h) and the entry
# unit with Init. Everything is hidden and a version script exports only
# Init, so the driver's registry never merges with the host's. A driver
# links no Qt Widgets: its forms are in the dialogs library, loaded from the
# driver's folder when a dialog is first shown. NO_INIT leaves the entry unit
# and the loader out and exports nothing (a broken driver for tests).
set(ZF_LINK_FRAMEWORK_DIR ${CMAKE_SOURCE_DIR}/runtime/data/links)
set(ZF_LINK_DIALOGS_NAME WexoDialogs.so)

function(zf_driver target)
  cmake_parse_arguments(ZD "NO_INIT" "OUTPUT_NAME;OUTPUT_DIR;SUFFIX" "SOURCES;LIBS" ${ARGN})
  file(GLOB framework CONFIGURE_DEPENDS ${ZF_LINK_FRAMEWORK_DIR}/*.cpp)
  set(srcs ${ZD_SOURCES} ${framework})
  # A broken driver without Init exports nothing (the linker would warn of
  # the missing Init that driver.map names).
  set(map ${CMAKE_SOURCE_DIR}/drivers/common/no_exports.map)
  if(NOT ZD_NO_INIT)
    set(map ${CMAKE_SOURCE_DIR}/drivers/common/driver.map)
    list(APPEND srcs ${CMAKE_SOURCE_DIR}/drivers/common/link_main.cpp
      ${CMAKE_SOURCE_DIR}/drivers/common/form_library.cpp)
  endif()
  if(NOT ZD_SUFFIX)
    set(ZD_SUFFIX .ZFD)
  endif()
  add_library(${target} SHARED ${srcs})
  target_link_libraries(${target} PRIVATE ZFCL40 Qt6::Core ${ZD_LIBS})
  if(NOT ZD_NO_INIT)
    target_compile_definitions(${target} PRIVATE ZF_LINK_DIALOGS="${ZF_LINK_DIALOGS_NAME}")
    add_dependencies(${target} zf_link_dialogs)
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ${ZD_SUFFIX} OUTPUT_NAME ${ZD_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${ZD_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${map})
  target_link_options(${target} PRIVATE -Wl,--version-script=${map})
  # Every symbol resolved at link time, except where clang leaves the
  # sanitizer and fuzzer runtimes to the executable that loads the driver.
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (ZF_SANITIZE OR ZF_FUZZ)))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
