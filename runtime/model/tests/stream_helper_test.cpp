// The stream helper: primitives byte for byte, nested blocks, the replaceable
// compression procedures, and what damaged input does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/translation.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/support_units.h"
#include "runtime/model/zefa_errors.h"

namespace zefa {
namespace {

using Bytes = std::vector<uint8_t>;

// Puts a space between bytes and none at the end, so {1, 171} gives "01 AB" and no bytes give an
// empty string.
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

// A memory stream with a helper on it.
struct Fixture {
  // Has to stand before the helper, which takes its address on construction and must be gone
  // before the stream is.
  TMemoryStream stream;
  TStreamHelper helper{&stream};

  // Goes back to the start after filling, so the helper reads from the first byte. Without content
  // the fixture is ready for writing.
  explicit Fixture(const Bytes& content = {}) {
    if (!content.empty()) stream.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    stream.SetPosition(0);
  }
  std::string hex() const { return Hex(stream.Bytes()); }
};

TEST(StreamHelper, IndexUsesShortestForm) {
  // The leading bits of the first byte tell the length: 0 for one byte, 10 for two, 110 for three
  // and 111 for four, leaving 7, 14, 21 and 29 bits for the value. So 128 is 0x80 with 0x8000
  // added, "80 80", and 16384 is 0x4000 with 0xC00000 added, "C0 40 00". The values sit on both
  // sides of each limit.
  const struct {
    int64_t value;
    const char* bytes;
  } cases[] = {
      {0, "00"},
      {127, "7F"},
      {128, "80 80"},
      {16383, "BF FF"},
      {16384, "C0 40 00"},
      {2097151, "DF FF FF"},
      {2097152, "E0 20 00 00"},
      {0x10000000, "F0 00 00 00"},
      {0x1FFFFFFF, "FF FF FF FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Fixture f;
    f.helper.WriteIndex(c.value);
    EXPECT_EQ(f.hex(), c.bytes);
    f.stream.SetPosition(0);
    EXPECT_EQ(f.helper.ReadIndex(), c.value);
    EXPECT_TRUE(f.helper.AtEnd());
  }
}

TEST(StreamHelper, IndexOutOfRangeIsRefused) {
  // 0x20000000 is the first value that needs a thirtieth bit. The stream must stay empty, so the
  // range has to be checked before a byte goes out.
  for (int64_t v : {int64_t{-1}, int64_t{0x20000000}, int64_t{INT32_MIN}, int64_t{1} << 40}) {
    Fixture f;
    EXPECT_THROW(f.helper.WriteIndex(v), EWriteError) << v;
    EXPECT_EQ(f.stream.Size(), 0);
  }
}

TEST(StreamHelper, Strings) {
  Fixture f;
  f.helper.WriteString("");
  f.helper.WriteString("abc");
  f.helper.WriteString(std::string(200, 'x'));
  // The literal is split before the e, because e is a hex digit and would otherwise be taken into
  // the escape \x9F.
  f.helper.WriteString("Gr\xC3\xBC\xC3\x9F" "e");  // "Grüße" in UTF-8 stays as it is
  // The lengths are indexes: 00 for the empty string, 03 before "abc", and 200 no longer fits
  // seven bits, so it takes two bytes, 80 C8.
  EXPECT_EQ(Hex(Bytes(f.stream.Bytes().begin(), f.stream.Bytes().begin() + 7)), "00 03 61 62 63 80 C8");
  f.stream.SetPosition(0);
  EXPECT_EQ(f.helper.ReadString(), "");
  EXPECT_EQ(f.helper.ReadString(), "abc");
  EXPECT_EQ(f.helper.ReadString(), std::string(200, 'x'));
  EXPECT_EQ(f.helper.ReadString(), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_TRUE(f.helper.AtEnd());

  // Older files store Windows-1252 text.
  Fixture old({0x05, 'c', 'a', 'f', 0xE9, 0x80});
  // The bytes E9 and 80 do not form valid UTF-8 here, so they are converted: E9 becomes C3 A9 and
  // 80, the euro sign, becomes E2 82 AC.
  EXPECT_EQ(old.helper.ReadString(), "caf\xC3\xA9\xE2\x82\xAC");
}

// Each case feeds damaged bytes to one read call and expects EReadError. Afterwards the helper
// must still stand on the original stream, with no half-opened block left on its stack.
TEST(StreamHelper, ShortReadsRaiseReadError) {
  struct Case {
    const char* name;
    Bytes data;
    void (*read)(TStreamHelper&);
  };
  // A block starts with a method byte and a four-byte length, low byte first. "00 04 00 00 00"
  // thus promises four bytes where three follow, and four FF bytes are -1 as a signed length. The
  // string case announces ten characters and has three.
  const Case cases[] = {
      {"byte at end", {}, [](TStreamHelper& h) { h.ReadByte(); }},
      {"buffer", {1, 2, 3}, [](TStreamHelper& h) { uint8_t b[4]; h.ReadBuf(b, 4); }},
      {"index cut short", {0xC0, 0x01}, [](TStreamHelper& h) { h.ReadIndex(); }},
      {"string cut short", {0x0A, 'a', 'b', 'c'}, [](TStreamHelper& h) { h.ReadString(); }},
      // Half a gigabyte announced by five bytes: refused before allocating.
      {"huge string", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, [](TStreamHelper& h) { h.ReadString(); }},
      {"block header cut short", {0x00, 0x03, 0x00}, [](TStreamHelper& h) { h.StartReadBlock(); }},
      {"block past the end", {0x00, 0x04, 0x00, 0x00, 0x00, 1, 2, 3}, [](TStreamHelper& h) { h.StartReadBlock(); }},
      {"negative block length", {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 1}, [](TStreamHelper& h) { h.StartReadBlock(); }},
      {"huge block", {0x02, 0xFF, 0xFF, 0xFF, 0x7F, 1}, [](TStreamHelper& h) { h.StartReadBlock(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.data);
    EXPECT_THROW(c.read(f.helper), EReadError);
    EXPECT_EQ(f.helper.Stream(), &f.stream);
  }
}

TEST(StreamHelper, StoredBlock) {
  Fixture f;
  f.helper.CompressMethod = 0;
  f.helper.StartWriteBlock();
  f.helper.WriteBuf("\x01\x02\x03", 3);
  f.helper.FinishWriteBlock();
  // Method 0, the length 3 in four bytes, then the data unchanged.
  EXPECT_EQ(f.hex(), "00 03 00 00 00 01 02 03");
  EXPECT_EQ(f.helper.Stream(), &f.stream);

  f.stream.SetPosition(0);
  f.helper.StartReadBlock();
  // While a block is open the helper works on the block's own stream, and FinishReadBlock returns
  // it to the enclosing one.
  EXPECT_NE(f.helper.Stream(), &f.stream);
  EXPECT_EQ(f.stream.Position(), 8);  // the enclosing stream stands after the block
  uint8_t b[3];
  f.helper.ReadBuf(b, 3);
  EXPECT_EQ(Hex(Bytes(b, b + 3)), "01 02 03");
  EXPECT_TRUE(f.helper.AtEnd());
  f.helper.FinishReadBlock();
  EXPECT_EQ(f.helper.Stream(), &f.stream);
}

TEST(StreamHelper, CompressedBlockIsTheDefault) {
  Fixture f;
  EXPECT_EQ(f.helper.CompressMethod, 2);
  f.helper.StartWriteBlock();
  f.helper.WriteBuf("abc", 3);
  f.helper.FinishWriteBlock();
  // The length counts the packed bytes and not the original ones: three bytes become six here, so
  // a tiny block can grow.
  EXPECT_EQ(f.hex(), "02 06 00 00 00 80 18 4C 46 38 08");
}

// Reads back in exactly the order of writing, with blocks three deep, once stored and once
// compressed. The AtEnd checks show that closing a block leaves the one around it just behind the
// block's data.
TEST(StreamHelper, NestedBlocksRoundTrip) {
  for (uint8_t method : {0, 2}) {
    SCOPED_TRACE(method);
    Fixture f;
    f.helper.CompressMethod = method;
    f.helper.WriteString("head");
    f.helper.StartWriteBlock();
    f.helper.WriteIndex(3);
    for (int i = 0; i < 3; ++i) {
      f.helper.WriteString("page " + std::to_string(i));
      f.helper.StartWriteBlock();
      f.helper.WriteString(std::string(5000, static_cast<char>('a' + i)));
      f.helper.StartWriteBlock();  // empty innermost block
      f.helper.FinishWriteBlock();
      f.helper.FinishWriteBlock();
    }
    f.helper.FinishWriteBlock();
    f.helper.WriteString("tail");

    f.stream.SetPosition(0);
    EXPECT_EQ(f.helper.ReadString(), "head");
    f.helper.StartReadBlock();
    ASSERT_EQ(f.helper.ReadIndex(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(f.helper.ReadString(), "page " + std::to_string(i));
      f.helper.StartReadBlock();
      EXPECT_EQ(f.helper.ReadString(), std::string(5000, static_cast<char>('a' + i)));
      f.helper.StartReadBlock();
      EXPECT_TRUE(f.helper.AtEnd());
      f.helper.FinishReadBlock();
      // The empty block was the last thing in the page's block, so that one is used up as well.
      EXPECT_TRUE(f.helper.AtEnd());
      f.helper.FinishReadBlock();
    }
    EXPECT_TRUE(f.helper.AtEnd());
    f.helper.FinishReadBlock();
    EXPECT_EQ(f.helper.ReadString(), "tail");
    EXPECT_TRUE(f.helper.AtEnd());
  }
}

TEST(StreamHelper, UnknownMethodNamesTheNumber) {
  Fixture w;
  // Setting a method that does not exist raises nothing yet; the error comes when the block is
  // finished and has to be packed.
  w.helper.CompressMethod = 7;
  w.helper.StartWriteBlock();
  w.helper.WriteByte(1);
  try {
    w.helper.FinishWriteBlock();
    FAIL() << "no error";
  } catch (const EZefaException& e) {
    EXPECT_STREQ(e.what(), "Unknown compression method 7");
  }
  // The block's stream must be off the stack even though finishing it failed.
  EXPECT_EQ(w.helper.Stream(), &w.stream);

  // The message passes through the translation hook.
  const TTransFunc saved = TransHook;
  // The hook gets the text with its %s still in place, and the number is filled in after
  // translation. A translated text therefore has to keep the placeholder.
  TransHook = [](const std::string& s) {
    return s == "Unknown compression method %s" ? std::string("Unbekanntes Verfahren %s!") : s;
  };
  // Method 200 with a correct length of 1 and one data byte, so the method is the one thing wrong
  // with it.
  Fixture r({200, 0x01, 0x00, 0x00, 0x00, 0x00});
  try {
    r.helper.StartReadBlock();
    // ADD_FAILURE lets the test go on, where FAIL would return and leave the global hook replaced
    // for later tests.
    ADD_FAILURE() << "no error";
  } catch (const EZefaException& e) {
    EXPECT_STREQ(e.what(), "Unbekanntes Verfahren 200!");
  }
  TransHook = saved;
  EXPECT_EQ(r.helper.Stream(), &r.stream);
}

// Stand-ins that a host could install: method 1 stores the bytes reversed.
void ReversingCompress(uint8_t Method, TStream& Source, TStream& Dest) {
  // Reversing twice gives the original back, so for method 1 the same function can serve for
  // packing and unpacking. Other methods go on to the standard procedure.
  if (Method != 1) return CompressStream(Method, Source, Dest);
  Bytes b(static_cast<size_t>(Source.Size() - Source.Position()));
  Source.ReadBuffer(b.data(), static_cast<int64_t>(b.size()));
  for (auto it = b.rbegin(); it != b.rend(); ++it) Dest.WriteBuffer(&*it, 1);
}

TEST(StreamHelper, BlocksGoThroughTheReplaceableProcedures) {
  // Both procedures are global, so they are saved here and put back at the end for the tests that
  // follow.
  const auto savedC = CompressStreamProc, savedU = UncompressStreamProc;
  CompressStreamProc = ReversingCompress;
  UncompressStreamProc = ReversingCompress;
  Fixture f;
  f.helper.CompressMethod = 1;
  f.helper.StartWriteBlock();
  f.helper.WriteBuf("xyz", 3);
  f.helper.FinishWriteBlock();
  EXPECT_EQ(f.hex(), "01 03 00 00 00 7A 79 78");
  f.stream.SetPosition(0);
  f.helper.StartReadBlock();
  EXPECT_EQ(f.helper.ReadByte(), 'x');
  f.helper.FinishReadBlock();
  CompressStreamProc = savedC;
  UncompressStreamProc = savedU;
}

TEST(StreamHelper, NestingDepthIsBounded) {
  // Stored blocks nested one inside the other, innermost first.
  Bytes nested;
  // Wraps one block more than the allowed depth. The first pass gives "00 00 00 00 00", the second
  // puts "00 05 00 00 00" in front of it, and so on by five bytes a level. Two length bytes are
  // filled in, which holds while the total stays below 65536.
  for (int i = 0; i <= TStreamHelper::kMaxBlockDepth; ++i) {
    const auto n = static_cast<uint32_t>(nested.size());
    Bytes outer = {0x00, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), 0, 0};
    outer.insert(outer.end(), nested.begin(), nested.end());
    nested.swap(outer);
  }
  Fixture f(nested);
  // The allowed depth must open without an error; one more is refused.
  for (int i = 0; i < TStreamHelper::kMaxBlockDepth; ++i) f.helper.StartReadBlock();
  EXPECT_THROW(f.helper.StartReadBlock(), EZefaException);
}

TEST(StreamHelper, UnpackedBlocksStayWithinTheBudget) {
  Fixture f;
  f.helper.StartWriteBlock();
  f.helper.WriteBuf(std::string(100000, '\0').data(), 100000);  // packs to a few hundred bytes
  f.helper.FinishWriteBlock();
  ASSERT_LT(f.stream.Size(), 2000);

  f.stream.SetPosition(0);
  // The limit itself is still allowed: 100000 bytes pass with a budget of 100000 and fail with
  // 99999. It is the unpacked size that counts, as the packed data is under 2000 bytes.
  f.helper.MaxBlockBytes = 100000;
  f.helper.StartReadBlock();
  EXPECT_EQ(f.helper.Stream()->Size(), 100000);
  f.helper.FinishReadBlock();

  f.stream.SetPosition(0);
  f.helper.MaxBlockBytes = 99999;
  EXPECT_THROW(f.helper.StartReadBlock(), EZefaException);
  EXPECT_EQ(f.helper.Stream(), &f.stream);
}

// An unpacked block is held in pieces: reads, seeks and size changes that
// cross their boundaries see the bytes as one stream.
TEST(StreamHelper, UnpackedBlockReadsAcrossItsPieces) {
  Bytes data(300001);
  // The term i * 7 repeats every 256 bytes and would look the same in every 65536-byte stretch.
  // Adding i / 251 shifts the pattern, so swapped or repeated pieces would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  Fixture f;
  f.helper.StartWriteBlock();
  f.helper.WriteBuf(data.data(), static_cast<int64_t>(data.size()));
  f.helper.FinishWriteBlock();
  f.stream.SetPosition(0);
  f.helper.StartReadBlock();
  TStream& block = *f.helper.Stream();
  ASSERT_EQ(block.Size(), static_cast<int64_t>(data.size()));
  Bytes back(data.size());
  for (size_t at = 0; at < back.size();) {  // odd-sized steps straddle every boundary
    const auto n = std::min<size_t>(9973, back.size() - at);
    block.ReadBuffer(back.data() + at, static_cast<int64_t>(n));
    at += n;
  }
  EXPECT_EQ(back, data);
  // At the end Read returns 0, where ReadBuffer would raise an error.
  EXPECT_EQ(block.Read(back.data(), 1), 0);

  const int64_t edge = 65536;
  block.SetPosition(edge - 2);
  uint8_t four[4];
  block.ReadBuffer(four, 4);
  EXPECT_EQ(Bytes(four, four + 4), Bytes(data.begin() + edge - 2, data.begin() + edge + 2));
  block.SetPosition(edge - 1);
  const uint8_t mark[3] = {1, 2, 3};
  block.WriteBuffer(mark, 3);
  block.SetPosition(edge - 1);
  block.ReadBuffer(four, 3);
  EXPECT_EQ(Bytes(four, four + 3), Bytes(mark, mark + 3));
  // Cut short and grown again: what comes back reads as zeros.
  block.SetSize(edge + 1);
  block.SetSize(edge + 10);
  block.SetPosition(edge);
  Bytes tail(10);
  block.ReadBuffer(tail.data(), 10);
  // The 2 written at position 65536 was the last byte kept by the cut to 65537 bytes, and the nine
  // after it were added by the growth.
  EXPECT_EQ(tail, (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Cut back into the first piece and grown past the pieces it had, then
  // written past its end: every byte that came back and the gap before the
  // write read as zeros (the pieces given back held the data).
  block.SetSize(10);
  block.SetSize(200000);
  block.SetPosition(250000);
  block.WriteBuffer(mark, 3);
  ASSERT_EQ(block.Size(), 250003);
  // Starts at 10 because the first ten bytes survived the cut and still hold data. Everything
  // after them must be zero up to the three marks at the end, 250000 to 250002.
  Bytes back2(250003 - 10);
  block.SetPosition(10);
  block.ReadBuffer(back2.data(), static_cast<int64_t>(back2.size()));
  Bytes want(back2.size());
  std::copy(mark, mark + 3, want.end() - 3);
  EXPECT_EQ(back2, want);
  f.helper.FinishReadBlock();
}

TEST(StreamHelper, ReserveAndPatchSize) {
  Fixture f;
  f.helper.WriteByte(0xAA);
  const int64_t at = f.helper.ReserveSize();
  EXPECT_EQ(at, 1);
  f.helper.WriteBuf("12345", 5);
  // Stores the number of bytes written since the four-byte gap, here 5, and returns to the end: 1
  // + 4 + 5 = 10. Without that return the next byte would overwrite the data.
  f.helper.PatchSize(at);
  EXPECT_EQ(f.stream.Position(), 10);
  f.helper.WriteByte(0xBB);
  EXPECT_EQ(f.hex(), "AA 05 00 00 00 31 32 33 34 35 BB");
}

TEST(StreamHelper, MarkRestoreAndTheStack) {
  Fixture f({1, 2, 3, 4});
  f.helper.RestorePos();  // nothing marked: stays
  EXPECT_EQ(f.stream.Position(), 0);
  f.helper.ReadByte();
  f.helper.MarkPos();
  f.helper.ReadByte();
  f.helper.ReadByte();
  f.helper.RestorePos();
  EXPECT_EQ(f.helper.ReadByte(), 2);

  TMemoryStream other;
  // Reads and writes now go to the pushed stream, which still belongs to the test; PopStream hands
  // the pointer back.
  f.helper.PushStream(&other);
  f.helper.WriteByte(9);
  EXPECT_TRUE(f.helper.AtEnd());
  EXPECT_EQ(f.helper.PopStream(), &other);
  EXPECT_EQ(Hex(other.Bytes()), "09");
  // The first stream kept its position meanwhile: 2 was read before the push, so 3 is next.
  EXPECT_EQ(f.helper.ReadByte(), 3);
  EXPECT_EQ(f.helper.PopStream(), nullptr);  // the wrapped stream stays
  EXPECT_THROW(f.helper.FinishReadBlock(), EZefaException);
}

TEST(StreamHelper, FreesBlocksLeftOpen) {
  TMemoryStream s;
  auto* h = Create<TStreamHelper>(&s);
  h->StartWriteBlock();
  h->WriteString("never finished");
  h->StartWriteBlock();
  h->free();  // the leak checker objects if the block streams are kept
}

TEST(SupportUnits, ProgramAndFolders) {
  // An ASSERT, since calling back() on an empty string is undefined.
  ASSERT_FALSE(ProgramFolder().empty());
  EXPECT_EQ(ProgramFolder().back(), '/');
  // The name of the running program, so this holds when the test binary is built as test_model.
  EXPECT_EQ(ProgramName(), "test_model");
  EXPECT_EQ(TempFolder().back(), '/');
  ASSERT_NE(QDCursor(), nullptr);
  EXPECT_TRUE(QDCursor()->List.empty());
}

}  // namespace
}  // namespace zefa
