// The one decoder of snapshot files, shared by the player, the preview and
// the converter. It reads the header (letters Q, Y and Z and their version
// thresholds), walks the page links and yields a page's records one by one,
// typed and bounded: no count, offset, link, reference chain or float from
// the file is trusted.
//
// Guarantees on any input: every read stays inside the stream (a short file
// raises EReadError "Stream read error"), no allocation exceeds the stream's
// size, link walks and reference chains end (visited sets, hop limits), and
// every number handed out is finite and within +/-kMaxCoordinate. Strings
// that are not valid UTF-8 are taken as Windows-1252 (raw printer data is
// handed out as its bytes). The two format errors are EPrintwick with the
// texts of snapshot_format.h, untranslated: callers that show them
// translated catch and raise again.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/output/snapshot/snapshot_format.h"

namespace zefa {

class TStream;

struct TSnapshotHeader {
  uint8_t Code = 0;       // 'Q', 'Y' or 'Z'
  uint16_t Version = 0;   // 1101 for Q, 2009 for Y, the stored word for Z
  std::string Title;      // from version 2010
  uint16_t TotalPages = 0, FirstPage = 0, LastPage = 0;
  double PageWidth = 0, PageHeight = 0;  // inches
  double LeftWaste = 0, RightWaste = 0, TopWaste = 0, BottomWaste = 0;
  uint8_t Orientation = 0;
  bool HasPrinterSettings = false;  // bin, collate and duplex (version 2000 on)
  uint16_t Bin = 0;
  bool Collate = false;
  uint8_t Duplex = 0;
  uint16_t Copies = 0, PaperSize = 0, PaperWidth = 0, PaperLength = 0;
  std::string OutputFile;
  int64_t FirstPagePosition = 0;  // where the first page record begins
};

struct TSnapshotPage {
  int64_t Position = 0;  // of the page record's code byte
  int32_t PrevLink = 0, NextLink = 0;
  uint16_t PageNo = 0;
  bool HasSize = false;  // version 2000 on
  double Width = 0, Height = 0;  // inches
  int64_t RecordsPosition = 0;   // the first record after the fixed part
};

struct TSnapshotGraphic {
  uint8_t Kind = 0;  // 1 bitmap, 2 metafile, 3 icon, 4 another class (reference bit removed)
  bool Reference = false;
  int64_t CountPosition = 0;  // of the byte count the bytes came from
  std::vector<uint8_t> Bytes;  // the graphic's file image
};

// One record. Payload fields go to four lists in the order they stand in
// the file: floats to Numbers (a point is X then Y), colours, bytes, flags,
// words and int32 values to Integers, the string to Text, byte blocks
// (records 31 and 36) to Data. Special cases:
//   14, 15  Integers = {n}, Numbers = the n + 1 points
//   37      Text = name, Integers = {capacity, marker}, Value = the value
//           (references followed; empty when none can be had)
//   40, 43  Integers end with the pattern flag; Graphic when it is set
//   50      Integers = {colour, pitch, charset (1 before 2018), bold, italic,
//           underline, strike-out, rotation (0 before 2000)}, Numbers = {height}
//   54      Numbers = {height} or {height, sample width} (version 2000 on)
struct TSnapshotRecord {
  uint8_t Code = 0;
  int64_t Position = 0;  // of the code byte
  std::vector<double> Numbers;
  std::vector<int32_t> Integers;
  std::string Text;
  std::string Value;
  std::vector<uint8_t> Data;
  bool HasGraphic = false;
  TSnapshotGraphic Graphic;
  void Clear();
};

class TSnapshotReader {
 public:
  // Reads Stream (not owned) from position 0; its size is taken now.
  explicit TSnapshotReader(TStream& Stream);

  static constexpr double kMaxCoordinate = 1.0e6;
  // Value records a reference chain may visit; a longer chain, or one that
  // comes back to a record it passed, raises "Unexpected code found in report file.".
  static constexpr int kMaxValueHops = 16;

  const TSnapshotHeader& ReadHeader();
  const TSnapshotHeader& Header() const { return header_; }
  bool HeaderRead() const { return headerRead_; }
  uint16_t Version() const { return header_.Version; }

