// The block codec: the stored format's own examples, round trips through the
// 13-bit range, damaged streams, and Ghostscript's LZW filter as an outside
// oracle for streams whose codes stay within 12 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "runtime/model/lzw_codec.h"
#include "runtime/model/zefa_errors.h"

namespace zefa {
namespace {

using Bytes = std::vector<uint8_t>;


// A stream's symbol size and widest code.
struct Layout {
  int symbolBits, maxBits;
};
constexpr Layout kFileLayout{8, 13};

Bytes EncodeWith(Layout l, const Bytes& in, std::vector<int32_t>* asked = nullptr,
                 std::vector<int32_t>* pieces = nullptr) {
  Bytes out;
  size_t pos = 0;
  Compress(
      l.symbolBits, l.maxBits,
      [&](uint8_t* buf, int32_t count) {
        if (asked) asked->push_back(count);
        const auto n = static_cast<int32_t>(std::min<size_t>(count, in.size() - pos));
        std::copy_n(in.begin() + static_cast<ptrdiff_t>(pos), n, buf);
        pos += static_cast<size_t>(n);
        return n;
      },
      [&](const uint8_t* buf, int32_t count) {
        if (pieces) pieces->push_back(count);
        out.insert(out.end(), buf, buf + count);
      });
  return out;
}

Bytes Encode(const Bytes& in, std::vector<int32_t>* asked = nullptr, std::vector<int32_t>* pieces = nullptr) {
  return EncodeWith(kFileLayout, in, asked, pieces);
}

// Decodes In into Out, which keeps what was handed over when it throws.
// `step` limits how many bytes each read hands over, to show that the
// decoder copes with a source that delivers less than it asks for.
void DecodeInto(Layout l, const Bytes& in, Bytes& out, int64_t maxOutput = kLZWDefaultMaxOutput,
                int32_t step = kLZWPieceSize, std::vector<int32_t>* pieces = nullptr) {
  size_t pos = 0;
  Decompress(
      l.symbolBits, l.maxBits,
      [&](uint8_t* buf, int32_t count) {
        const auto n = static_cast<int32_t>(std::min<size_t>(std::min(count, step), in.size() - pos));
        std::copy_n(in.begin() + static_cast<ptrdiff_t>(pos), n, buf);
        pos += static_cast<size_t>(n);
        return n;
      },
      [&](const uint8_t* buf, int32_t count) {
        if (pieces) pieces->push_back(count);
        out.insert(out.end(), buf, buf + count);
      },
      maxOutput);
}

Bytes Decode(const Bytes& in, int64_t maxOutput = kLZWDefaultMaxOutput, int32_t step = kLZWPieceSize,
             std::vector<int32_t>* pieces = nullptr) {
  Bytes out;
  DecodeInto(kFileLayout, in, out, maxOutput, step, pieces);
  return out;
}

Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Words drawn at random from a small vocabulary, with spaces, punctuation and
// line breaks: repetitive the way report texts are.
Bytes Prose(size_t n, uint32_t seed) {
  static const char* const kWords[] = {
      "report", "page", "band", "total", "customer", "invoice", "amount", "the", "of", "and", "a", "to",
      "data", "field", "printed", "each", "group", "header", "footer", "region", "value", "for", "with",
      "order", "date", "number", "in", "is", "on", "shipment", "quarter", "balance", "summary", "line",
      "sales", "region", "north", "south", "east", "west", "product", "price", "quantity", "discount"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    s += kWords[rng() % std::size(kWords)];
    const auto r = rng() % 20;
    s += r == 0 ? ".\n" : r == 1 ? ", " : r == 2 ? std::to_string(rng() % 10000) + " " : " ";
  }
  s.resize(n);
  return FromText(s);
}

// Walks a stream's codes with the decoder's widening rule and no strings:
// the widths reached and where clear codes stand, independent of the codec.
struct CodeWalk {
  int maxWidth = 9;
  std::vector<int> clearWidths;  // width of each clear code after the first
  bool sawEnd = false;
};

CodeWalk WalkCodes(const Bytes& s) {
  CodeWalk w;
  size_t bitPos = 0;
  int width = 9;
  uint32_t capacity = 512, last = 257;
  bool afterClear = true, first = true;
  while (bitPos + static_cast<size_t>(width) <= s.size() * 8) {
    uint32_t code = 0;
    for (int i = 0; i < width; ++i, ++bitPos) code = (code << 1) | ((s[bitPos / 8] >> (7 - bitPos % 8)) & 1u);
    if (code == 256) {
      if (!first) w.clearWidths.push_back(width);
      width = 9, capacity = 512, last = 257, afterClear = true;
    } else if (code == 257) {
      w.sawEnd = true;
      break;
    } else if (afterClear) {
      afterClear = false;
    } else if (++last == capacity - 1 && width < 13) {
      ++width, capacity <<= 1;
    }
    first = false;
    w.maxWidth = std::max(w.maxWidth, width);
  }
  return w;
}

std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (auto x : b) {
    std::snprintf(buf, sizeof buf, "%02X ", x);
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

TEST(LZWCodec, StoredFormatExamples) {
  EXPECT_EQ(Hex(Encode(FromText("abc"))), "80 18 4C 46 38 08");
  // Nothing to encode: 65535 stands in for the missing prefix and its stray
  // high bit lands in the clear code's last bit.
  EXPECT_EQ(Hex(Encode({})), "80 FF E0 20");
  EXPECT_EQ(Decode({0x80, 0x18, 0x4C, 0x46, 0x38, 0x08}), FromText("abc"));
  EXPECT_TRUE(Decode({0x80, 0xFF, 0xE0, 0x20}).empty());
}

TEST(LZWCodec, RoundTrips) {
  struct Case {
    const char* name;
    Bytes data;
  };
  Bytes runs(70000, 'x');  // every new code is the one just being made
  for (size_t i = 0; i < runs.size(); i += 9000) runs[i] = 'y';
  // Pairs made at the start come back after far more output than the
  // decoder keeps: their strings are spelled from the table.
  Bytes farBack = Prose(100, 4);
  farBack.insert(farBack.end(), 300000, 'x');
  farBack.insert(farBack.end(), farBack.begin(), farBack.begin() + 100);
  Bytes pairs;  // all 65536 byte pairs: the table fills again and again
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) pairs.push_back(static_cast<uint8_t>(a)), pairs.push_back(static_cast<uint8_t>(b));
  const Case cases[] = {
      {"one byte", {0x00}},
      {"byte 255", {0xFF, 0xFF}},
      {"runs", runs},
      // strings longer than an output piece, copied across the decoder's window
      {"long runs", Bytes(1500000, 'x')},
      {"prose", Prose(300000, 7)},
      {"random", RandomBytes(2 << 20, 11)},
      {"pairs", pairs},
      {"far back", farBack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes packed = Encode(c.data);
    EXPECT_EQ(Decode(packed), c.data);
    // A source that hands over a single byte per call changes nothing.
    EXPECT_EQ(Decode(packed, kLZWDefaultMaxOutput, 1), c.data);
    EXPECT_TRUE(WalkCodes(packed).sawEnd);
  }
}

// Every length up to 10,000 of a random and a repetitive text: some of
// them end right after the table fills a width (last entry 511, 1023, 2047
// or 4095), where the end code stands at the old width.
TEST(LZWCodec, RoundTripsEveryLengthUpTo10000) {
  const Bytes random = RandomBytes(10000, 3), prose = Prose(10000, 3);
  int endsAtOldWidth = 0;
  for (const Bytes* whole : {&random, &prose}) {
    for (size_t n = 0; n <= whole->size(); ++n) {
      const Bytes data(whole->begin(), whole->begin() + static_cast<ptrdiff_t>(n));
      const Bytes packed = Encode(data);
      Bytes back;
      ASSERT_NO_THROW(back = Decode(packed)) << "length " << n << (whole == &random ? " random" : " prose");
      ASSERT_EQ(back, data) << "length " << n;
      if (!WalkCodes(packed).sawEnd) ++endsAtOldWidth;
    }
  }
  EXPECT_GT(endsAtOldWidth, 0);  // the case is among them
}

// Property: whatever goes in comes back, over inputs of random length drawn
// from alphabets of 1 to 256 symbols, and the encoder's bytes keep the
// end code at the width the stream was last written with.
TEST(LZWCodec, CompressDecompressProperty) {
  std::mt19937 rng(20261212);
  for (int i = 0; i < 400; ++i) {
    const uint32_t alphabet = 1 + rng() % 256;
    Bytes data(rng() % 20000);
    for (auto& x : data) x = static_cast<uint8_t>(rng() % alphabet);
    const Bytes packed = Encode(data);
    ASSERT_EQ(Decode(packed, kLZWDefaultMaxOutput, 1 + static_cast<int32_t>(rng() % 1024)), data)
        << "case " << i << ", " << data.size() << " bytes of " << alphabet << " symbols";
  }
}

TEST(LZWCodec, FullTableClearsAtThirteenBits) {
  const Bytes data = RandomBytes(3 << 20, 5);
  const Bytes packed = Encode(data);
  const CodeWalk w = WalkCodes(packed);
  EXPECT_EQ(w.maxWidth, 13);
  ASSERT_FALSE(w.clearWidths.empty());
  for (int width : w.clearWidths) EXPECT_EQ(width, 13);
  EXPECT_EQ(Decode(packed), data);
}

TEST(LZWCodec, WorksInPiecesOf1024) {
  std::vector<int32_t> asked, written, decoded;
  const Bytes data = RandomBytes(50000, 3);
  const Bytes packed = Encode(data, &asked, &written);
  EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [](int32_t n) { return n == 1024; }));
  EXPECT_TRUE(std::all_of(written.begin(), written.end(), [](int32_t n) { return n > 0 && n <= 1024; }));
  Decode(packed, kLZWDefaultMaxOutput, kLZWPieceSize, &decoded);
  EXPECT_TRUE(std::all_of(decoded.begin(), decoded.end(), [](int32_t n) { return n > 0 && n <= 1024; }));
}

// Packs codes of the given widths most significant bit first.
Bytes Pack(const std::vector<std::pair<uint32_t, int>>& codes) {
  Bytes out;
  uint32_t acc = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    acc = (acc << width) | code;
    bits += width;
    while (bits >= 8) out.push_back(static_cast<uint8_t>(acc >> (bits - 8))), bits -= 8;
    acc &= (1u << bits) - 1;
  }
  if (bits) out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
  return out;
}

