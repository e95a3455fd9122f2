// Byte-level primitives of the compiled module format: the 1-4 byte index
// (big-endian, length in the top bits of the first byte, shortest form on
// write), counted strings kept as raw bytes, and little-endian raw fields.
// The reader works on a bounded buffer and answers every short or malformed
// field with EReadError, so nothing read from a file is ever trusted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zefa {

constexpr uint32_t kMaxIndex = 536870911;

// Writes Value (0..kMaxIndex) in its shortest form into Out; answers the
// byte count. Values outside the range raise EWriteError.
int EncodeIndex(int64_t Value, uint8_t (&Out)[4]);
// Decodes one index at P (at most Avail bytes); false when it does not fit.
bool DecodeIndex(const uint8_t* P, size_t Avail, uint32_t& Value, int& Length);
// The signed (zigzag) form used by relative code operands.
inline uint32_t ZigZag(int32_t V) {
  return V >= 0 ? static_cast<uint32_t>(V) * 2u : static_cast<uint32_t>(-(static_cast<int64_t>(V) + 1)) * 2u + 1u;
}
inline int32_t UnZigZag(uint32_t Z) {
  return (Z & 1u) ? static_cast<int32_t>(-static_cast<int64_t>((Z >> 1) + 1)) : static_cast<int32_t>(Z >> 1);
}

class TModuleWriter {
 public:
  std::vector<uint8_t> Bytes;
  void Byte(uint8_t Value) { Bytes.push_back(Value); }
  void Index(int64_t Value);
  void Str(const std::string& Value);
  void Raw(const void* Data, size_t Count);
  void Int16(int16_t Value) { Raw(&Value, 2); }
  void Int32(int32_t Value) { Raw(&Value, 4); }
};

class TModuleReader {
 public:
  TModuleReader(const uint8_t* Data, size_t Size) : p_(Data), n_(Size) {}
  uint8_t Byte();
  uint8_t PeekByte();
  uint32_t Index();
  // An index that counts items of at least one byte each still to come.
  uint32_t Count();
  std::string Str();
  void Raw(void* Out, size_t Count);
  int16_t Int16();
  int32_t Int32();
  size_t Pos() const { return pos_; }
  size_t Remaining() const { return n_ - pos_; }
  // EReadError "Invalid compiled module: <What>" (translated).
  [[noreturn]] static void Fail(const std::string& What);

 private:
  void Need(size_t Count);
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

}  // namespace zefa
