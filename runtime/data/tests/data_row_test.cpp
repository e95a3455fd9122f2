// Row blocks: what the builder writes is what the rows read back, display
// texts only where they add something, room for any number of columns, and
// damaged blocks read as null instead of reading outside.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/classes/extended_float.h"
#include "runtime/data/data_view.h"

namespace zefa {
namespace {

int32_t At(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

TEST(DataRow, BuilderWritesDirectoryTextsAndValuesInOrder) {
  TZefaDataBuffer b;
  b.BeginRow(4);
  b.AddString("", "abc");        // no text
  b.AddInteger("42", 42);        // text equal to the value: dropped
  b.AddInteger("forty", 40);     // kept, before the value
  b.AddNull();
  TZefaDataRow row;
  row.Assign(b.RowData(), b.RowSize());
  ASSERT_EQ(row.BufferSize, 32 + (4 + 3) + 4 + (4 + 5) + 4);
  EXPECT_EQ(At(row.Buffer + 0), 32);   // value of column 0 right after the directory
  EXPECT_EQ(At(row.Buffer + 4), 0);
  EXPECT_EQ(At(row.Buffer + 12), 0);   // column 1: no text
  EXPECT_EQ(At(row.Buffer + 20), 43);  // column 2: text first ...
  EXPECT_EQ(At(row.Buffer + 16), 52);  // ... then its value
  EXPECT_EQ(At(row.Buffer + 24), -1);  // null
  int32_t len = 0;
  const uint8_t* s = row.CountedValue(0, len);
  ASSERT_TRUE(s);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s), 3), "abc");
  EXPECT_EQ(row.DisplayText(2), "forty");
  EXPECT_EQ(At(row.ValueOf(2)), 40);
  EXPECT_EQ(row.ValueOf(3), nullptr);
  EXPECT_EQ(row.TextOf(0), nullptr);

  TZefaDataRow other;
  row.MoveTo(&other);
  EXPECT_EQ(row.Buffer, nullptr);
  EXPECT_EQ(row.BufferSize, 0);
  EXPECT_EQ(other.DisplayText(2), "forty");
}

// A display text is written only where it says something the value does
// not: for integers where it is not the number's own text, for strings
// where its bytes differ from the value's (the same bytes in one place or
// in two).
TEST(DataRow, DisplayTextsAreKeptOnlyWhereTheyDiffer) {
  struct Case {
    const char* Text;
    int32_t Value;
    bool Kept;
  };
  const Case cases[] = {{"-7", -7, false},  {"-2147483648", INT32_MIN, false}, {"2147483647", INT32_MAX, false},
                        {"07", 7, true},    {"+7", 7, true},                   {"7 ", 7, true},
                        {"-0", 0, true},    {"", 5, false}};
  for (const Case& c : cases) {
    TZefaDataBuffer b;
    b.BeginRow(1);
    b.AddInteger(c.Text, c.Value);
    TZefaDataRow row;
    row.Assign(b.RowData(), b.RowSize());
    EXPECT_EQ(row.TextOf(0) != nullptr, c.Kept) << c.Text;
    EXPECT_EQ(row.DisplayText(0), c.Kept ? c.Text : "") << c.Text;
    ASSERT_TRUE(row.ValueOf(0, 4)) << c.Text;
    EXPECT_EQ(At(row.ValueOf(0, 4)), c.Value) << c.Text;
  }
  const std::string value = "Alpha", copy = value, other = "alpha";
  const std::string_view inPlace(value);
  TZefaDataBuffer b;
  b.BeginRow(3);
  b.AddString(inPlace, inPlace);
  b.AddString(copy, value);
  b.AddString(other, value);
  TZefaDataRow row;
  row.Assign(b.RowData(), b.RowSize());
  EXPECT_EQ(row.TextOf(0), nullptr);
  EXPECT_EQ(row.TextOf(1), nullptr);
  EXPECT_EQ(row.DisplayText(2), "alpha");
  for (int c = 0; c < 3; ++c) {
    int32_t len = 0;
    const uint8_t* p = row.CountedValue(c, len);
    ASSERT_TRUE(p);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(len)), "Alpha") << c;
  }
}