TEST(LZWCodec, RefusesDamagedStreams) {
  struct Case {
    const char* name;
    Bytes stream;
  };
  const Case cases[] = {
      {"first code after clear is not a byte", Pack({{256, 9}, {258, 9}, {257, 9}})},
      {"code two beyond the table", Pack({{256, 9}, {'a', 9}, {'b', 9}, {260, 9}, {257, 9}})},
      {"no end code", {0x80, 0x18, 0x4C, 0x46}},
      {"clear codes only", Pack({{256, 9}, {256, 9}, {256, 9}})},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(Decode(c.stream), EZefaException);
  }
  // The code about to be made is fine: "aaa" is 'a' then 258.
  EXPECT_EQ(Decode(Pack({{256, 9}, {'a', 9}, {258, 9}, {257, 9}})), FromText("aaa"));
}

TEST(LZWCodec, CapsItsOutput) {
  const Bytes packed = Encode(Bytes(1 << 20, 0));
  EXPECT_EQ(Decode(packed, 1 << 20).size(), size_t{1} << 20);
  EXPECT_THROW(Decode(packed, (1 << 20) - 1), EZefaException);
}

TEST(LZWCodec, TableOverflowWithoutClear) {
  // Never clearing, the decoder reaches its last code.
  std::vector<std::pair<uint32_t, int>> codes = {{256, 9}, {'a', 9}};
  int width = 9;
  uint32_t capacity = 512;
  for (uint32_t last = 258; last <= 8191; ++last) {
    codes.push_back({'a', width});
    if (last == capacity - 1 && width < 13) ++width, capacity <<= 1;
  }
  codes.push_back({257, 13});
  try {
    Decode(Pack(codes));
    FAIL() << "no error";
  } catch (const EZefaException& e) {
    EXPECT_STREQ(e.what(), "Hash Table overflow.");
  }
}

