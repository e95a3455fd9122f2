/*
 * Reads and seeks within a borrowed buffer without copying it, so the buffer must outlive its use
 * here. A null buffer counts as empty.
 */
#include "designer/core/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "runtime/classes/exceptions.h"

namespace zefa::designer {

void TZefaMemoryStream::SetMemory(const void* Buffer, int64_t Size) {
  memory_ = static_cast<const uint8_t*>(Buffer);
  size_ = Buffer ? std::max<int64_t>(Size, 0) : 0;
  pos_ = 0;
}

int64_t TZefaMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || pos_ >= size_) return 0;
  const int64_t n = std::min(Count, size_ - pos_);
  std::memcpy(Buffer, memory_ + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

// Only the lower bound is enforced: with size 10, an Offset of -15 from the end gives 0, while 5
// gives 15, where Read returns 0.
int64_t TZefaMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? pos_ : size_;
  int64_t p = base + Offset;
  // A position past the end reads nothing; before the start is clamped.
  pos_ = std::max<int64_t>(p, 0);
  return pos_;
}

void TZefaMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize != size_) throw EWriteError("Stream write error");
}

}  // namespace zefa::designer
