// A package list file of any content: no crash or hang, no line that is
// blank or starts with a blank or tab, no "Delete" among the package names,
// and the names in the order of their lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "designer/program/package_list.h"
#include "runtime/classes/text_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const zefa::designer::TPackageListFile list = zefa::designer::ParsePackageList(text);
  size_t from = 0;
  for (const std::string& name : list.Packages) {
    if (name.empty() || name[0] == ' ' || name[0] == '\t' || zefa::UpperCase(name) == "DELETE") std::abort();
    const size_t at = text.find(name, from);
    if (at == std::string::npos) std::abort();
    from = at + name.size();
  }
  return 0;
}
