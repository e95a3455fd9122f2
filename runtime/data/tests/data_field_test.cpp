// The thirteen field classes over real row blocks: text and typed values,
// the null rule of each class, display formats over display texts, and the
// conversions that must not overflow.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/data/tests/view_fixture.h"

namespace zefa {
namespace {

using testing::MakeView;

// The order matters: kValues and the rows given to Make are matched to these columns by position,
// and the tests edit cells by index, such as Rows[0][3] for F. A new column needs a new value in
// every row below, and the 13 in the null test must grow too.
const std::vector<TZefaMemoryDataView::TColumn> kColumns = {
    {"S", dtString},      {"I", dtInteger},   {"B", dtBoolean}, {"F", dtFloat},     {"C", dtCurrency},
    {"D", dtBCD},         {"DA", dtDate},     {"TI", dtTime},   {"DT", dtDateTime}, {"BL", dtBlob},
    {"M", dtMemo},        {"G", dtGraphic},   {"I64", dtInt64}};
// Dates are day numbers with the time as a fraction of a day: 44270 is 3/15/2021, 0.75 is 18:00
// and 44270.5 is noon on that date.
const std::vector<std::string> kValues = {"abc",   "1234",    "1",     "1.23456", "12.5", "7.25",       "44270",
                                          "0.75",  "44270.5", "xyz",   "memo",    "",     "9000000000"};
// A cell holding this text is null in the fixture's view. An empty cell is not, as the graphic
// column in kValues shows.
const std::string N = "\x01";

struct FieldTest : ::testing::Test {
  testing::TViewPtr view;
  // A second call within a test replaces the view, so field pointers fetched before it must not be
  // used afterwards.
  void Make(const std::vector<std::vector<std::string>>& rows) {
    view = MakeView("V", kColumns, rows);
    view->First();
  }
  TZefaDataField* F(const std::string& n) { return view->FieldByName(n); }
  // Yields null if the field is of another class. The callers use the result unchecked, so T has
  // to fit the column.
  template <class T>
  T* As(const std::string& n) { return dynamic_cast<T*>(F(n)); }
};

TEST_F(FieldTest, ClassesFollowTheColumnTypes) {
  Make({kValues});
  for (size_t i = 0; i < kColumns.size(); ++i) {
    TZefaDataField* f = F(kColumns[i].Name);
    ASSERT_TRUE(f) << kColumns[i].Name;
    EXPECT_EQ(f->DataType(), kColumns[i].Type);
    // Addresses are compared, so the field must report the very class object registered for its
    // column type, not merely an equal one.
    EXPECT_EQ(&f->ClassType(), &DataFieldClass(kColumns[i].Type));
    EXPECT_EQ(f->Name(), "V" + kColumns[i].Name);
  }
}

TEST_F(FieldTest, ValuesTextsAndSizes) {
  Make({kValues});
  struct Case {
    const char* Field;
    const char* Text;
    int32_t Size;
  };
  // Strings, blobs and memos report the length of their content, the other types a fixed width.
  // The graphic has size 0 and is still neither null nor without a blob pointer.
  const Case cases[] = {{"S", "abc", 3},          {"I", "1234", 4},
                        {"B", "True", 1},         {"F", "1.23456", 10},
                        {"C", "12.5", 8},         {"D", "7.25", 8},
                        {"DA", "3/15/2021", 8},   {"TI", "6:00 PM", 8},
                        {"DT", "3/15/2021 12:00:00 PM", 8},
                        {"BL", "xyz", 3},         {"M", "memo", 4},
                        {"G", "(Graphic)", 0},    {"I64", "9000000000", 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(F(c.Field)->AsString(), c.Text) << c.Field;
    EXPECT_EQ(F(c.Field)->DataSize(), c.Size) << c.Field;
    EXPECT_FALSE(F(c.Field)->IsNull()) << c.Field;
    EXPECT_TRUE(F(c.Field)->AsBlob()) << c.Field;
  }
  // Currency values are integers counting ten-thousandths, so 1234 becomes 1234 * 10000 =
  // 12340000.
  EXPECT_EQ(F("I")->AsCurrency().Value, 12340000);
  EXPECT_EQ(F("I")->AsFloat(), 1234);
  EXPECT_EQ(F("F")->AsCurrency().Value, 12346);  // 1.23456 to the nearest ten-thousandth
  EXPECT_EQ(F("F")->AsInteger(), 1);
  // Pins 12 rather than 13 for 12.5, so a conversion that rounds halves up would fail here.
  EXPECT_EQ(F("C")->AsInteger(), 12);
  EXPECT_EQ(F("C")->AsFloat(), 12.5);
  EXPECT_EQ(F("D")->AsCurrency().Value, 72500);
  EXPECT_EQ(F("DT")->AsDate(), 44270);
  EXPECT_EQ(F("DT")->AsTime(), 0.5);
  EXPECT_EQ(F("DT")->AsFloat(), 44270.5);
  EXPECT_EQ(F("DA")->AsTime(), 0);
  EXPECT_EQ(F("TI")->AsDate(), 0);
  EXPECT_EQ(F("TI")->AsDateTime(), 0.75);
  // 9000000000 - 2 * 4294967296 = 410065408. A wide integer wraps here, while a float out of range
  // gives 0 in the overflow test below.
  EXPECT_EQ(F("I64")->AsInteger(), 410065408);  // the low 32 bits
  EXPECT_EQ(F("I64")->AsCurrency().Value, 90000000000000);
  EXPECT_TRUE(F("B")->AsBoolean());
  // A string field's text read as numbers.
  EXPECT_EQ(F("S")->AsInteger(), 0);
}

TEST_F(FieldTest, NullValuesReadTheNullText) {
  Make({std::vector<std::string>(13, N)});
  for (const auto& c : kColumns) {
    TZefaDataField* f = F(c.Name);
    EXPECT_TRUE(f->IsNull());
    EXPECT_EQ(f->DataSize(), 0) << c.Name;
    EXPECT_EQ(f->AsBlob(), nullptr) << c.Name;
    f->SetNullText("-");
    EXPECT_EQ(f->AsString(), "-") << c.Name;
  }
  // While a field is null its typed reads parse the null text, so 5 also reads as the currency
  // value 50000. Text that is no number, such as x below, reads as 0.
  F("I")->SetNullText("5");
  EXPECT_EQ(F("I")->AsInteger(), 5);
  EXPECT_EQ(F("I")->AsCurrency().Value, 50000);
  F("I64")->SetNullText("$FF");  // decimal only
  EXPECT_EQ(F("I64")->AsInt64(), 0);
  F("F")->SetNullText("2.5");
  EXPECT_EQ(F("F")->AsFloat(), 2.5);
  F("C")->SetNullText("x");
  EXPECT_EQ(F("C")->AsCurrency().Value, 0);
  // One null text with both parts serves both classes: the date field takes the day 44270, the
  // time field only the fraction 0.75.
  F("DA")->SetNullText("3/15/2021 6:00 PM");
  EXPECT_EQ(F("DA")->AsDate(), 44270);
  F("TI")->SetNullText("3/15/2021 6:00 PM");
  EXPECT_EQ(F("TI")->AsTime(), 0.75);
  // A Boolean is true while null exactly when the null text is its true text.
  auto* b = As<TZefaBooleanField>("B");
  b->SetNullText("");
  EXPECT_TRUE(b->AsBoolean());
  // Only the true text changes here, so it no longer equals the null text and the field turns
  // false until the null text becomes Yes as well.
  b->SetTextTrue("Yes");
  EXPECT_FALSE(b->AsBoolean());
  b->SetNullText("Yes");
  EXPECT_TRUE(b->AsBoolean());
  // An empty view makes every field null, whatever the row says.
  Make({kValues});
  // The row still holds 1234 for I, yet the field has to read 0.
  view->Empty = true;
  EXPECT_TRUE(F("S")->IsNull());
  EXPECT_EQ(F("I")->AsInteger(), 0);
}

TEST_F(FieldTest, DisplayFormatWinsOverTheDisplayTextWhichWinsOverTheValue) {
  Make({kValues});
  view->Rows[0][1].Display = "one thousand";
  view->Rows[0][2].Display = "yes";
  view->Rows[0][0].Display = "shown";
  // The cells were edited behind the view's back, so the row is read again before the fields are
  // asked.
  view->First();
  EXPECT_EQ(F("I")->AsString(), "one thousand");
  EXPECT_EQ(F("S")->AsString(), "shown");
  EXPECT_EQ(F("B")->AsString(), "yes");
  // For a Boolean the true text plays the part of a display format: once set, it hides the row's
  // display text yes.
  As<TZefaBooleanField>("B")->SetTextTrue("Ja");
  EXPECT_EQ(F("B")->AsString(), "Ja");
  struct Case {
    const char* Field;
    const char* Format;
    const char* Text;
  };
  const Case cases[] = {{"I", "#,##0", "1,234"},           {"F", "0.00", "1.23"},
                        {"C", "$#,##0.00", "$12.50"},      {"D", "0.0", "7.3"},
                        {"DA", "yyyy-mm-dd", "2021-03-15"}, {"TI", "hh:nn", "18:00"},
                        {"DT", "d mmm h:nn", "15 Mar 12:00"}, {"I64", "#,##0", "9,000,000,000"}};
  for (const Case& c : cases) {
    As<TZefaFormattedField>(c.Field)->SetDisplayFormat(c.Format);
    EXPECT_EQ(F(c.Field)->AsString(), c.Text) << c.Field;
  }
}

TEST_F(FieldTest, HostileValuesConvertWithoutOverflow) {
  // By position: F is 1e30, DA is 1e300, TI is -5.25 and I64 is the largest 64-bit integer. That
  // last one times 10000 no longer fits 64 bits, so its currency value is 0.
  Make({{"", "1", "1", "1e30", "1", "1", "1e300", "-5.25", "1", "", "", "", "9223372036854775807"}});
  EXPECT_EQ(F("F")->AsInteger(), 0);
  EXPECT_EQ(F("F")->AsInt64(), 0);
  EXPECT_EQ(F("F")->AsCurrency().Value, 0);
  EXPECT_EQ(F("I64")->AsCurrency().Value, 0);
  EXPECT_EQ(F("DA")->AsString(), "");        // beyond the calendar: no text, no crash
  // -5.25 has the fraction 0.25 once the sign is dropped, a quarter of a day after midnight.
  EXPECT_EQ(F("TI")->AsString(), "6:00 AM");  // the fraction of a negative date counts from midnight
  // A NaN in the row formats and converts without reaching an integer.
  view->Rows[0][3].Value = "nan";
  view->First();
  EXPECT_EQ(F("F")->AsString(), "Nan");
  EXPECT_EQ(F("F")->AsInteger(), 0);
}

TEST(DataFieldName, BracketsAndFullNameFollow) {
  testing::TViewPtr v(Create<TZefaMemoryDataView>(nullptr));
  auto* f = Create<TZefaStringField>(v.get());
  f->SetFieldName("Cust No");
  // A name with a blank is bracketed so that it reads as one name in a data expression. The full
  // name stays without brackets.
  EXPECT_EQ(f->GetFieldName(), "<Cust No>");
  EXPECT_EQ(f->GetFullName(), "Cust No");
  f->SetFieldName("Name");
  EXPECT_EQ(f->GetFieldName(), "Name");
  EXPECT_EQ(f->GetFullName(), "Name");
  f->SetFullName("Customer");
  // The full name was set explicitly to something else, so from here on a new field name leaves it
  // alone.
  f->SetFieldName("Other");
  EXPECT_EQ(f->GetFullName(), "Customer");
  EXPECT_EQ(f->GetSize(), 10);
}

}  // namespace
}  // namespace zefa
