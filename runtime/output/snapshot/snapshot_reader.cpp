#include "runtime/output/snapshot/snapshot_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "platform/ascii_text.h"
#include "platform/utf8.h"
#include "runtime/classes/damaged_file.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"

namespace zefa {

using namespace snapshot;

namespace {

[[noreturn]] void Unexpected(const char* text) { throw EPrintwick(text); }

}  // namespace

void TSnapshotRecord::Clear() {
  Code = 0;
  Position = 0;
  Numbers.clear();
  Integers.clear();
  Text.clear();
  Value.clear();
  Data.clear();
  // Also a graphic that a failed read left half filled.
  if (HasGraphic || Graphic.Kind != 0 || Graphic.Reference || Graphic.CountPosition != 0 || !Graphic.Bytes.empty())
    Graphic = TSnapshotGraphic{};
  HasGraphic = false;
}

TSnapshotReader::TSnapshotReader(TStream& Stream) : stream_(Stream) {
  size_ = std::max<int64_t>(stream_.Size(), 0);
  Seek(0);
}

// ---- Primitives -------------------------------------------------------------------------

void TSnapshotReader::Seek(int64_t Position) {
  if (Position < 0 || Position > size_) throw EReadError("Stream read error");
  pos_ = Position;
  // Within the block read ahead: served from it (a value reference and the
  // way back are usually near).
  if (aheadLen_ > 0 && Position >= aheadPos_ && Position <= aheadPos_ + aheadLen_) return;
  DropReadAhead();
  stream_.Seek(Position, soBeginning);
}

void TSnapshotReader::DropReadAhead() {
  aheadPos_ = pos_;
  aheadLen_ = 0;
}

void TSnapshotReader::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return;
  if (Count > size_ - pos_) throw EReadError("Stream read error");
  const int64_t at = pos_ - aheadPos_;
  if (Count <= aheadLen_ - at) {
    std::memcpy(Buffer, ahead_.get() + at, static_cast<size_t>(Count));
    pos_ += Count;
    return;
  }
  ReadOn(static_cast<uint8_t*>(Buffer), Count);
}

// Records are read a few bytes at a time: the stream is read in blocks,
// never past the size taken at the start.
void TSnapshotReader::ReadOn(uint8_t* Out, int64_t Count) {
  const int64_t have = aheadLen_ - (pos_ - aheadPos_);
  if (have > 0) {
    std::memcpy(Out, ahead_.get() + (pos_ - aheadPos_), static_cast<size_t>(have));
    Out += have;
    Count -= have;
    pos_ += have;
  }
  // The stream stands at the end of the block (or where the last seek put it).
  DropReadAhead();
  if (Count >= kReadAhead) {
    stream_.ReadBuffer(Out, Count);
    pos_ += Count;
    aheadPos_ = pos_;
    return;
  }
  if (!ahead_) ahead_.reset(new uint8_t[static_cast<size_t>(std::clamp<int64_t>(size_, 1, kReadAhead))]);
  const int64_t want = std::min<int64_t>(kReadAhead, size_ - pos_);
  const int64_t got = std::max<int64_t>(stream_.Read(ahead_.get(), want), 0);
  aheadLen_ = got;
  if (got < Count) throw EReadError("Stream read error");
  std::memcpy(Out, ahead_.get(), static_cast<size_t>(Count));
  pos_ += Count;
}

// The few bytes of a number straight from the read-ahead when they are all
// there (the usual case), else through Read. These readers are inlined into
// the payload readers: a call for every number of every record would cost
// more than the reading.
template <size_t Count>
[[gnu::always_inline]] inline void TSnapshotReader::ReadFixed(uint8_t* Out) {
  const int64_t at = pos_ - aheadPos_;
  if (static_cast<int64_t>(Count) <= size_ - pos_ && static_cast<int64_t>(Count) <= aheadLen_ - at) {
    std::memcpy(Out, ahead_.get() + at, Count);
    pos_ += static_cast<int64_t>(Count);
    return;
  }
  Read(Out, static_cast<int64_t>(Count));
}

[[gnu::always_inline]] inline uint8_t TSnapshotReader::ReadByte() {
  uint8_t b;
  ReadFixed<1>(&b);
  return b;
}

