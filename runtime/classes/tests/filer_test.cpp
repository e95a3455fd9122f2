// The class library's binary forms against payloads written by Free
// Pascal's own TWriter (data/class_library_forms.pas made them), and the
// 80-bit float codec against the x87 `long double` of this machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/extended_float.h"
#include "runtime/classes/filer.h"
#include "runtime/classes/string_list.h"

using namespace zefa;

namespace {

std::vector<uint8_t> Load(const std::string& Name) {
  std::ifstream in(std::string(ZF_TEST_DATA) + "/" + Name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Mem {
  TMemoryStream* s = Create<TMemoryStream>();
  ~Mem() { s->free(); }
  explicit Mem(const std::vector<uint8_t>& b = {}) {
    if (!b.empty()) s->WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    s->SetPosition(0);
  }
};

// Runs an object's definition named Name for reading or writing.
struct OneDefinition : TFiler {
  std::string name;
  TStream* stream;
  bool reading;
  bool found = false;
  OneDefinition(std::string n, TStream* s, bool r) : name(std::move(n)), stream(s), reading(r) {}
  void DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override {
    if (Name != name) return;
    found = true;
    if (reading) {
      TReader r(*stream);
      ReadData(r);
    } else if (HasData) {
      TWriter w(*stream);
      WriteData(w);
    }
  }
  void DefineBinaryProperty(const std::string&, const TStreamProc&, const TStreamProc&, bool) override {}
};

TEST(ClassLibraryForms, StringListMatchesFreePascal) {
  const auto file = Load("string_list.bin");
  ASSERT_FALSE(file.empty());
  const std::string key = "\x0DLines.Strings";
  auto at = std::search(file.begin(), file.end(), key.begin(), key.end());
  ASSERT_NE(at, file.end());
  // The list runs from after the name to its closing vaNull (the record's
  // own two closing bytes follow).
  const std::vector<uint8_t> payload(at + static_cast<long>(key.size()), file.end() - 2);

  Mem in(payload);
  TStringList* list = Create<TStringList>();
  OneDefinition reader("Strings", in.s, true);
  list->DefineProperties(&reader);
  ASSERT_TRUE(reader.found);
  ASSERT_EQ(list->Count(), 4);
  EXPECT_EQ(list->Get(0), "");
  EXPECT_EQ(list->Get(1), std::string(255, 'a'));
  EXPECT_EQ(list->Get(2), std::string(256, 'b'));
  EXPECT_EQ(list->Get(3), "end");
  EXPECT_EQ(in.s->Position(), in.s->Size());

  Mem out;
  OneDefinition writer("Strings", out.s, false);
  list->DefineProperties(&writer);
  EXPECT_EQ(out.s->Bytes(), payload);

  // An empty list stores nothing.
  list->Clear();
  Mem none;
  OneDefinition empty("Strings", none.s, false);
  list->DefineProperties(&empty);
  EXPECT_EQ(none.s->Size(), 0);
  list->free();
}

TEST(ClassLibraryForms, FloatsMatchFreePascal) {
  const double values[] = {0.0, 1.0, -2.5, 0.1, 0.3333333333333333, 1.0e300, -1.0e-300,
                           4.9406564584124654e-324, 2.2250738585072014e-308, 1.7976931348623157e308};
  const auto file = Load("floats.bin");
  ASSERT_EQ(file.size(), std::size(values) * 11);
  Mem in(file);
  TReader r(*in.s);
  Mem out;
  TWriter w(*out.s);
  for (double v : values) {
    EXPECT_EQ(r.ReadFloat(), v);
    w.WriteFloat(v);
  }
  EXPECT_EQ(out.s->Bytes(), file);
}

TEST(ClassLibraryForms, MalformedValuesRaiseReadErrors) {
  const std::vector<std::vector<uint8_t>> cases = {
      {vaList, vaString, 5, 'a'},                        // string past the end
      {vaList, vaLString, 0xFF, 0xFF, 0xFF, 0x7F},       // huge length, nothing allocated
      {vaList, vaLString, 0xFF, 0xFF, 0xFF, 0xFF},       // negative length
      {vaList, vaInt8, 1, vaNull},                       // not a string
      {vaString, 0},                                     // no list
  };
  for (const auto& c : cases) {
    Mem in(c);
    TStringList* list = Create<TStringList>();
    OneDefinition reader("Strings", in.s, true);
    EXPECT_THROW(list->DefineProperties(&reader), EReadError);
    list->free();
  }
  // Skipping stops at the end of the data, however deep the lists.
  std::vector<uint8_t> deep(100000, vaList);
  Mem in(deep);
  TReader r(*in.s);
  EXPECT_THROW(r.SkipValue(), EReadError);
}

// x87 long double as the reference: 80 bits in the first ten bytes.
void ToX87(double v, uint8_t (&b)[kExtendedSize]) {
  long double x = v;
  std::memcpy(b, &x, kExtendedSize);
}

TEST(ExtendedFloat, AgreesWithX87BothWays) {
  static_assert(std::numeric_limits<long double>::digits == 64, "x87 extended expected");
  std::mt19937_64 rng(42);
  auto check = [](double v) {
    uint8_t ours[kExtendedSize], x87[kExtendedSize];
    DoubleToExtended(v, ours);
    ToX87(v, x87);
    ASSERT_EQ(0, std::memcmp(ours, x87, kExtendedSize)) << v;
    double back = 0;
    ASSERT_TRUE(ExtendedToDouble(ours, back));
    EXPECT_EQ(std::signbit(back), std::signbit(v));
    EXPECT_EQ(back, v);
  };
  for (double v : {0.0, -0.0, 1.0, -1.0, 0.1, 5e-324, -5e-324, 2.2250738585072014e-308, 2.225073858507201e-308,
                   std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()})
    check(v);
  for (int i = 0; i < 20000; ++i) {
    double v;
    const uint64_t bits = rng();
    std::memcpy(&v, &bits, 8);
    if (std::isfinite(v)) check(v);
  }
  // Extended values of every exponent that narrow to double: rounding, the
  // subnormal range and overflow as x87 does them.
  for (int i = 0; i < 200000; ++i) {
    uint8_t b[kExtendedSize];
    const uint64_t mant = rng() | (uint64_t{1} << 63);
    const int e = 16383 - 1100 + static_cast<int>(rng() % 2200);
    const uint16_t se = static_cast<uint16_t>(e | ((rng() & 1) << 15));
    std::memcpy(b, &mant, 8);
    std::memcpy(b + 8, &se, 2);
    long double x;
    std::memcpy(&x, b, kExtendedSize);
    const double want = static_cast<double>(x);
    double got = 0;
    if (std::isinf(want)) {
      EXPECT_FALSE(ExtendedToDouble(b, got));
    } else {
      ASSERT_TRUE(ExtendedToDouble(b, got));
      ASSERT_EQ(std::memcmp(&got, &want, 8), 0) << e << " " << mant;
    }
  }
}

TEST(ExtendedFloat, RefusesWhatIsNoFiniteDouble) {
  const std::vector<std::array<uint8_t, kExtendedSize>> bad = {
      {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F},  // infinity
      {1, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF},  // NaN
      {0, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0x7F},  // pseudo-infinity
      {0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F},  // unnormal
      {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x44},  // 2^1025
      {0, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x43},  // rounds up past the largest double
  };
  for (const auto& a : bad) {
    uint8_t b[kExtendedSize];
    std::memcpy(b, a.data(), kExtendedSize);
    double v = 7;
    EXPECT_FALSE(ExtendedToDouble(b, v));
    EXPECT_EQ(v, 7);
  }
}

}  // namespace
