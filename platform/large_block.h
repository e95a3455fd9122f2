// Memory for a large buffer of fixed room that fills from its start (a
// snapshot held in memory up to its budget). Every first touch of a memory
// page costs a fault; a block mapped on its own and aligned to the system's
// huge page size takes transparent huge pages where the system offers them
// on request, so that filling it costs a fault per 2 MiB instead of per
// 4 KiB. Room that is never touched costs no memory; a touched huge page
// commits its whole 2 MiB.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zefa::platform {

class LargeBlock {
 public:
  LargeBlock() = default;
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;
  ~LargeBlock() { Release(); }

  // Room for Size bytes (any earlier room given back); false, with no room,
  // when the system refuses the mapping.
  bool Reserve(std::size_t Size);
  void Release();
  uint8_t* Data() const { return data_; }
  std::size_t Room() const { return room_; }

 private:
  uint8_t* data_ = nullptr;
  std::size_t room_ = 0;
  void* map_ = nullptr;  // the mapping, alignment slack included
  std::size_t mapSize_ = 0;
};

}  // namespace zefa::platform
