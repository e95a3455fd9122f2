// The snapshot decoder on hand-made files: the older header letters and
// version thresholds, the two format errors, and damage it must survive
// (truncation, cyclic links, reference chains, oversized counts, odd bytes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/output/snapshot/snapshot_reader.h"
#include "runtime/output/snapshot/snapshot_state.h"

namespace zefa {
namespace {

// Builds a test file byte by byte. Each append method returns the builder, so a chain of calls
// reads in file order, and multi-byte numbers go low byte first. pos() is the offset the next byte
// will get, which is how the tests note places to patch or refer to later.
struct Bytes {
  std::vector<uint8_t> b;
  size_t pos() const { return b.size(); }
  Bytes& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  // Shifts an unsigned copy so that the bits of a negative number go out unchanged: -8 becomes F8
  // FF FF FF.
  Bytes& i32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    return u8(u & 0xFF).u8((u >> 8) & 0xFF).u8((u >> 16) & 0xFF).u8(u >> 24);
  }
  // Copies the bit pattern instead of converting the value, so NaN and infinity also reach the
  // file as such.
  Bytes& f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return i32(static_cast<int32_t>(u));
  }
  // Writes the length as a single byte. That holds up to 255 bytes before version 2016, but only
  // up to 191 from then on, where a first byte of 192 or more opens a two-byte length.
  Bytes& str(const std::string& s) {
    u8(static_cast<uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // Overwrites four bytes that must already have been appended; the vector does not grow. Links to
  // later records are filled in this way, because the target's position is not known when the
  // field is written.
  void patch32(size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  }
};

// A header of the given letter and version (the Z layout by its thresholds).
Bytes Header(uint8_t letter, uint16_t version, uint16_t total) {
  Bytes h;
  h.u8(letter);
  // Only a Z file stores its version. The version argument still decides the later fields of Q and
  // Y headers, so callers pass the version that the letter stands for. A Z header of 2017 takes 56
  // bytes, which puts the first page record at offset 56.
  if (letter == 'Z') h.u16(version);
  if (letter == 'Z' && version >= 2010) h.str("T");
  h.u16(total).u16(1).u16(9999);
  for (int i = 0; i < 6; ++i) h.f32(i == 0 ? 8.5f : (i == 1 ? 11.f : 0.f));
  h.u8(1);
  if (version >= 2000) h.u16(7).u8(1).u8(2);
  h.u16(3).u16(9).u16(0).u16(0).str("out.prn");
  return h;
}

// Appends a page record; returns its position.
size_t Page(Bytes& b, int32_t prev, int32_t next, uint16_t number, uint16_t version) {
  const size_t at = b.pos();
  // The previous link lies at +1, the next link at +5 and the number at +9, the offsets the tests
  // patch. The record takes 19 bytes with the two size floats and 12 with the single byte used
  // before 2000. No page end is added: the caller appends the page's records and then code 82.
  b.u8(80).i32(prev).i32(next).u16(number);
  if (version >= 2000) b.f32(8.5f).f32(11.f);
  else b.u8(0);
  return at;
}

// Owns the stream and frees it at the end of the scope. It has to be declared before the reader
// that refers to its stream, so that the stream outlives the reader, and it must not be copied.
struct Decoded {
  TMemoryStream* m = Create<TMemoryStream>();
  explicit Decoded(const Bytes& b) { m->Write(b.b.data(), static_cast<int64_t>(b.b.size())); }
  ~Decoded() { m->free(); }
};

// Collects records from the current position up to the page end, code 82, at which ReadRecord
// returns false; the page end itself is not in the result. The caller goes to a page first. An
// error in a record passes through, and the records read so far are lost.
std::vector<TSnapshotRecord> All(TSnapshotReader& r) {
  std::vector<TSnapshotRecord> out;
  TSnapshotRecord rec;
  while (r.ReadRecord(rec)) out.push_back(rec);
  return out;
}

// Q and Y files carry no version and are read as 1101 and 2009. The Z cases sit on either side of
// the thresholds at 2000, 2010, 2016 and 2018, so each optional field is met both present and
// absent.
TEST(SnapshotReader, OlderVersionsAndThresholds) {
  struct Case {
    uint8_t letter;
    uint16_t version, expected;
  } cases[] = {{'Q', 0, 1101}, {'Y', 0, 2009}, {'Z', 1999, 1999}, {'Z', 2010, 2010}, {'Z', 2018, 2018}};
  for (const Case& c : cases) {
    const uint16_t v = c.expected;
    Bytes b = Header(c.letter, v, 1);
    Page(b, 0, 0, 1, v);
    // 54: height [+ sample]; 50: name, colour, pitch, [charset], height, 4 flags, [rotation].
    b.u8(54).f32(0.25f);
    if (v >= 2000) b.f32(3.5f);
    b.u8(50).str("Courier").i32(0xFF).u8(2);
    // Without this byte the decoder supplies 1 as the character set, so the third integer expected
    // below is 0 from 2018 on and 1 before.
    if (v >= 2018) b.u8(0);
    b.f32(0.5f).u8(1).u8(0).u8(1).u8(0);
    if (v >= 2000) b.u16(90);
    // A 200-byte string: one length byte before 2016.
    if (v < 2016) b.u8(24).f32(1).str(std::string(200, 'x')).f32(2);
    b.u8(82);
    Decoded d(b);
    TSnapshotReader r(*d.m);
    const TSnapshotHeader& h = r.ReadHeader();
    EXPECT_EQ(h.Version, c.expected);
    EXPECT_EQ(h.Title, v >= 2010 && c.letter == 'Z' ? "T" : "");
    EXPECT_EQ(h.HasPrinterSettings, v >= 2000);
    EXPECT_EQ(h.Copies, 3);
    EXPECT_EQ(h.PaperSize, 9);
    EXPECT_EQ(h.OutputFile, "out.prn");
    EXPECT_EQ(r.GotoPage(1).HasSize, v >= 2000);
    const auto recs = All(r);
    // At least two, not exactly: the third record, with the long string, exists only before 2016.
    // The assertion stops the test before the indexing below could run past the end.
    ASSERT_GE(recs.size(), 2u) << v;
    EXPECT_EQ(recs[0].Numbers.size(), v >= 2000 ? 2u : 1u);
    EXPECT_EQ(recs[1].Text, "Courier");
    EXPECT_EQ(recs[1].Integers,
              (std::vector<int32_t>{0xFF, 2, v >= 2018 ? 0 : 1, 1, 0, 1, 0, v >= 2000 ? 90 : 0}));
    if (v < 2016) {
      EXPECT_EQ(recs[2].Text.size(), 200u);
    }
  }
}

// Every row of the record table, its payload made from its layout: the
// record reads whole (the next one follows at once) with each field where
// the layout puts it; every code without a row is a format error.
TEST(SnapshotReader, EveryRecordOfTheTableReadsByItsLayout) {
  using snapshot::kRecords;
  for (size_t i = 0; i < std::size(kRecords); ++i) {
    const snapshot::TRecordKind& kind = kRecords[i];
    EXPECT_FALSE(std::string(kind.Name).empty());
    // Codes must rise strictly from row to row, which also rules out a code that appears twice.
    if (i > 0) {
      EXPECT_LT(kRecords[i - 1].Code, kind.Code) << kind.Name;
    }
    // A page end makes ReadRecord return false, so it would never show up as a record in the list
    // checked below.
    if (kind.Code == snapshot::kPageEnd) continue;
    Bytes b = Header('Z', 2018, 1);
    Page(b, 0, 0, 1, 2018);
    b.u8(kind.Code);
    size_t numbers = 0, integers = 0;
    // Each layout letter appends a payload and adds what the decoder should report for it to the
    // two counts. A letter unknown to the switch fails the test, so a new one in the table needs a
    // case here.
    for (const char* l = kind.Layout; *l; ++l) {
      switch (*l) {
        case 'P': b.f32(1).f32(2), numbers += 2; break;
        case 'R': b.f32(1).f32(2).f32(3).f32(4), numbers += 4; break;
        case 'F': b.f32(5), numbers += 1; break;
        case 'H': b.f32(6).f32(7), numbers += 2; break;
        case 'C': b.i32(-8), integers += 1; break;
        case 'B': case 'c': b.u8(9), integers += 1; break;
        case 'W': case 'r': b.u16(10), integers += 1; break;
        case 'S': case 'X': b.str("text"); break;
        case 'G': b.u8(1).i32(2).u8(0).u8(0); break;
        // The leading 1 says that a graphic follows and is itself reported as an integer; kind,
        // byte count and two bytes come after it as for G.
        case 'K': b.u8(1).u8(1).i32(2).u8(0).u8(0), integers += 1; break;
        // The stored count is the number of points less one, so 1 stands for two points and four
        // floats.
        case 'N': b.u16(1).f32(1).f32(2).f32(3).f32(4), numbers += 4, integers += 1; break;
        case 'D': b.i32(3).u8(1).u8(2).u8(3); break;
        // Capacity 4 and length 3, then four payload bytes: str adds its own length byte to the
        // three letters, which just fills the capacity.
        case 'V': b.u8(4).u8(3).str("abc"), integers += 2; break;
        default: ADD_FAILURE() << kind.Name << ": letter " << *l;
      }
    }
    b.u8(82);
    Decoded d(b);
    TSnapshotReader r(*d.m);
    r.GotoPage(1);
    const auto recs = All(r);
    // The page end follows the payload directly. A layout that took a byte too many or too few
    // would miss code 82 and give an error or another number of records.
    ASSERT_EQ(recs.size(), 1u) << kind.Name;
    EXPECT_EQ(recs[0].Code, kind.Code);
    EXPECT_EQ(recs[0].Numbers.size(), numbers) << kind.Name;
    EXPECT_EQ(recs[0].Integers.size(), integers) << kind.Name;
    const std::string layout = kind.Layout;
    EXPECT_EQ(recs[0].Text, layout.find_first_of("SX") != std::string::npos ? "text" : "") << kind.Name;
    EXPECT_EQ(recs[0].Graphic.Bytes.size(), layout.find_first_of("GK") != std::string::npos ? 2u : 0u) << kind.Name;
    EXPECT_EQ(recs[0].Data.size(), layout.find('D') != std::string::npos ? 3u : 0u) << kind.Name;
  }
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
  for (int code = 0; code < 256; ++code) {
    if (snapshot::RecordIndex(static_cast<uint8_t>(code)) >= 0) continue;
    Bytes b = Header('Z', 2017, 1);
    Page(b, 0, 0, 1, 2017);
    b.u8(static_cast<uint8_t>(code)).u8(82);
    Decoded d(b);
    TSnapshotReader r(*d.m);
    r.GotoPage(1);
    TSnapshotRecord rec;
    EXPECT_THROW(r.ReadRecord(rec), EPrintwick) << code;
  }
}

TEST(SnapshotReader, FormatErrors) {
  {
    Bytes b;
    b.u8('A');
    Decoded d(b);
    TSnapshotReader r(*d.m);
    // Caught by hand because the message text is compared, not just the type of the exception.
    try {
      r.ReadHeader();
      ADD_FAILURE();
    } catch (const EPrintwick& e) {
      EXPECT_STREQ(e.what(), "Unexpected header code found in report file.");
    }
  }
  for (uint8_t bad : {0, 38, 64, 80, 81, 90, 255}) {
    Bytes b = Header('Z', 2017, 1);
    Page(b, 0, 0, 1, 2017);
    b.u8(bad).u8(82);
    Decoded d(b);
    TSnapshotReader r(*d.m);
    r.GotoPage(1);
    TSnapshotRecord rec;
    try {
      r.ReadRecord(rec);
      ADD_FAILURE() << int(bad);
    } catch (const EPrintwick& e) {
      EXPECT_STREQ(e.what(), "Unexpected code found in report file.");
    }
  }
  {
    // A page link that does not lead to a page record.
    Bytes b = Header('Z', 2017, 2);
    const size_t p1 = Page(b, 0, 0, 1, 2017);
    b.u8(82);
    // The link leads one byte into the first page record, to the low byte of its previous link.
    // That byte is 0 and not the page code 80.
    b.patch32(p1 + 5, static_cast<int32_t>(p1 + 1));
    Decoded d(b);
    TSnapshotReader r(*d.m);
    EXPECT_THROW(r.GotoPage(2), EPrintwick);
  }
}

TEST(SnapshotReader, TruncationAtEveryByteEndsInAReadError) {
  Bytes b = Header('Z', 2017, 1);
  Page(b, 0, 0, 1, 2017);
  b.u8(24).f32(1).str("text").f32(2).u8(14).u16(1).f32(1).f32(1).f32(2).f32(2).u8(31).i32(3).u8(1).u8(2).u8(3);
  b.u8(82);
  // Stops one short of the full length. Even the longest cut lacks the closing 82, so the reader
  // still has to run out of bytes. The shortest is an empty file, which fails in GotoPage because
  // that reads the header first when nobody has.
  for (size_t n = 0; n < b.b.size(); ++n) {
    Bytes cut;
    cut.b.assign(b.b.begin(), b.b.begin() + static_cast<long>(n));
    Decoded d(cut);
    TSnapshotReader r(*d.m);
    EXPECT_THROW(
        {
          r.GotoPage(1);
          All(r);
        },
        EReadError)
        << n;
  }
}

// The next links run p1, p2, p3 and back to p1, while p2 and p3 both claim number 2. No page is
// numbered 9, so the search forward ends at p3, the last page not yet visited. The search for 0
// then starts from p3 and cannot leave it.
TEST(SnapshotReader, LinksWalkWithoutLooping) {
  // Three pages whose links form a cycle and whose numbers lie.
  Bytes b = Header('Z', 2017, 3);
  const size_t p1 = Page(b, 0, 0, 1, 2017);
  b.u8(82);
  const size_t p2 = Page(b, 0, 0, 2, 2017);
  b.u8(82);
  const size_t p3 = Page(b, 0, 0, 2, 2017);
  b.u8(82);
  b.patch32(p1 + 5, static_cast<int32_t>(p2));
  b.patch32(p2 + 5, static_cast<int32_t>(p3));
  b.patch32(p3 + 5, static_cast<int32_t>(p1));
  b.patch32(p2 + 1, static_cast<int32_t>(p1));
  b.patch32(p3 + 1, static_cast<int32_t>(p3));
  Decoded d(b);
  TSnapshotReader r(*d.m);
  EXPECT_EQ(r.GotoPage(9).Position, static_cast<int64_t>(p3));
  EXPECT_EQ(r.GotoPage(0).Position, static_cast<int64_t>(p3)) << "its previous link is itself";
  EXPECT_EQ(r.PageIndex().size(), 3u);
}

TEST(SnapshotReader, BeyondEitherEndLandsOnTheLastOrFirst) {
  Bytes b = Header('Z', 2017, 3);
  const size_t p1 = Page(b, 0, 0, 1, 2017);
  b.u8(82);
  const size_t p2 = Page(b, static_cast<int32_t>(p1), 0, 2, 2017);
  b.u8(82);
  const size_t p3 = Page(b, static_cast<int32_t>(p2), 0, 3, 2017);
  b.u8(82);
  b.patch32(p1 + 5, static_cast<int32_t>(p2));
  b.patch32(p2 + 5, static_cast<int32_t>(p3));
  Decoded d(b);
  TSnapshotReader r(*d.m);
  EXPECT_EQ(r.GotoPage(0).PageNo, 1);
  EXPECT_EQ(r.GotoPage(7).PageNo, 3);
  EXPECT_EQ(r.GotoPage(2).PageNo, 2);
  // After GotoPage the reader stands behind the 19-byte page record, at the page's first record.
  EXPECT_EQ(r.Position(), static_cast<int64_t>(p2 + 19));
  EXPECT_TRUE(r.NextPage());
  EXPECT_FALSE(r.NextPage());
}

TEST(SnapshotReader, ValueRecordsAndGraphicReferencesAreBounded) {
  Bytes b = Header('Z', 2017, 1);
  Page(b, 0, 0, 1, 2017);
  // A value, a reference to it, a reservation never filled, a marker beyond
  // the capacity, INT32_MIN and a reference beyond the file.
  b.u8(37).str("A");
  // A reference points here, at the capacity byte behind the name, and not at the start of the
  // record.
  const size_t valueAt = b.pos();
  b.u8(3).u8(3).u8('a').u8('b').u8('c');
  // Marker 254 says that the four bytes of capacity hold a reference. It is stored negated here;
  // the chain test stores positive ones, and both resolve.
  b.u8(37).str("B").u8(4).u8(254).i32(-static_cast<int32_t>(valueAt));
  b.u8(37).str("C").u8(128).u8(255);
  for (int i = 0; i < 128; ++i) b.u8(0);
  b.u8(37).str("E").u8(2).u8(200).u8('x').u8('y');
  b.u8(37).str("F").u8(4).u8(254).i32(std::numeric_limits<int32_t>::min());
  b.u8(37).str("G").u8(4).u8(254).i32(1 << 30);
  // A picture and a reference to it; a reference pointing forward.
  b.u8(5).u8(1);
  // Picture references point at the byte count, behind the kind. Kind 129 below is kind 1 with 128
  // added to mark the reference.
  const size_t countAt = b.pos();
  b.i32(3).u8('B').u8('M').u8('!').f32(1).f32(1);
  b.u8(5).u8(129).i32(static_cast<int32_t>(countAt)).f32(2).f32(2);
  b.u8(82);
  Decoded d(b);
  TSnapshotReader r(*d.m);
  r.GotoPage(1);
  const auto recs = All(r);
  ASSERT_EQ(recs.size(), 8u);
  const char* values[] = {"abc", "abc", "", "xy", "", ""};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(recs[static_cast<size_t>(i)].Value, values[i]) << i;
  EXPECT_EQ(recs[7].Graphic.Bytes, (std::vector<uint8_t>{'B', 'M', '!'}));
  EXPECT_TRUE(recs[7].Graphic.Reference);
  // A reference takes only the bytes from the earlier picture. The coordinates are its own, 2 and
  // 2, not the 1 and 1 of the original.
  EXPECT_EQ(recs[7].Numbers, (std::vector<double>{2, 2}));

  Bytes fwd = Header('Z', 2017, 1);
  Page(fwd, 0, 0, 1, 2017);
  // The target lies past the end of the file. Unlike a value reference, which then comes back
  // empty, a picture reference is a read error.
  fwd.u8(5).u8(129).i32(static_cast<int32_t>(fwd.pos() + 20)).f32(1).f32(1).u8(82);
  Decoded d2(fwd);
  TSnapshotReader r2(*d2.m);
  r2.GotoPage(1);
  EXPECT_THROW(All(r2), EReadError);
}

// The stream is read in blocks: records and references far apart (across
// many blocks, back and forth) read as they stand, and a stream written again
// reads anew from its header.
TEST(SnapshotReader, LongSnapshotsReadWholeAcrossBlocks) {
  const auto make = [](char tag) {
    Bytes b = Header('Z', 2017, 1);
    Page(b, 0, 0, 1, 2017);
    b.u8(37).str("V");
    const size_t valueAt = b.pos();
    b.u8(3).u8(3).u8(static_cast<uint8_t>(tag)).u8('b').u8('c');
    for (int i = 0; i < 3000; ++i) {
      // The longest text has 149 letters and four digits, 153 bytes, which stays below the 192 at
      // which str's single length byte would be misread.
      b.u8(24).f32(1).str(std::string(static_cast<size_t>(i % 150), tag) + std::to_string(i)).f32(2);
      // Now and then a value that refers back to the first one.
      if (i % 500 == 499) b.u8(37).str("R").u8(4).u8(254).i32(-static_cast<int32_t>(valueAt));
    }
    b.u8(82);
    return b;
  };
  const Bytes first = make('x'), second = make('y');
  ASSERT_EQ(first.b.size(), second.b.size());
  ASSERT_GT(first.b.size(), 150000u);
  Decoded d(first);
  TSnapshotReader r(*d.m);
  for (const char tag : {'x', 'y'}) {
    if (tag == 'y') {
      // Writes over the stream that the reader already holds. The sizes are equal, so nothing of
      // the first file remains, and blocks kept from the first pass would show up as x where y is
      // expected.
      d.m->SetPosition(0);
      d.m->Write(second.b.data(), static_cast<int64_t>(second.b.size()));
    }
    r.ReadHeader();
    r.GotoPage(1);
    const auto recs = All(r);
    // 3000 texts, the first value and six references to it, after texts 499, 999 and so on to
    // 2999.
    ASSERT_EQ(recs.size(), 3007u) << tag;
    const std::string value = std::string(1, tag) + "bc";
    EXPECT_EQ(recs[0].Value, value);
    size_t text = 0;
    for (size_t i = 1; i < recs.size(); ++i) {
      if (recs[i].Code == 37) {
        EXPECT_EQ(recs[i].Value, value) << i;
        continue;
      }
      EXPECT_EQ(recs[i].Text, std::string(text % 150, tag) + std::to_string(text)) << i;
      ++text;
    }
    EXPECT_EQ(text, 3000u);
  }
}

// A chain of references ends at a value within kMaxValueHops records; one
// that comes back on itself or runs longer is damage.
TEST(SnapshotReader, LoopingOrOverlongValueChainsAreFormatErrors) {
  struct Case {
    const char* what;
    int records;     // value records in the chain, each referring to the next
    int loopTo;      // the last one refers back to this one (-1: ends in a value)
    bool resolves;
  };
  const int limit = TSnapshotReader::kMaxValueHops;
  for (const Case& c : std::vector<Case>{{"itself", 1, 0, false},
                                         {"two in a circle", 2, 0, false},
                                         {"back to the middle", 5, 2, false},
                                         {"longest chain", limit, -1, true},
                                         {"one record too many", limit + 1, -1, false}}) {
    Bytes b = Header('Z', 2017, 1);
    Page(b, 0, 0, 1, 2017);
    std::vector<size_t> at;
    // The references are written as 0 and patched once the positions are known. The reference lies
    // two bytes behind the noted position, after capacity and marker.
    for (int i = 0; i < c.records; ++i) {
      b.u8(37).str("V");
      at.push_back(b.pos());
      b.u8(4).u8(254).i32(0);
    }
    b.u8(37).str("W");
    const size_t valueAt = b.pos();
    b.u8(2).u8(2).u8('o').u8('k');
    for (size_t i = 0; i + 1 < at.size(); ++i) b.patch32(at[i] + 2, static_cast<int32_t>(at[i + 1]));
    // With limit records the last reference reaches "ok" after exactly kMaxValueHops hops. One
    // more record needs one hop more, and reading the first record already fails.
    b.patch32(at.back() + 2, static_cast<int32_t>(c.loopTo < 0 ? valueAt : at[static_cast<size_t>(c.loopTo)]));
    b.u8(82);
    Decoded d(b);
    TSnapshotReader r(*d.m);
    r.GotoPage(1);
    TSnapshotRecord rec;
    if (c.resolves) {
      ASSERT_TRUE(r.ReadRecord(rec)) << c.what;
      EXPECT_EQ(rec.Value, "ok") << c.what;
      continue;
    }
    try {
      r.ReadRecord(rec);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const EPrintwick& e) {
      EXPECT_STREQ(e.what(), "Unexpected code found in report file.") << c.what;
    }
  }
}

TEST(SnapshotReader, HugeCountsFailBeforeAllocating) {
  for (const auto& [code, count] : std::vector<std::pair<uint8_t, int32_t>>{
           {31, std::numeric_limits<int32_t>::max()}, {31, -5}, {36, 1 << 30}, {5, 0x7FFFFFF0}}) {
    Bytes b = Header('Z', 2017, 1);
    Page(b, 0, 0, 1, 2017);
    b.u8(code);
    if (code == 5) b.u8(1);
    b.i32(count).u8(82);
    Decoded d(b);
    TSnapshotReader r(*d.m);
    r.GotoPage(1);
    EXPECT_THROW(All(r), EReadError) << int(code) << " " << count;
  }
  Bytes b = Header('Z', 2017, 1);
  Page(b, 0, 0, 1, 2017);
  // A count of 65535 announces 65536 points of eight bytes each, 524288 bytes, while a single byte
  // is left.
  b.u8(14).u16(65535).u8(82);
  Decoded d(b);
  TSnapshotReader r(*d.m);
  r.GotoPage(1);
  EXPECT_THROW(All(r), EReadError);
}

TEST(SnapshotReader, FloatsAndStringsAreSanitised) {
  Bytes b = Header('Z', 2017, 1);
  Page(b, 0, 0, 1, 2017);
  b.u8(12).f32(std::nanf("")).f32(std::numeric_limits<float>::infinity());
  b.u8(11).f32(3e38f).f32(-3e38f);
  b.u8(51).str("Caf\xE9");        // Windows-1252
  b.u8(51).str("Caf\xC3\xA9");    // UTF-8
  b.u8(30).str("\xE9\x01\xFF");   // raw printer bytes stay bytes
  b.u8(82);
  Decoded d(b);
  TSnapshotReader r(*d.m);
  r.GotoPage(1);
  const auto recs = All(r);
  ASSERT_EQ(recs.size(), 5u);
  // NaN and infinity become 0, whereas finite numbers that are too large are held at the limit
  // with their sign kept.
  EXPECT_EQ(recs[0].Numbers, (std::vector<double>{0, 0}));
  EXPECT_EQ(recs[1].Numbers, (std::vector<double>{TSnapshotReader::kMaxCoordinate, -TSnapshotReader::kMaxCoordinate}));
  EXPECT_EQ(recs[2].Text, "Caf\xC3\xA9");
  EXPECT_EQ(recs[3].Text, "Caf\xC3\xA9");
  EXPECT_EQ(recs[4].Text, "\xE9\x01\xFF");
}

// Plain ASCII is taken as it stands and anything else is judged as UTF-8 or
// taken as Windows-1252, whatever the text's length and wherever its one
// byte above 127 stands (texts are looked at a word at a time).
TEST(SnapshotReader, OneByteAbove127IsFoundAnywhereInAText) {
  std::vector<std::string> stored, expected;
  // Lengths 0 to 17 cover the empty text, texts shorter than a word, two full eight-byte words and
  // one byte beyond them.
  for (size_t length = 0; length <= 17; ++length) {
    const std::string plain(length, 'a');
    stored.push_back(plain);
    expected.push_back(plain);
    for (size_t at = 0; at < length; ++at) {
      std::string cp1252 = plain, utf8 = plain;
      // A lone E9 would open a three-byte character in UTF-8, but an a or the end of the text
      // follows, so the text cannot be UTF-8 and is taken as Windows-1252.
      cp1252[at] = '\xE9';
      utf8.replace(at, 1, "\xC3\xA9");
      stored.push_back(cp1252);
      expected.push_back(utf8);
      stored.push_back(utf8);
      expected.push_back(utf8);
    }
  }
  Bytes b = Header('Z', 2017, 1);
  Page(b, 0, 0, 1, 2017);
  for (const std::string& text : stored) b.u8(51).str(text);
  b.u8(82);
  Decoded d(b);
  TSnapshotReader r(*d.m);
  r.GotoPage(1);
  const auto recs = All(r);
  ASSERT_EQ(recs.size(), stored.size());
  for (size_t i = 0; i < recs.size(); ++i) EXPECT_EQ(recs[i].Text, expected[i]) << i;
}

// Every reader of a file (printing, preview, conversion) takes a font's
// rotation within one turn, whatever angle the file holds.
TEST(SnapshotState, FontRotationIsTakenWithinOneTurn) {
  // The remainder of a negative angle is lifted by one turn: INT32_MIN leaves -128, and 360 more
  // makes 232.
  const int32_t cases[][2] = {{0, 0}, {359, 359}, {360, 0}, {450, 90}, {-90, 270}, {-720, 0},
                              {std::numeric_limits<int32_t>::min(), 232}, {std::numeric_limits<int32_t>::max(), 127}};
  for (const auto& c : cases) {
    TSnapshotState state;
    TSnapshotRecord r;
    r.Code = snapshot::kFontRotation;
    r.Integers = {c[0]};
    state.Take(r);
    EXPECT_EQ(state.Font.Rotation, c[1]) << c[0];
    r.Code = snapshot::kFontOld;
    r.Numbers = {0.1};
    // The old font record carries the rotation as its eighth integer, behind colour, pitch,
    // character set, the four flags.
    r.Integers = {0, 0, 1, 0, 0, 0, 0, c[0]};
    state.Take(r);
    EXPECT_EQ(state.Font.Rotation, c[1]) << "old font record, " << c[0];
  }
}

}  // namespace
}  // namespace zefa
