// What the tests on the local CUPS queues share: running a command for its
// output, and the folder where the cups-pdf queues put their PDFs.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zefa::testing {

inline std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

inline std::string PdfDir() {
  const char* d = std::getenv("ZF_CUPS_PDF_DIR");
  return d && *d ? d : "/tmp/zf-cups-pdf";
}

}  // namespace zefa::testing