// ---- The decoder against a reference decoder ---------------------------------

// Decodes the plain way, one bit and one string at a time, by the rules the
// stored format has: what the fast decoder gives must be the same, bytes and
// errors alike.
struct Reference {
  Bytes out;
  std::string error;  // empty when the stream decoded
  int maxWidth = 0;
  int clears = 0;                 // clear codes after the first code
  std::vector<size_t> widenBits;  // stream bit positions where the width grew
};

constexpr const char* kDamaged = "Compressed data is damaged";
constexpr const char* kOverLimit = "Decompressed data exceeds the size limit";
constexpr const char* kOverflow = "Hash Table overflow.";

Reference ReferenceDecode(int symbolBits, int maxBits, const Bytes& s, int64_t maxOutput = kLZWDefaultMaxOutput) {
  Reference r;
  const int start = std::max(symbolBits + 1, 3);
  const uint32_t clear = 1u << (start - 1), end = clear + 1;
  const size_t total = s.size() * 8;
  size_t bit = 0;
  auto read = [&](int width, uint32_t& code) {
    if (total - bit < static_cast<size_t>(width)) return false;
    code = 0;
    for (int i = 0; i < width; ++i, ++bit) code = (code << 1) | ((s[bit / 8] >> (7 - bit % 8)) & 1u);
    return true;
  };
  std::vector<Bytes> table;
  table.reserve(size_t{1} << maxBits);  // entries stay in place
  int width = start;
  uint32_t prev = 0;
  bool havePrev = false, widened = false, first = true;
  auto reset = [&] {
    table.assign(end + 1, Bytes());
    for (uint32_t c = 0; c < clear; ++c) table[c] = {static_cast<uint8_t>(c)};
    width = start;
    havePrev = false;
  };
  reset();
  for (;;) {
    r.maxWidth = std::max(r.maxWidth, width);
    uint32_t k;
    if (widened) {
      // The end code at the old width with nothing but padding after it.
      widened = false;
      const size_t at = bit;
      if (read(width - 1, k) && k == end && total - bit < 8) return r;
      bit = at;
    }
    if (!read(width, k)) return r.error = kDamaged, r;
    if (k == clear) {
      if (!first) ++r.clears;
      first = false;
      reset();
      continue;
    }
    first = false;
    if (k == end) return r;
    const bool known = k < clear || (k > end && k < table.size());
    if (!known && !(havePrev && k == table.size())) return r.error = kDamaged, r;
    if (havePrev) {
      // The previous string and the first byte of this one, which is the
      // previous string's own first byte when k is this very entry.
      Bytes entry = table[prev];
      entry.push_back(known ? table[k][0] : entry[0]);
      table.push_back(std::move(entry));
      if (table.size() == (size_t{1} << width)) {
        if (width == maxBits) return r.error = kOverflow, r;
        ++width;
        widened = true;
        r.widenBits.push_back(bit);
      }
    }
    r.out.insert(r.out.end(), table[k].begin(), table[k].end());
    if (static_cast<int64_t>(r.out.size()) > maxOutput) return r.error = kOverLimit, r;
    prev = k;
    havePrev = true;
  }
}

