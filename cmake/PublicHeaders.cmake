# The headers a host application uses, in one place. Installed under
# include/zefa with their paths, together with every header they include;
# nothing else is installed (the layers' internal headers, the platform
# layer's Qt and POSIX side, tests and testing helpers stay out).
set(ZF_PUBLIC_HEADERS
  runtime/units.h
  runtime/classes/exceptions.h
  runtime/classes/owned.h
  runtime/classes/streams.h
  runtime/classes/text_utils.h
  runtime/model/project_manager.h
  runtime/model/zefa_report.h
  runtime/model/zefa_class.h
  runtime/model/text_components.h
  runtime/model/module_manager.h
  runtime/model/report_run.h
  runtime/output/print/canvas_report.h
  runtime/output/text/memo_buffer.h
  runtime/output/barcode/barcode.h
  runtime/output/barcode/barcode_upc.h
  runtime/output/snapshot/snapshot_writer.h
  runtime/output/snapshot/snapshot_player.h
  runtime/output/snapshot/snapshot_preview.h
  runtime/output/render/pdf_render.h
  runtime/output/render/html_render.h
  runtime/output/job/report_system.h
  runtime/forms/report_forms.h
  platform/file_replace.h
  platform/services.h)

# zf_public_header_closure(<out-var> <header>...): the headers and every
# project header they include, directly or not.
function(zf_public_header_closure out)
  set(seen "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo h)
    if(h IN_LIST seen OR NOT EXISTS ${CMAKE_SOURCE_DIR}/${h})
      continue()
    endif()
    list(APPEND seen ${h})
    file(STRINGS ${CMAKE_SOURCE_DIR}/${h} lines REGEX "^#include \"")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" inc "${line}")
      list(APPEND todo ${inc})
    endforeach()
  endwhile()
  list(SORT seen)
  set(${out} ${seen} PARENT_SCOPE)
endfunction()
