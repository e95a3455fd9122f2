#include "platform/large_block.h"

#include <sys/mman.h>

#include <cstdint>

namespace zefa::platform {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

bool LargeBlock::Reserve(std::size_t Size) {
  Release();
  if (Size == 0) return true;
  // Below a huge page the advice would only commit more than is used.
  const bool huge = Size >= kHugePage;
  const std::size_t slack = huge ? kHugePage : 0;
  if (Size > SIZE_MAX - slack) return false;
  void* map = mmap(nullptr, Size + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return false;
  auto at = reinterpret_cast<uintptr_t>(map);
  if (huge) {
    at = (at + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    // Only advice: where the system has no huge pages to give, the block
    // works as it is, with pages of the usual size.
    madvise(reinterpret_cast<void*>(at), Size, MADV_HUGEPAGE);
  }
  map_ = map;
  mapSize_ = Size + slack;
  data_ = reinterpret_cast<uint8_t*>(at);
  room_ = Size;
  return true;
}

void LargeBlock::Release() {
  if (map_) munmap(map_, mapSize_);
  map_ = nullptr;
  mapSize_ = 0;
  data_ = nullptr;
  room_ = 0;
}

}  // namespace zefa::platform