constexpr Layout kLayouts[] = {{8, 13}, {8, 10}, {5, 8}, {2, 5}, {1, 3}};

// Decodes with the codec and holds it to the reference: the same bytes, or
// the same error after handing over no more than the reference decoded.
void ExpectAsReference(Layout l, const Bytes& stream, const Reference& want, int32_t step = kLZWPieceSize,
                       int64_t maxOutput = kLZWDefaultMaxOutput) {
  Bytes got;
  std::string error;
  try {
    DecodeInto(l, stream, got, maxOutput, step);
  } catch (const EZefaException& e) {
    error = e.what();
  }
  ASSERT_EQ(error, want.error);
  if (error.empty()) {
    ASSERT_EQ(got, want.out);
  } else {
    ASSERT_LE(got.size(), want.out.size());
    ASSERT_TRUE(std::equal(got.begin(), got.end(), want.out.begin()));
  }
}

void ExpectAsReference(Layout l, const Bytes& stream, int32_t step = kLZWPieceSize,
                       int64_t maxOutput = kLZWDefaultMaxOutput) {
  ExpectAsReference(l, stream, ReferenceDecode(l.symbolBits, l.maxBits, stream, maxOutput), step, maxOutput);
}

// Symbols of the layout's size: at random, as words, and in runs.
std::vector<std::pair<const char*, Bytes>> Samples(Layout l, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes runs;
  while (runs.size() < n * 3) runs.insert(runs.end(), 1 + rng() % 64, static_cast<uint8_t>(rng()));
  std::vector<std::pair<const char*, Bytes>> samples = {
      {"random", RandomBytes(n, seed)}, {"prose", Prose(n * 3, seed)}, {"runs", runs}};
  const uint8_t mask = static_cast<uint8_t>((1u << l.symbolBits) - 1);
  for (auto& [name, data] : samples)
    for (auto& x : data) x &= mask;
  return samples;
}

