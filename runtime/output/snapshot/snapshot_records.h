// How the snapshot writer lays out its records: the payload fields, each
// standing for a letter of the record table's layouts, the writing of a
// record checked against that table at compile time, and the writer's
// limits.
#pragma once
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/output/snapshot/snapshot_format.h"
#include "runtime/output/snapshot/snapshot_writer.h"

namespace zefa::snapshot {


constexpr size_t kBufferSize = 16384;
// Positions are stored as int32: the file must stay below 2 GiB.
constexpr int64_t kMaxFilePos = std::numeric_limits<int32_t>::max();
constexpr int32_t kMaxPages = 65535;
constexpr int32_t kMaxPolyPoints = 65536;  // the word holds the last index

// ---- Records as the record table lays them out -------------------------------------------

// The stored forms of the plain numbers, least significant byte first; a
// float field holds the value rounded to single precision.
inline void PackWord(uint16_t Value, uint8_t* Out) {
  Out[0] = static_cast<uint8_t>(Value);
  Out[1] = static_cast<uint8_t>(Value >> 8);
}
inline void PackInteger(int32_t Value, uint8_t* Out) {
  const uint32_t v = static_cast<uint32_t>(Value);
  for (int i = 0; i < 4; ++i) Out[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PackFloat(double Value, uint8_t* Out) {
  const float f = static_cast<float>(Value);
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PackInteger(static_cast<int32_t>(v), Out);
}

// Payload fields beyond the plain ones (double F, int32_t C, uint8_t B,
// uint16_t W, std::string S, TRect R, a graphic G, a list of TPoint N, both
// in device pixels), each standing for one letter of a layout.
struct XY {  // P, in user units
  double X, Y;
};
struct RawText {  // X
  const std::string& Text;
};
struct Bytes {  // D
  const uint8_t* Data;
  size_t Size;
};
struct StoredValue {  // V; Position, when given, gets where the capacity byte goes
  uint8_t Capacity, Length;
  const uint8_t* Data;
  size_t Size;
  int32_t* Position = nullptr;
};
struct Pattern {  // K; none writes a clear flag
  const TGraphic* Graphic;
};
struct Height {  // H
  double Height, SampleWidth;
};

template <class T>
constexpr char FieldLetter() {
  if constexpr (std::is_same_v<T, XY>) return 'P';
  else if constexpr (std::is_same_v<T, TRect>) return 'R';
  else if constexpr (std::is_same_v<T, double>) return 'F';
  else if constexpr (std::is_same_v<T, int32_t>) return 'C';
  else if constexpr (std::is_same_v<T, uint8_t>) return 'B';
  else if constexpr (std::is_same_v<T, uint16_t>) return 'W';
  else if constexpr (std::is_same_v<T, std::string>) return 'S';
  else if constexpr (std::is_same_v<T, RawText>) return 'X';
  else if constexpr (std::is_base_of_v<TGraphic, T>) return 'G';
  else if constexpr (std::is_same_v<T, std::vector<TPoint>>) return 'N';
  else if constexpr (std::is_same_v<T, Bytes>) return 'D';
  else if constexpr (std::is_same_v<T, StoredValue>) return 'V';
  else if constexpr (std::is_same_v<T, Pattern>) return 'K';
  else if constexpr (std::is_same_v<T, Height>) return 'H';
  else return '?';
}

template <class... F>
constexpr bool LaidOutAs(uint8_t Code) {
  const int row = RecordIndex(Code);
  constexpr char letters[] = {FieldLetter<F>()..., '\0'};
  return row >= 0 && std::string_view(kRecords[row].Layout) == std::string_view(letters, sizeof...(F));
}

inline void Put(TReportFiler& W, const XY& V) { W.WriteXY(V.X, V.Y); }
inline void Put(TReportFiler& W, const TRect& V) { W.WriteRect(V); }
inline void Put(TReportFiler& W, double V) { W.WriteFloat(V); }
inline void Put(TReportFiler& W, int32_t V) { W.WriteInteger(V); }
inline void Put(TReportFiler& W, uint8_t V) { W.WriteByte(V); }
inline void Put(TReportFiler& W, uint16_t V) { W.WriteWord(V); }
inline void Put(TReportFiler& W, const std::string& V) { W.WriteString(V); }
inline void Put(TReportFiler& W, const RawText& V) { W.WriteString(V.Text); }
inline void Put(TReportFiler& W, const TGraphic& V) { W.WriteGraphic(V); }
inline void Put(TReportFiler& W, const std::vector<TPoint>& V) {
  W.WriteWord(static_cast<uint16_t>(V.size() - 1));
  for (const TPoint& p : V) W.WritePoint(p);
}
inline void Put(TReportFiler& W, const Bytes& V) {
  W.WriteInteger(static_cast<int32_t>(V.Size));
  W.WriteBuffer(V.Data, static_cast<int64_t>(V.Size));
}
inline void Put(TReportFiler& W, const StoredValue& V) {
  if (V.Position) *V.Position = static_cast<int32_t>(W.WritePosition());
  W.WriteByte(V.Capacity);
  W.WriteByte(V.Length);
  W.WriteBuffer(V.Data, static_cast<int64_t>(V.Size));
}
inline void Put(TReportFiler& W, const Pattern& V) {
  W.WriteByte(V.Graphic ? 1 : 0);
  if (V.Graphic) W.WriteGraphic(*V.Graphic);
}
inline void Put(TReportFiler& W, const Height& V) {
  W.WriteFloat(V.Height);
  W.WriteFloat(V.SampleWidth);
}

// Bytes a field of fixed size takes (0: a field of no fixed size), and
// those bytes, as Put writes them.
template <class T>
constexpr size_t PackedSize() {
  if constexpr (std::is_same_v<T, XY>) return 8;
  else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, int32_t>) return 4;
  else if constexpr (std::is_same_v<T, uint16_t>) return 2;
  else if constexpr (std::is_same_v<T, uint8_t>) return 1;
  else return 0;
}
inline void Pack(const TReportFiler& W, const XY& V, uint8_t* Out) { W.PackXY(V.X, V.Y, Out); }
inline void Pack(const TReportFiler&, double V, uint8_t* Out) { PackFloat(V, Out); }
inline void Pack(const TReportFiler&, int32_t V, uint8_t* Out) { PackInteger(V, Out); }
inline void Pack(const TReportFiler&, uint16_t V, uint8_t* Out) { PackWord(V, Out); }
inline void Pack(const TReportFiler&, uint8_t V, uint8_t* Out) { *Out = V; }

// Writes a record whose code is one of Codes: the code, then the fields,
// which must be laid out as the table has it for every one of Codes. A
// record of fixed-size fields only (most) goes to the writer in one piece.
template <Code... Codes, class... F>
inline void RecordOf(TReportFiler& W, uint8_t Code, const F&... Fields) {
  static_assert((LaidOutAs<F...>(Codes) && ...), "the payload differs from the record table");
  if constexpr (((PackedSize<F>() > 0) && ...)) {
    uint8_t bytes[1 + (PackedSize<F>() + ... + 0)];
    bytes[0] = Code;
    size_t at = 1;
    ((Pack(W, Fields, bytes + at), at += PackedSize<F>()), ...);
    W.WriteFixed<sizeof bytes>(bytes);
  } else {
    W.WriteByte(Code);
    (Put(W, Fields), ...);
  }
}

template <Code C, class... F>
inline void Record(TReportFiler& W, const F&... Fields) {
  RecordOf<C>(W, C, Fields...);
}

inline void LittleEndian(int32_t Value, uint8_t* Out) { PackInteger(Value, Out); }

}  // namespace zefa::snapshot

namespace zefa {

inline bool TReportFiler::GoesStraightIn(size_t Count) const {
  return FSuppress == 0 && !FFull && FStream && FBufCount + Count <= snapshot::kBufferSize &&
         WritePosition() + static_cast<int64_t>(Count) <= snapshot::kMaxFilePos;
}

template <size_t Count>
inline void TReportFiler::WriteFixed(const uint8_t* Data) {
  if (GoesStraightIn(Count)) {
    std::memcpy(FBuffer.data() + FBufCount, Data, Count);
    FBufCount += Count;
    return;
  }
  WriteBuffer(Data, static_cast<int64_t>(Count));
}

}  // namespace zefa
