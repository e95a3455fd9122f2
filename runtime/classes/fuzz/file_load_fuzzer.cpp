// The file-loading layer over names of every kind: the first byte makes the
// name a regular file (directly, through a link or a chain of links), a
// dangling link, a folder or a FIFO; the second sets the size limit; the
// rest is the content. A regular file within the limit loads exactly, read
// whole or through the buffered stream in steps the input chooses; anything
// else is refused with the file-open error, never blocking.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "testing/fuzz_support.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zefa::testing::FuzzInit();
  if (size < 2) return 0;
  static const std::string& folder = zefa::testing::FuzzTempFolder("zf-load-fuzz");
  for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
  const int shape = data[0] % 6;
  const int64_t limit = data[1] * 4;
  const std::vector<uint8_t> content(data + 2, data + size);
  const std::string file = folder + "/file", name = folder + "/name";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                              static_cast<std::streamsize>(content.size()));
  bool regular = true;
  switch (shape) {
    case 0: fs::rename(file, name); break;
    case 1: fs::create_symlink(file, name); break;
    case 2:
      fs::create_symlink(file, folder + "/hop");
      fs::create_symlink(folder + "/hop", name);
      break;
    case 3: fs::create_symlink(folder + "/gone", name); regular = false; break;
    case 4: fs::create_directory(name); regular = false; break;
    default: mkfifo(name.c_str(), 0600); regular = false; break;
  }
  const bool fits = regular && static_cast<int64_t>(content.size()) <= limit;

  zefa::TMemoryStream* m = zefa::Create<zefa::TMemoryStream>();
  try {
    m->LoadFromFile(name, limit);
    if (!fits) zefa::testing::FuzzFail("loaded what should have been refused");
    if (m->Bytes() != content) zefa::testing::FuzzFail("loaded bytes differ from the file");
  } catch (const zefa::EFOpenError&) {
    if (fits) zefa::testing::FuzzFail("a regular file within the limit refused");
  }
  m->free();

  try {
    zefa::TBufferedFileStream* b = zefa::Create<zefa::TBufferedFileStream>(name, 512);
    if (!regular) zefa::testing::FuzzFail("the buffered stream opened what is no file");
    std::vector<uint8_t> got;
    size_t i = 0;
    for (;;) {
      const int64_t step = 1 + (content.empty() ? 0 : content[i++ % content.size()]) * 3;
      std::vector<uint8_t> chunk(static_cast<size_t>(step));
      const int64_t n = b->Read(chunk.data(), step);
      got.insert(got.end(), chunk.begin(), chunk.begin() + n);
      if (n < step) break;
    }
    b->free();
    if (got != content) zefa::testing::FuzzFail("buffered bytes differ from the file");
  } catch (const zefa::EFOpenError&) {
    if (regular) zefa::testing::FuzzFail("the buffered stream refused a regular file");
  }
  return 0;
}