TEST(LZWCodec, DecoderMatchesReferenceOnEncodedData) {
  for (const Layout l : kLayouts) {
    for (const auto& [name, data] : Samples(l, 30000, 21)) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(l.symbolBits) + "/" + std::to_string(l.maxBits));
      const Bytes packed = EncodeWith(l, data);
      const Reference ref = ReferenceDecode(l.symbolBits, l.maxBits, packed);
      ASSERT_EQ(ref.out, data);
      EXPECT_EQ(ref.maxWidth, l.maxBits);  // every width change on the way
      EXPECT_GT(ref.clears, 0);            // and the table started over
      ExpectAsReference(l, packed, ref);
      ExpectAsReference(l, packed, ref, 7);
      // The size limit at, just below and well below the output's size.
      ExpectAsReference(l, packed, ref, kLZWPieceSize, int64_t(data.size()));
      for (int64_t limit : {int64_t(data.size()) - 1, int64_t(data.size()) / 3})
        ExpectAsReference(l, packed, kLZWPieceSize, limit);
    }
  }
}

TEST(LZWCodec, DecoderMatchesReferenceOnDamagedStreams) {
  std::mt19937 rng(4242);
  for (const Layout l : kLayouts) {
    for (const auto& [name, data] : Samples(l, 6000, 22)) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(l.symbolBits) + "/" + std::to_string(l.maxBits));
      const Bytes packed = EncodeWith(l, data);
      const Reference ref = ReferenceDecode(l.symbolBits, l.maxBits, packed);
      // Cut right at, before and after each width change of the first table
      // and the last one, and anywhere.
      std::vector<size_t> widenBits(ref.widenBits.begin(),
                                    ref.widenBits.begin() + std::min<ptrdiff_t>(l.maxBits - 1, ref.widenBits.size()));
      if (!ref.widenBits.empty()) widenBits.push_back(ref.widenBits.back());
      std::vector<size_t> cuts;
      for (size_t b : widenBits)
        for (size_t c = b / 8; c <= b / 8 + 3; ++c) cuts.push_back(c - 1);
      for (int i = 0; i < 10; ++i) cuts.push_back(rng() % packed.size());
      for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        ExpectAsReference(l, Bytes(packed.begin(), packed.begin() + static_cast<ptrdiff_t>(std::min(cut, packed.size()))));
      }
      for (int i = 0; i < 15; ++i) {
        Bytes damaged = packed;
        const size_t at = rng() % damaged.size();
        damaged[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
        SCOPED_TRACE("bit flipped in byte " + std::to_string(at));
        ExpectAsReference(l, damaged, 1 + static_cast<int32_t>(rng() % 64));
      }
    }
  }
}

