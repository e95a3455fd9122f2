// What the tests on the local CUPS queues share: running a command for its
// output, and the folder where the cups-pdf queues put their PDFs.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/shell.h"

namespace zefa::testing {

inline std::string PdfDir() {
  const char* d = std::getenv("ZF_CUPS_PDF_DIR");
  return d && *d ? d : "/tmp/zf-cups-pdf";
}

}  // namespace zefa::testing
