/*
 * Turns integers, strings and raw blocks into the bytes of a compiled module and back.
 * TModuleWriter appends to a growing vector, sending string lengths through EncodeIndex.
 * TModuleReader walks a fixed buffer and checks the bytes left before it takes any. The fields
 * carry no tags, so reads must follow the order of the writes.
 */
#include "script/module_io.h"

#include <cstring>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/translation.h"

namespace zefa {

int EncodeIndex(int64_t Value, uint8_t (&Out)[4]) {
  if (Value < 0 || Value > kMaxIndex) throw EWriteError(Format(Trans("Index value out of range (%d)"), {Value}));
  const auto v = static_cast<uint32_t>(Value);
  if (v < 0x80) {
    Out[0] = static_cast<uint8_t>(v);
    return 1;
  }
  // 300 is 0x12C, so it becomes 0x81 0x2C: the top bits 10 mark two bytes and the other 14 hold
  // the value.
  if (v < 0x4000) {
    Out[0] = static_cast<uint8_t>(0x80 | (v >> 8));
    Out[1] = static_cast<uint8_t>(v);
    return 2;
  }
  if (v < 0x200000) {
    Out[0] = static_cast<uint8_t>(0xC0 | (v >> 16));
    Out[1] = static_cast<uint8_t>(v >> 8);
    Out[2] = static_cast<uint8_t>(v);
    return 3;
  }
  Out[0] = static_cast<uint8_t>(0xE0 | (v >> 24));
  Out[1] = static_cast<uint8_t>(v >> 16);
  Out[2] = static_cast<uint8_t>(v >> 8);
  Out[3] = static_cast<uint8_t>(v);
  return 4;
}

bool DecodeIndex(const uint8_t* P, size_t Avail, uint32_t& Value, int& Length) {
  if (Avail < 1) return false;
  const uint8_t b0 = P[0];
  // The first byte alone fixes the length: 0x81 is below 0xC0, so two bytes are needed. Longer
  // forms than EncodeIndex writes are accepted too: 0x80 0x05 reads as 5.
  Length = b0 < 0x80 ? 1 : b0 < 0xC0 ? 2 : b0 < 0xE0 ? 3 : 4;
  if (Avail < static_cast<size_t>(Length)) return false;
  switch (Length) {
    case 1: Value = b0; break;
    case 2: Value = (uint32_t(b0 - 0x80) << 8) | P[1]; break;
    case 3: Value = (uint32_t(b0 - 0xC0) << 16) | (uint32_t(P[1]) << 8) | P[2]; break;
    default: Value = (uint32_t(b0 - 0xE0) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3]; break;
  }
  return true;
}

void TModuleWriter::Index(int64_t Value) {
  uint8_t b[4];
  const int n = EncodeIndex(Value, b);
  Bytes.insert(Bytes.end(), b, b + n);
}

void TModuleWriter::Str(const std::string& Value) {
  Index(static_cast<int64_t>(Value.size()));
  Raw(Value.data(), Value.size());
}

void TModuleWriter::Raw(const void* Data, size_t Count) {
  const auto* p = static_cast<const uint8_t*>(Data);
  Bytes.insert(Bytes.end(), p, p + Count);
}

void TModuleReader::Fail(const std::string& What) {
  throw EReadError(Format(Trans("Invalid compiled module: %s"), {What}));
}

void TModuleReader::Need(size_t Count) {
  // Comparing with what is left, rather than adding Count to pos_, keeps a huge Count from
  // wrapping round.
  if (Count > n_ - pos_) throw EReadError(Trans("Stream read error"));
}

uint8_t TModuleReader::Byte() {
  Need(1);
  return p_[pos_++];
}

uint8_t TModuleReader::PeekByte() {
  Need(1);
  return p_[pos_];
}

uint32_t TModuleReader::Index() {
  uint32_t v = 0;
  int len = 0;
  if (!DecodeIndex(p_ + pos_, n_ - pos_, v, len)) throw EReadError(Trans("Stream read error"));
  pos_ += static_cast<size_t>(len);
  return v;
}

uint32_t TModuleReader::Count() {
  const uint32_t v = Index();
  if (v > Remaining()) Fail(Trans("count beyond the end of the data"));
  return v;
}

std::string TModuleReader::Str() {
  const uint32_t len = Index();
  // A corrupt length is refused here, before the string allocates up to half a gigabyte for it.
  Need(len);
  std::string s(reinterpret_cast<const char*>(p_ + pos_), len);
  pos_ += len;
  return s;
}

void TModuleReader::Raw(void* Out, size_t Count) {
  Need(Count);
  // An empty read may come with a null Out, which memcpy must not be given.
  if (Count == 0) return;
  std::memcpy(Out, p_ + pos_, Count);
  pos_ += Count;
}

int16_t TModuleReader::Int16() {
  int16_t v;
  Raw(&v, 2);
  return v;
}

int32_t TModuleReader::Int32() {
  int32_t v;
  Raw(&v, 4);
  return v;
}

}  // namespace zefa
