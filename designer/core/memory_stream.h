// A read-only stream over memory that belongs to someone else (the host's
// project image): writing stores nothing, so a reader that tries to write
// fails as on a short write and the owner's bytes never change.
#pragma once
#include <cstdint>

#include "runtime/classes/streams.h"

namespace zefa::designer {

class TZefaMemoryStream : public TStream {
 public:
  // Points the stream at Size bytes of Buffer and rewinds it.
  void SetMemory(const void* Buffer, int64_t Size);

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  // The size is the owner's: refused.
  void SetSize(int64_t NewSize) override;
  int64_t Size() override { return size_; }

 private:
  const uint8_t* memory_ = nullptr;
  int64_t size_ = 0;
  int64_t pos_ = 0;
};

}  // namespace zefa::designer