[[gnu::always_inline]] inline uint16_t TSnapshotReader::ReadWord() {
  uint8_t b[2];
  ReadFixed<2>(b);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

[[gnu::always_inline]] inline int32_t TSnapshotReader::ReadInteger() {
  uint8_t b[4];
  ReadFixed<4>(b);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

[[gnu::always_inline]] inline double TSnapshotReader::ReadFloat() {
  const uint32_t v = static_cast<uint32_t>(ReadInteger());
  float f;
  std::memcpy(&f, &v, 4);
  const double d = f;
  if (!std::isfinite(d)) return 0;
  return std::clamp(d, -kMaxCoordinate, kMaxCoordinate);
}

// Into Out, whose memory is used again: a record's text takes no
// allocation of its own once the record has held one as long. Inlined, like
// the numbers' readers, into the readers of the record kinds.
[[gnu::always_inline]] inline void TSnapshotReader::ReadRawStringInto(std::string& Out) {
  size_t n = ReadByte();
  if (n >= 0xC0 && header_.Version >= kVersionLongStrings) n = ((n << 8) | ReadByte()) - 0xC000;
  // Mostly the whole text is in the block read ahead: taken from there in
  // one step.
  const int64_t at = pos_ - aheadPos_;
  const auto count = static_cast<int64_t>(n);
  if (count <= size_ - pos_ && count <= aheadLen_ - at) {
    Out.clear();
    Out.append(reinterpret_cast<const char*>(ahead_.get() + at), n);
    pos_ += count;
    return;
  }
  Out.resize(n);
  Read(Out.data(), count);
}

[[gnu::always_inline]] inline void TSnapshotReader::ReadStringInto(std::string& Out) {
  // TextFromFile's rule, without copying the (usual) valid text once more.
  // Plain ASCII, most text, is valid as it stands.
  ReadRawStringInto(Out);
  if (!IsAsciiText(Out) && !IsValidUtf8Text(Out)) Out = Cp1252ToUtf8(Out);
}

std::string TSnapshotReader::ReadString() {
  std::string s;
  ReadStringInto(s);
  return s;
}

void TSnapshotReader::ReadBlock(std::vector<uint8_t>& Out) {
  const int32_t n = ReadInteger();
  // A negative or oversized count is damage, not a request to allocate.
  if (n < 0 || n > size_ - pos_) throw EReadError("Stream read error");
  Out.resize(static_cast<size_t>(n));
  Read(Out.data(), n);
}

void TSnapshotReader::ReadGraphic(TSnapshotGraphic& Graphic) {
  const int64_t at = pos_;
  const uint8_t head = ReadByte();
  Graphic.Kind = head & 0x7F;
  Graphic.Reference = (head & kGraphicReference) != 0;
  if (!Graphic.Reference) {
    Graphic.CountPosition = pos_;
    ReadBlock(Graphic.Bytes);
    return;
  }
  const int32_t ref = ReadInteger();
  const int64_t back = pos_;
  // A reference points back at the byte count of a graphic stored earlier.
  if (ref <= 0 || ref >= at) throw EReadError("Stream read error");
  Seek(ref);
  Graphic.CountPosition = ref;
  ReadBlock(Graphic.Bytes);
  Seek(back);
}

std::string TSnapshotReader::ResolveValue(int64_t Position) {
  std::set<int64_t> seen;
  for (int hop = 0; hop < kMaxValueHops; ++hop) {
    // Position 0 is a reservation never filled; anything outside the file
    // has no value either.
    if (Position <= 0 || Position + 2 > size_) return {};
    // A writer never stores a chain that comes back on itself: the file is damaged.
    if (!seen.insert(Position).second) Unexpected(kUnexpectedCode);
    Seek(Position);
    const uint8_t c = ReadByte();
    const uint8_t m = ReadByte();
    if (c > size_ - pos_) return {};
    std::string data(c, '\0');
    Read(data.data(), c);
    if (m < 254) return TextFromFile(data.substr(0, std::min<size_t>(m, c)));
    if (c < 4) return {};
    int32_t ref;
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<uint8_t>(data[static_cast<size_t>(i)]);
    ref = static_cast<int32_t>(u);
    if (ref == INT32_MIN) return {};
    Position = ref < 0 ? -static_cast<int64_t>(ref) : ref;
  }
  // A chain this long is no writer's either.
  Unexpected(kUnexpectedCode);
}

// ---- Header and pages -------------------------------------------------------------------------

const TSnapshotHeader& TSnapshotReader::ReadHeader() {
  headerRead_ = false;
  header_ = TSnapshotHeader{};
  hasPage_ = false;
  // The stream may have been written again since the last reading.
  DropReadAhead();
  Seek(0);
  const uint8_t code = ReadByte();
  header_.Code = code;
  if (code == kHeaderQ) header_.Version = 1101;
  else if (code == kHeaderY) header_.Version = 2009;
  else if (code == kHeaderZ) header_.Version = ReadWord();
  else Unexpected(kUnexpectedHeader);
  const uint16_t v = header_.Version;
  if (code == kHeaderZ && v >= kVersionTitle) header_.Title = ReadString();
  header_.TotalPages = ReadWord();
  header_.FirstPage = ReadWord();
  header_.LastPage = ReadWord();
  header_.PageWidth = ReadFloat();
  header_.PageHeight = ReadFloat();
  header_.LeftWaste = ReadFloat();
  header_.RightWaste = ReadFloat();
  header_.TopWaste = ReadFloat();
  header_.BottomWaste = ReadFloat();
  header_.Orientation = ReadByte();
  if (v >= kVersionPageSize) {
    header_.HasPrinterSettings = true;
    header_.Bin = ReadWord();
    header_.Collate = ReadByte() != 0;
    header_.Duplex = ReadByte();
  }
  header_.Copies = ReadWord();
  header_.PaperSize = ReadWord();
  header_.PaperWidth = ReadWord();
  header_.PaperLength = ReadWord();
  header_.OutputFile = ReadString();
  header_.FirstPagePosition = pos_;
  headerRead_ = true;
  return header_;
}

const TSnapshotPage& TSnapshotReader::ReadPageHeader(int64_t Position) {
  if (!headerRead_) ReadHeader();
  Seek(Position);
  if (ReadByte() != kPageRecord) Unexpected(kUnexpectedCode);
  TSnapshotPage p;
  p.Position = Position;
  p.PrevLink = ReadInteger();
  p.NextLink = ReadInteger();
  p.PageNo = ReadWord();
  if (header_.Version >= kVersionPageSize) {
    p.HasSize = true;
    p.Width = ReadFloat();
    p.Height = ReadFloat();
  } else {
    ReadByte();
  }
  p.RecordsPosition = pos_;
  page_ = p;
  hasPage_ = true;
  return page_;
}

bool TSnapshotReader::ValidPageLink(int32_t Link) const {
  return Link > 0 && Link >= header_.FirstPagePosition && Link < size_;
}

const TSnapshotPage& TSnapshotReader::GotoPage(uint16_t N) {
  if (!headerRead_) ReadHeader();
  if (!hasPage_) ReadPageHeader(header_.FirstPagePosition);
  std::set<int64_t> seen{page_.Position};
  TSnapshotPage current = page_;
  while (current.PageNo != N) {
    const bool forward = N > current.PageNo;
    const int32_t link = forward ? current.NextLink : current.PrevLink;
    if (!ValidPageLink(link) || !seen.insert(link).second) break;
    current = ReadPageHeader(link);
  }
  return ReadPageHeader(current.Position);
}

bool TSnapshotReader::NextPage() {
  if (!headerRead_) ReadHeader();
  if (!hasPage_) {
    ReadPageHeader(header_.FirstPagePosition);
    return true;
  }
  if (!ValidPageLink(page_.NextLink) || page_.NextLink == page_.Position) return false;
  ReadPageHeader(page_.NextLink);
  return true;
}

void TSnapshotReader::CheckPageChain() {
  if (!headerRead_) ReadHeader();
  if (header_.TotalPages == 0) Unexpected(kBrokenPages);
  int64_t at = header_.FirstPagePosition;
  int64_t prev = 0;
  for (int32_t k = 1; k <= header_.TotalPages; ++k) {
    const TSnapshotPage& p = ReadPageHeader(at);
    if (p.PageNo != k || p.PrevLink != prev) Unexpected(kBrokenPages);
    if (k == header_.TotalPages) {
      if (p.NextLink != 0) Unexpected(kBrokenPages);
      break;
    }
    if (p.NextLink <= at || p.NextLink >= size_) Unexpected(kBrokenPages);
    prev = at;
    at = p.NextLink;
  }
  ReadPageHeader(header_.FirstPagePosition);
}

std::vector<TSnapshotPage> TSnapshotReader::PageIndex() {
  if (!headerRead_) ReadHeader();
  std::vector<TSnapshotPage> pages;
  std::set<int64_t> seen;
  int64_t at = header_.FirstPagePosition;
  while (at < size_ && seen.insert(at).second) {
    pages.push_back(ReadPageHeader(at));
    if (!ValidPageLink(page_.NextLink)) break;
    at = page_.NextLink;
  }
  return pages;
}

// ---- Records ------------------------------------------------------------------------------------

// Inlined into the readers of the layouts: a call a field cost as much as
// the field.
template <char Item>
[[gnu::always_inline]] inline void TSnapshotReader::ReadItem(TSnapshotRecord& R) {
  if constexpr (Item == 'P') {
    R.Numbers.push_back(ReadFloat());
    R.Numbers.push_back(ReadFloat());
  } else if constexpr (Item == 'R') {
    for (int i = 0; i < 4; ++i) R.Numbers.push_back(ReadFloat());
  } else if constexpr (Item == 'F') {
    R.Numbers.push_back(ReadFloat());
  } else if constexpr (Item == 'C') {
    R.Integers.push_back(ReadInteger());
  } else if constexpr (Item == 'B') {
    R.Integers.push_back(ReadByte());
  } else if constexpr (Item == 'W') {
    R.Integers.push_back(ReadWord());
  } else if constexpr (Item == 'c') {
    R.Integers.push_back(header_.Version >= kVersionFontCharset ? ReadByte() : 1);
  } else if constexpr (Item == 'r') {
    R.Integers.push_back(header_.Version >= kVersionPageSize ? ReadWord() : 0);
  } else if constexpr (Item == 'S') {
    ReadStringInto(R.Text);
  } else if constexpr (Item == 'X') {
    ReadRawStringInto(R.Text);
  } else if constexpr (Item == 'G') {
    ReadGraphic(R.Graphic);
    R.HasGraphic = true;
  } else if constexpr (Item == 'N') {
    const uint16_t n = ReadWord();
    R.Integers.push_back(n);
    // Each point is 8 bytes: a count beyond the file is caught before allocating.
    if ((static_cast<int64_t>(n) + 1) * 8 > size_ - pos_) throw EReadError("Stream read error");
    R.Numbers.reserve((static_cast<size_t>(n) + 1) * 2);
    for (uint32_t i = 0; i <= n; ++i) {
      R.Numbers.push_back(ReadFloat());
      R.Numbers.push_back(ReadFloat());
    }
  } else if constexpr (Item == 'D') {
    ReadBlock(R.Data);
  } else if constexpr (Item == 'V') {
    const uint8_t c = ReadByte();
    const uint8_t m = ReadByte();
    R.Integers.push_back(c);
    R.Integers.push_back(m);
    std::string data(c, '\0');
    Read(data.data(), c);
    const int64_t back = pos_;
    if (m < 254) {
      R.Value = TextFromFile(data.substr(0, std::min<size_t>(m, c)));
    } else if (c >= 4) {
      uint32_t u = 0;
      for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<uint8_t>(data[static_cast<size_t>(i)]);
      const int32_t ref = static_cast<int32_t>(u);
      if (ref != INT32_MIN) R.Value = ResolveValue(ref < 0 ? -static_cast<int64_t>(ref) : ref);
      Seek(back);
    }
  } else if constexpr (Item == 'K') {
    const uint8_t flag = ReadByte();
    R.Integers.push_back(flag);
    if (flag) {
      ReadGraphic(R.Graphic);
      R.HasGraphic = true;
    }
  } else if constexpr (Item == 'H') {
    R.Numbers.push_back(ReadFloat());
    if (header_.Version >= kVersionPageSize) R.Numbers.push_back(ReadFloat());
  } else {
    static_assert(Item == '\0', "a layout letter without a reader");
  }
}

template <size_t Kind, size_t... At>
[[gnu::always_inline]] inline void TSnapshotReader::ReadFields(TSnapshotRecord& R, std::index_sequence<At...>) {
  (ReadItem<kRecords[Kind].Layout[At]>(R), ...);
}

// One function a kind, the fields in file order in its body.
template <size_t Kind>
void TSnapshotReader::ReadLayout(TSnapshotRecord& R) {
  ReadFields<Kind>(R, std::make_index_sequence<std::char_traits<char>::length(kRecords[Kind].Layout)>());
}

template <size_t... Kinds>
constexpr std::array<TSnapshotReader::TPayloadReader, sizeof...(Kinds)> TSnapshotReader::PayloadReaders(
    std::index_sequence<Kinds...>) {
  return {&TSnapshotReader::ReadLayout<Kinds>...};
}

bool TSnapshotReader::ReadRecord(TSnapshotRecord& Record) {
  // By row of kRecords.
  static constexpr auto kPayloadReaders = PayloadReaders(std::make_index_sequence<std::size(kRecords)>());
  Record.Clear();
  Record.Position = pos_;
  Record.Code = ReadByte();
  if (Record.Code == kPageEnd) return false;
  const int kind = RecordIndex(Record.Code);
  if (kind < 0) Unexpected(kUnexpectedCode);
  (this->*kPayloadReaders[static_cast<size_t>(kind)])(Record);
  return true;
}

void RethrowNamingSnapshotFile(const std::string& FileName) {
  try {
    throw;
  } catch (const EReadError& e) {
    throw EReadError(DamagedFileText(FileName, e.Message()));
  } catch (const EPrintwick& e) {
    // The player shows the decoder's words translated, the converter as they are.
    const std::string text = e.Message();
    for (const char* own : {snapshot::kUnexpectedHeader, snapshot::kUnexpectedCode, snapshot::kBrokenPages})
      if (text == own || text == Trans(own)) throw EPrintwick(DamagedFileText(FileName, text));
    throw;
  }
}

}  // namespace zefa