  // Reads the fixed part of the page record at Position (its code must be
  // 80) and makes it the current page; the reader then stands at its first record.
  const TSnapshotPage& ReadPageHeader(int64_t Position);
  const TSnapshotPage& Page() const { return page_; }
  bool HasPage() const { return hasPage_; }
  // Goes to page N along the links from the current page (the first page
  // when none was read). Beyond either end it lands on the last or the first
  // page; a cycle in the links ends the walk where it closes.
  const TSnapshotPage& GotoPage(uint16_t N);
  // Follows the current page's next link; false (staying put) at the last page.
  bool NextPage();
  // Every page along the next links from the first, each position once.
  std::vector<TSnapshotPage> PageIndex();
  // Walks the page records once; raises EPrintwick(kBrokenPages) unless the
  // header counts at least one page and they run 1 to the total, forward
  // through the file, each linked to its neighbours (kUnexpectedCode where
  // a link leads to no page record). Leaves the first page current. Every
  // reader of a file, printing, preview and conversion, refuses the same.
  void CheckPageChain();

  // The next record of the current page; false at its end (code 82). An
  // unknown code or a looping value reference raises "Unexpected code found
  // in report file.".
  bool ReadRecord(TSnapshotRecord& Record);

  int64_t Position() const { return pos_; }
  int64_t Size() const { return size_; }
  void Seek(int64_t Position);

 private:
  void Read(void* Buffer, int64_t Count);
  void ReadOn(uint8_t* Out, int64_t Count);
  void DropReadAhead();
  uint8_t ReadByte();
  uint16_t ReadWord();
  int32_t ReadInteger();
  double ReadFloat();
  void ReadRawStringInto(std::string& Out);
  void ReadStringInto(std::string& Out);
  std::string ReadString();
  void ReadBlock(std::vector<uint8_t>& Out);
  void ReadGraphic(TSnapshotGraphic& Graphic);
  std::string ResolveValue(int64_t Position);
  // One field of a payload (a letter of the layouts in snapshot_format.h).
  template <char Item>
  void ReadItem(TSnapshotRecord& R);
  // The payload of the record kind kRecords[Kind], field by field: each
  // layout is made into straight code when compiled, not read a letter at a
  // time for every record.
  template <size_t Kind>
  void ReadLayout(TSnapshotRecord& R);
  template <size_t Kind, size_t... At>
  void ReadFields(TSnapshotRecord& R, std::index_sequence<At...>);
  using TPayloadReader = void (TSnapshotReader::*)(TSnapshotRecord&);
  template <size_t... Kinds>
  static constexpr std::array<TPayloadReader, sizeof...(Kinds)> PayloadReaders(std::index_sequence<Kinds...>);
  template <size_t Count>
  void ReadFixed(uint8_t* Out);
  bool ValidPageLink(int32_t Link) const;

  TStream& stream_;
  int64_t size_ = 0;
  int64_t pos_ = 0;
  // Bytes read ahead from the stream: those from aheadPos_ on, aheadLen_ of
  // them; the stream stands at their end. A block as large as the window of
  // a snapshot spilled to a file: such a read goes from the file straight
  // into the block, not through the window. The window is made when first
  // read into, no larger than the snapshot, and not cleared first: only the
  // pages a read fills are ever touched.
  static constexpr int64_t kReadAhead = 256 * 1024;
  std::unique_ptr<uint8_t[]> ahead_;
  int64_t aheadPos_ = 0;
  int64_t aheadLen_ = 0;
  bool headerRead_ = false;
  TSnapshotHeader header_;
  bool hasPage_ = false;
  TSnapshotPage page_;
};

// Called inside a handler for an error met while reading a snapshot from the
// file FileName: a read past the end or an error of the decoder (a header or
// code it does not know, pages out of order) is raised again, of the same
// kind, naming the file as damaged or incomplete with the decoder's words
// after it. Any other error, a device's or a writer's, passes unchanged.
[[noreturn]] void RethrowNamingSnapshotFile(const std::string& FileName);

}  // namespace zefa