// Code streams made up to put the code that names the entry about to be made
// (the previous string plus its own first byte) first at every new width, and
// the variants of it that must fail: a code one beyond it, the stream cut
// right after the width grew, the end code at the old width there.
TEST(LZWCodec, DecoderMatchesReferenceAtEveryWidthChange) {
  std::mt19937 rng(77);
  for (const Layout l : kLayouts) {
    SCOPED_TRACE(std::to_string(l.symbolBits) + "/" + std::to_string(l.maxBits));
    const int start = std::max(l.symbolBits + 1, 3);
    const uint32_t clear = 1u << (start - 1), end = clear + 1, symbols = 1u << l.symbolBits;
    enum Variant { kPlain, kBeyond, kCut, kEndAtOldWidth };
    for (Variant v : {kPlain, kBeyond, kCut, kEndAtOldWidth}) {
      for (int widthChange = 0; widthChange < (v == kPlain ? 1 : l.maxBits - start); ++widthChange) {
        SCOPED_TRACE("variant " + std::to_string(v) + " at width change " + std::to_string(widthChange));
        std::vector<std::pair<uint32_t, int>> codes = {{clear, start}};
        int width = start, changes = 0;
        uint32_t last = end;
        bool havePrev = false, done = false;
        for (int fill = 0; fill < 2 && !done; ++fill) {
          while (!done) {
            const bool justWidened = havePrev && last == (1u << (width - 1)) - 1 && width > start;
            uint32_t k = rng() % symbols;
            if (havePrev && (justWidened || rng() % 8 == 0)) k = last + 1;  // the entry about to be made
            else if (havePrev && last > end && rng() % 2) k = end + 1 + rng() % (last - end);
            if (justWidened && changes++ == widthChange && v != kPlain) {
              if (v == kBeyond) codes.push_back({last + 2, width});
              if (v == kEndAtOldWidth) codes.push_back({end, width - 1});
              done = true;
              break;
            }
            codes.push_back({k, width});
            if (havePrev && ++last == (1u << width) - 1) {
              if (width == l.maxBits) break;
              ++width;
            }
            havePrev = true;
            if (width == l.maxBits && last == (1u << width) - 2) break;
          }
          if (done) break;
          codes.push_back({clear, width});
          width = start, last = end, havePrev = false;
        }
        if (!done) codes.push_back({end, width});
        const Bytes stream = Pack(codes);
        const Reference ref = ReferenceDecode(l.symbolBits, l.maxBits, stream);
        EXPECT_EQ(ref.error, v == kPlain || v == kEndAtOldWidth ? "" : kDamaged);
        ExpectAsReference(l, stream);
        ExpectAsReference(l, stream, 3);
      }
    }
  }
}

// ---- Ghostscript's LZW filter as the outside oracle ------------------------

class GhostscriptOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("gs --version > /dev/null 2>&1") != 0) FAIL() << "ghostscript (gs) is needed for this test";
    dir_ = std::filesystem::temp_directory_path() / ("zf-lzw-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Runs Data through gs's /LZWEncode or /LZWDecode with /EarlyChange 0.
  Bytes Gs(const char* filter, const Bytes& data) {
    const auto in = dir_ / "in", out = dir_ / "out";
    {
      std::ofstream f(in, std::ios::binary);
      f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    const bool encode = std::string(filter) == "/LZWEncode";
    const std::string ps =
        encode ? "/i (" + in.string() + ") (r) file def /o (" + out.string() + ") (w) file << /EarlyChange 0 >> " +
                     filter + " filter def"
               : "/o (" + out.string() + ") (w) file def /i (" + in.string() + ") (r) file << /EarlyChange 0 >> " +
                     filter + " filter def";
    const std::string cmd = "gs -q -dNODISPLAY -dNOSAFER -dBATCH -c \"" + ps +
                            " { i 4096 string readstring exch o exch writestring not {exit} if } loop o closefile "
                            "quit\" > /dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream f(out, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }

  std::filesystem::path dir_;
};

// gs starts over after assigning code 4095 where this codec goes on to 13-bit
// codes, so the two agree byte for byte on inputs that stop short of that.
TEST_F(GhostscriptOracle, EncoderMatchesBelowTwelveBitLimit) {
  struct Case {
    const char* name;
    Bytes data;
  };
  const Case cases[] = {
      {"abc", FromText("abc")},           {"one byte", {0x41}},
      {"prose 300", Prose(300, 1)},       {"prose 3000", Prose(3000, 2)},
      {"prose 10000", Prose(10000, 3)},   {"random 100", RandomBytes(100, 4)},
      {"random 1000", RandomBytes(1000, 5)}, {"random 3000", RandomBytes(3000, 6)},
      {"runs", Bytes(5000, 'z')},
  };
  int widest = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes ours = Encode(c.data);
    widest = std::max(widest, WalkCodes(ours).maxWidth);
    EXPECT_EQ(Hex(ours), Hex(Gs("/LZWEncode", c.data)));
    EXPECT_EQ(Gs("/LZWDecode", ours), c.data);
  }
  EXPECT_EQ(widest, 12);  // the cases reach the widest codes gs writes
}

TEST_F(GhostscriptOracle, DecoderReadsItsStreamsOfAnyLength) {
  const Bytes inputs[] = {Prose(120000, 8), RandomBytes(1 << 20, 9), Bytes(300000, 0)};
  for (const auto& data : inputs) {
    const Bytes theirs = Gs("/LZWEncode", data);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(Decode(theirs), data);
  }
}

}  // namespace
}  // namespace zefa
