// The class library's filers as far as objects' own property definitions
// need them: `TFiler` (what DefineProperties talks to), and the value writer
// and reader of the class library's binary form.
//
// Binary form of a value: one value-type byte, then its payload
//   vaNull 0 (ends a list), vaList 1 (values up to vaNull), vaInt8 2 (1 byte),
//   vaInt16 3 (2 bytes), vaInt32 4 (4 bytes), vaExtended 5 (80-bit float),
//   vaString 6 (1-byte length, bytes), vaFalse 8, vaTrue 9,
//   vaLString 12 (int32 length, bytes); every multi-byte number little-endian.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/classes/object.h"
#include "runtime/classes/streams.h"

namespace zefa {

class TReader;
class TWriter;

enum TValueType : uint8_t {
  vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6, vaIdent = 7,
  vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13, vaCollection = 14,
  vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19, vaUTF8String = 20
};

using TReaderProc = std::function<void(TReader& Reader)>;
using TWriterProc = std::function<void(TWriter& Writer)>;
using TStreamProc = std::function<void(TStream& Stream)>;

class TFiler : public TObject {
 public:
  // HasData: whether the writer stores the property at all.
  virtual void DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                              bool HasData) = 0;
  virtual void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData,
                                    const TStreamProc& WriteData, bool HasData) = 0;
};

class TWriter : public TObject {
 public:
  explicit TWriter(TStream& Stream) : stream_(Stream) {}
  void Write(const void* Buffer, int64_t Count) { stream_.WriteBuffer(Buffer, Count); }
  void WriteValue(TValueType Value);
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  // vaString up to 255 bytes, vaLString beyond.
  void WriteString(const std::string& Value);
  // The smallest of vaInt8, vaInt16, vaInt32 that holds the value.
  void WriteInteger(int32_t Value);
  void WriteBoolean(bool Value) { WriteValue(Value ? vaTrue : vaFalse); }
  void WriteFloat(double Value);

 private:
  TStream& stream_;
};

// Every read checks its length against what is left before it allocates;
// malformed data raises EReadError.
class TReader : public TObject {
 public:
  explicit TReader(TStream& Stream) : stream_(Stream) {}
  void Read(void* Buffer, int64_t Count) { stream_.ReadBuffer(Buffer, Count); }
  // Bytes left in the stream; raw reads check their counts against it.
  int64_t Remaining() { return stream_.Size() - stream_.Position(); }
  TValueType ReadValue();
  // The next value type without consuming it.
  TValueType NextValue();
  bool EndOfList() { return NextValue() == vaNull; }
  void ReadListBegin();
  void ReadListEnd();
  // vaString or vaLString; text that is not valid UTF-8 is taken as
  // Windows-1252.
  std::string ReadString();
  int32_t ReadInteger();
  bool ReadBoolean();
  // A non-finite or out-of-range extended raises EReadError.
  double ReadFloat();
  // Reads over one value of any type this reader knows.
  void SkipValue();

 private:
  [[noreturn]] static void InvalidValue();
  void CheckAvailable(int64_t Count);
  TStream& stream_;
};

}  // namespace zefa
