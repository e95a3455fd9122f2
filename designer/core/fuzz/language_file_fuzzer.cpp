// Language files from disk: the bytes both as a compressed file and as the
// decompressed image, through the base reader, the language reader (over a
// small base table) and the name reader. Damage ends in an exception and
// leaves the table in force as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "designer/core/translation_table.h"
#include "runtime/classes/exceptions.h"
#include "testing/fuzz_support.h"

namespace {

using namespace zefa::designer;

void Readers(const std::vector<uint8_t>& image) {
  const std::vector<TLanguageEntry> entries{{"Name", "Nom"}, {"Apple", ""}};
  LoadBaseImage(WriteBaseFile(entries, false));
  try {
    LoadBaseImage(image);
  } catch (const zefa::Exception&) {
    if (Translations().Records.size() != 2 || TransLookup("Name") != "Name") std::abort();
  }
  LoadBaseImage(WriteBaseFile(entries, true));
  try {
    LoadLanguageImage(image);
  } catch (const zefa::Exception&) {
    if (TransLookup("Name") != "Name") std::abort();
  }
  try {
    LanguageNameOfImage(image);
  } catch (const zefa::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  const std::vector<uint8_t> bytes(data, data + size);
  Readers(bytes);
  char name[] = "/tmp/zefa_langXXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  close(fd);
  try {
    Readers(DecompressLanguageFile(name));
  } catch (const zefa::Exception&) {
  }
  unlink(name);
  ClearTranslations();
  return 0;
}
