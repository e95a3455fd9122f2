// The check of a library file before it is mapped: any bytes give an answer
// (a reason or none), never a crash, and the check reads only the headers it
// needs, never past the bytes that exist.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/dynamic_library.h"
#include "testing/fuzz_support.h"

namespace {

struct TImage {
  const uint8_t* data;
  size_t size;
  uint64_t read = 0;
};

bool ReadImage(void* Context, uint64_t Offset, void* Buffer, size_t Count) {
  auto* image = static_cast<TImage*>(Context);
  if (Offset > image->size || Count > image->size - Offset) return false;
  std::memcpy(Buffer, image->data + Offset, Count);
  image->read += Count;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TImage image{data, size};
  const std::string problem = zefa::platform::ElfImageProblem(size, ReadImage, &image);
  // The ELF header twice at most, then one program header table.
  if (image.read > 128 + 65535ull * 56) zefa::testing::FuzzFail("read more than the headers");
  (void)problem;
  return 0;
}