TEST(DataRow, ManyColumnsGrowTheBlockBeforeTheDirectory) {
  TZefaDataBuffer b;
  b.BeginRow(3000);  // a directory of 24000 bytes, far beyond the first block
  for (int i = 0; i < 3000; ++i) b.AddInteger("", i);
  TZefaDataRow row;
  row.Assign(b.RowData(), b.RowSize());
  EXPECT_EQ(row.BufferSize, 3000 * 12);
  EXPECT_EQ(At(row.ValueOf(2999, 4)), 2999);
}

TEST(DataRow, DamagedBlocksReadAsNull) {
  TZefaDataBuffer b;
  b.BeginRow(2);
  b.AddString("shown", "value");
  b.AddInteger("", 7);
  std::vector<uint8_t> block(b.RowData(), b.RowData() + b.RowSize());
  auto row = [&](auto&& patch) {
    std::vector<uint8_t> copy = block;
    patch(copy);
    auto r = std::make_unique<TZefaDataRow>();
    r->Assign(copy.data(), static_cast<int32_t>(copy.size()));
    return r;
  };
  auto put = [](std::vector<uint8_t>& v, size_t at, int32_t x) { std::memcpy(v.data() + at, &x, 4); };
  int32_t len = 0;
  // A column beyond the directory, a negative column, an offset past the end.
  auto r1 = row([](auto&) {});
  EXPECT_EQ(r1->ValueOf(2), nullptr);
  EXPECT_EQ(r1->ValueOf(-1), nullptr);
  EXPECT_EQ(r1->ValueOf(1, 4 + static_cast<int32_t>(block.size())), nullptr);
  auto r2 = row([&](auto& v) { put(v, 8, static_cast<int32_t>(block.size()) - 2); });
  EXPECT_EQ(r2->ValueOf(1, 4), nullptr);
  // A length running past the block, a text offset outside it.
  auto r3 = row([&](auto& v) { put(v, static_cast<size_t>(At(block.data())), 1 << 30); });
  EXPECT_EQ(r3->CountedValue(0, len), nullptr);
  EXPECT_EQ(len, 0);
  auto r4 = row([&](auto& v) { put(v, 4, 1 << 30); });
  EXPECT_EQ(r4->DisplayText(0), "");
  // A block too short for its own directory.
  TZefaDataRow tiny;
  tiny.Assign(block.data(), 6);
  EXPECT_EQ(tiny.ValueOf(0), nullptr);
  EXPECT_EQ(tiny.TextOf(0), nullptr);
}

// On x86-64 g++'s long double is the x87 format itself: the codec must agree
// with it bit for bit, both ways.
TEST(ExtendedFloat, LongDoublePathAgreesWithTheHardwareFormat) {
  const long double values[] = {0.0L, -0.0L, 1.0L, -2.5L, 1.0L / 3.0L, 0.1L, 1e4000L, -1e-4000L,
                                std::numeric_limits<long double>::denorm_min(),
                                std::numeric_limits<long double>::min() / 3,
                                std::numeric_limits<long double>::max(),
                                std::numeric_limits<long double>::infinity(),
                                -std::numeric_limits<long double>::infinity()};
  for (long double v : values) {
    uint8_t hw[16] = {}, ours[kExtendedSize];
    std::memcpy(hw, &v, sizeof v);
    LongDoubleToExtended(v, ours);
    EXPECT_EQ(std::memcmp(hw, ours, kExtendedSize), 0) << static_cast<double>(v);
    long double back = 0;
    EXPECT_TRUE(ExtendedToLongDouble(ours, back));
    EXPECT_EQ(std::memcmp(&back, &v, kExtendedSize), 0) << static_cast<double>(v);
  }
  uint8_t nan[kExtendedSize];
  LongDoubleToExtended(std::numeric_limits<long double>::quiet_NaN(), nan);
  long double n = 0;
  EXPECT_TRUE(ExtendedToLongDouble(nan, n));
  EXPECT_TRUE(std::isnan(n));
  // An unnormal (exponent set, integer bit clear) is refused and reads NaN.
  const uint8_t unnormal[kExtendedSize] = {0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F};
  EXPECT_FALSE(ExtendedToLongDouble(unnormal, n));
  EXPECT_TRUE(std::isnan(n));
  // A pseudo-denormal decodes as the hardware reads it.
  const uint8_t pseudo[kExtendedSize] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0};
  long double hw = 0;
  std::memcpy(&hw, pseudo, kExtendedSize);
  EXPECT_TRUE(ExtendedToLongDouble(pseudo, n));
  EXPECT_EQ(n, hw);
}

}  // namespace
}  // namespace zefa
