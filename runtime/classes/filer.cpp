/*
 * Writes and reads tagged values over a stream the caller owns and must keep alive. A value goes
 * out as a type byte followed by its payload, and the readers take the type byte first to learn
 * how many bytes follow, raising EReadError when the type is not one they accept. The stream's
 * position is the only state, so values must be read in the order they were written, with list
 * begin and end calls paired around their contents.
 */
#include "runtime/classes/filer.h"

#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/text_utils.h"

namespace zefa {

namespace {

// n must not exceed 8, the size of the buffer; bytes of v above n are dropped.
void PutLE(TStream& s, uint64_t v, int n) {
  uint8_t b[8];
  for (int i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  s.WriteBuffer(b, n);
}

uint64_t GetLE(TStream& s, int n) {
  uint8_t b[8];
  s.ReadBuffer(b, n);
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint64_t{b[i]} << (8 * i);
  return v;
}

// Nested lists a reader follows while skipping.
constexpr int kMaxSkipDepth = 64;

}  // namespace

void TWriter::WriteValue(TValueType Value) {
  const uint8_t b = Value;
  stream_.WriteBuffer(&b, 1);
}

void TWriter::WriteString(const std::string& Value) {
  if (Value.size() <= 255) {
    WriteValue(vaString);
    PutLE(stream_, Value.size(), 1);
  } else {
    // One length byte counts to 255, so a 256-byte text is the first to take the four-byte length.
    // Both count bytes, not characters.
    WriteValue(vaLString);
    PutLE(stream_, Value.size(), 4);
  }
  stream_.WriteBuffer(Value.data(), static_cast<int64_t>(Value.size()));
}

void TWriter::WriteInteger(int32_t Value) {
  if (Value >= -128 && Value <= 127) {
    WriteValue(vaInt8);
    PutLE(stream_, static_cast<uint8_t>(Value), 1);
  } else if (Value >= -32768 && Value <= 32767) {
    WriteValue(vaInt16);
    PutLE(stream_, static_cast<uint16_t>(Value), 2);
  } else {
    WriteValue(vaInt32);
    PutLE(stream_, static_cast<uint32_t>(Value), 4);
  }
}

void TWriter::WriteFloat(double Value) {
  WriteValue(vaExtended);
  uint8_t b[kExtendedSize];
  DoubleToExtended(Value, b);
  stream_.WriteBuffer(b, kExtendedSize);
}

void TReader::InvalidValue() { throw EReadError("Invalid property value"); }

void TReader::CheckAvailable(int64_t Count) {
  // Comparing with the difference avoids adding Count to the position, which could overflow.
  if (Count < 0 || Count > stream_.Size() - stream_.Position()) throw EReadError("Stream read error");
}

TValueType TReader::ReadValue() { return static_cast<TValueType>(GetLE(stream_, 1)); }

TValueType TReader::NextValue() {
  const TValueType v = ReadValue();
  // Steps back over the type byte, so peeking needs a stream that can seek.
  stream_.Seek(-1, soCurrent);
  return v;
}

void TReader::ReadListBegin() {
  if (ReadValue() != vaList) InvalidValue();
}

void TReader::ReadListEnd() {
  if (ReadValue() != vaNull) InvalidValue();
}

std::string TReader::ReadString() {
  int64_t n;
  switch (ReadValue()) {
    case vaString: n = static_cast<int64_t>(GetLE(stream_, 1)); break;
    // A length with its top bit set turns negative here, and CheckAvailable refuses it before the
    // string is allocated.
    case vaLString: n = static_cast<int32_t>(GetLE(stream_, 4)); break;
    default: InvalidValue();
  }
  CheckAvailable(n);
  std::string s(static_cast<size_t>(n), '\0');
  stream_.ReadBuffer(s.data(), n);
  return TextFromFile(s);
}

int32_t TReader::ReadInteger() {
  switch (ReadValue()) {
    // GetLE does not extend the sign, so the narrow cast does: byte 0xFF reads as 255 and becomes
    // -1.
    case vaInt8: return static_cast<int8_t>(GetLE(stream_, 1));
    case vaInt16: return static_cast<int16_t>(GetLE(stream_, 2));
    case vaInt32: return static_cast<int32_t>(GetLE(stream_, 4));
    default: InvalidValue();
  }
}

bool TReader::ReadBoolean() {
  switch (ReadValue()) {
    case vaTrue: return true;
    case vaFalse: return false;
    default: InvalidValue();
  }
}

double TReader::ReadFloat() {
  if (ReadValue() != vaExtended) InvalidValue();
  uint8_t b[kExtendedSize];
  stream_.ReadBuffer(b, kExtendedSize);
  double v;
  // The ten bytes are already consumed when this raises.
  if (!ExtendedToDouble(b, v)) InvalidValue();
  return v;
}

void TReader::SkipValue() {
  // Iterative over the open lists, so that deep nesting cannot exhaust the stack.
  int depth = 0;
  // A continue goes on to the depth test, so the vaNull closing the outermost list ends the loop.
  // For vaList, vaInt8, vaNull the depth runs 1, 1, 0.
  do {
    const TValueType t = ReadValue();
    int64_t n = 0;
    switch (t) {
      case vaNull:
        // A vaNull outside a list is an end mark, not a value to skip.
        if (depth == 0) InvalidValue();
        --depth;
        continue;
      case vaList:
        if (++depth > kMaxSkipDepth) InvalidValue();
        continue;
      case vaInt8: n = 1; break;
      case vaInt16: n = 2; break;
      case vaInt32: case vaSingle: n = 4; break;
      case vaInt64: case vaCurrency: case vaDate: n = 8; break;
      case vaExtended: n = kExtendedSize; break;
      case vaFalse: case vaTrue: case vaNil: break;
      case vaString: case vaIdent: n = static_cast<int64_t>(GetLE(stream_, 1)); break;
      case vaLString: case vaBinary: case vaUTF8String: n = static_cast<int32_t>(GetLE(stream_, 4)); break;
      // The count is in two-byte units and is widened before doubling, so a large one cannot
      // overflow.
      case vaWString: n = 2 * static_cast<int64_t>(static_cast<int32_t>(GetLE(stream_, 4))); break;
      // vaSet and vaCollection also end here, as do bytes outside the enumeration.
      default: InvalidValue();
    }
    // Without this a negative length would seek backwards and could read the same bytes again
    // without end.
    CheckAvailable(n);
    stream_.Seek(n, soCurrent);
  } while (depth > 0);
}

}  // namespace zefa
