// The safe Format and the number conversions beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/classes/component.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"

using namespace zefa;

namespace {

TFormatSettings Comma() {
  TFormatSettings s = TFormatSettings::EnglishUS();
  s.DecimalSeparator = ',';
  s.ThousandSeparator = '.';
  s.CurrencyString = "EUR";
  s.CurrencyFormat = 3;
  return s;
}

}  // namespace

TEST(Format, SpecifiersAsTheClassLibraryWritesThem) {
  const TFormatSettings us = TFormatSettings::EnglishUS();
  struct Case {
    const char* fmt;
    std::vector<TVarRec> args;
    const char* want;
  };
  const Case cases[] = {
      {"%d items", {3}, "3 items"},
      {"%5d|%-5d|", {42, 42}, "   42|42   |"},
      {"%.4d %.4d", {7, -7}, "0007 -0007"},
      {"%x %.4x %x", {255, 255, -1}, "FF 00FF FFFFFFFF"},
      {"%u", {-1}, "4294967295"},
      {"%0:s-%1:s-%0:s", {"a", "b"}, "a-b-a"},
      {"%1:s %s", {"a", "b", "c"}, "b c"},
      {"%*d", {5, 42}, "   42"},
      {"%.2s|%4s|", {"\xC3\xA4\xC3\xB6x", "\xC3\xA4"}, "\xC3\xA4\xC3\xB6|   \xC3\xA4|"},
      {"%f %.1f %.0f", {2.5, 2.25, 0.5}, "2.50 2.2 0"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%g %g %g", {1e20, 0.5, 100.0}, "1E20 0.5 100"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%m", {-12.5}, "($12.50)"},
      {"100%% %s", {"done"}, "100% done"},
      {"%f", {std::nan("")}, "NAN"},
      {"Timeout error while attempting to perform %0:s operation on data connection \"%1:s\".",
       {"First", "Orders"},
       "Timeout error while attempting to perform First operation on data connection \"Orders\"."},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.fmt, c.args, us), c.want) << c.fmt;
}

TEST(Format, NumbersFollowTheSettingsSeparators) {
  const TFormatSettings de = Comma();
  EXPECT_EQ(Format("%.1f", {2.25}, de), "2,2");
  EXPECT_EQ(Format("%n", {1234567.891}, de), "1.234.567,89");
  EXPECT_EQ(Format("%m", {12.5}, de), "12,50 EUR");
  EXPECT_EQ(Format("%g", {0.125}, de), "0,125");
  EXPECT_EQ(FloatToStr(1.5, de), "1,5");
  EXPECT_EQ(FloatToStrFixed(-0.125, 2, de), "-0,12");
}

TEST(Format, MismatchedTextsRaiseInsteadOfReadingGarbage) {
  const char* bad[] = {"%d", "%s %s", "%", "%q", "%5", "%2:s"};
  for (const char* f : bad) EXPECT_THROW(Format(f, {"one"}), EConvertError) << f;
  EXPECT_THROW(Format("%d", {1.5}), EConvertError);
  EXPECT_THROW(Format("%f", {1}), EConvertError);
  EXPECT_THROW(Format("%*d", {"x", 1}), EConvertError);
  // A huge width or precision is bounded, not allocated.
  EXPECT_LE(Format("%.999999999f", {1.0}).size(), 64u);
  try {
    Format("%d", {"x"});
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
  }
}

TEST(Format, TextToNumbersRejectsWhatIsNoPlainNumber) {
  const TFormatSettings de = Comma();
  double v = 0;
  EXPECT_TRUE(TryStrToFloat("1,5", v, de));
  EXPECT_DOUBLE_EQ(v, 1.5);
  EXPECT_TRUE(TryStrToFloat(" 2.5 ", v, de));
  EXPECT_DOUBLE_EQ(v, 2.5);
  EXPECT_TRUE(TryStrToFloat("-1e3", v));
  EXPECT_DOUBLE_EQ(v, -1000);
  for (const char* s : {"", "nan", "inf", "-INF", "1e999", "0x1p3", "1.5.5", "1,5", "12abc", "1,5,5"})
    EXPECT_FALSE(TryStrToFloat(s, v)) << s;
  EXPECT_FALSE(TryStrToFloat("1,5.5", v, de));
}

// Leading blanks, a sign, decimal or "$" hexadecimal digits, nothing more.
TEST(Format, IntegerText) {
  const struct {
    const char* text;
    int32_t value;  // 0 where refused (no case converts to 0)
  } cases[] = {
      {"-42", -42},         {"  42", 42},          {"+7", 7},           {"$FF", 255},        {"$ff", 255},
      {"-$10", -16},        {"$FFFFFFFF", -1},     {"$80000000", INT32_MIN}, {"-$80000000", INT32_MIN},
      {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"  -0001", -1},
      {"2147483648", 0},    {"-2147483649", 0},    {"$100000000", 0},   {"-$80000001", 0},   {"99999999999999999999", 0},
      {"12 ", 0},           {"12\t", 0},          {"0x10", 0},         {"0X10", 0},         {"4x", 0},
      {"", 0},              {" ", 0},              {"-", 0},            {"$", 0},            {"-$", 0},
      {"--5", 0},           {"+-5", 0},            {"$-5", 0},          {"- 5", 0},          {"$ 5", 0},
      {"1 2", 0},           {"12a", 0},          {"FF", 0},
  };
  for (const auto& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.value != 0) << c.text;
    if (c.value != 0) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(Component, NameIndexFollowsRenamesAndRemovals) {
  auto* owner = Create<TComponent>(nullptr);
  auto* a = Create<TComponent>(owner);
  a->SetName("First");
  a->SetName("Second");
  EXPECT_EQ(owner->FindComponent("FIRST"), nullptr);
  EXPECT_EQ(owner->FindComponent("second"), a);
  auto* b = Create<TComponent>(owner);
  b->SetName("first");  // free again
  owner->RemoveComponent(a);
  EXPECT_EQ(owner->FindComponent("Second"), nullptr);
  auto* other = Create<TComponent>(nullptr);
  other->InsertComponent(a);
  EXPECT_EQ(other->FindComponent("second"), a);
  EXPECT_EQ(a->Owner(), other);
  b->free();
  EXPECT_EQ(owner->ComponentCount(), 0);
  owner->free();
  other->free();
}

TEST(Component, PublishedNameAndTagAndAssignErrors) {
  const TClassInfo& c = TComponent::StaticClass();
  ASSERT_EQ(c.Props().size(), 2u);
  EXPECT_EQ(c.Props()[0]->Name, "Name");
  EXPECT_FALSE(c.Props()[0]->IsStored(nullptr));
  EXPECT_EQ(*c.FindProp("tag")->Default, 0);
  auto* a = Create<TComponent>(nullptr);
  auto* b = Create<TComponent>(nullptr);
  try {
    a->Assign(b);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TComponent to a TComponent");
  }
  a->free();
  b->free();
}

TEST(Component, SiblingNoticesReachOnlyThoseWhoAskedAndNestedOwners) {
  struct Watcher : TComponent {
    std::vector<std::string>* log;
    Watcher(TComponent* o, std::vector<std::string>* l, bool ask) : TComponent(o), log(l) {
      if (ask) WantOwnerNotifications();
    }
    void Notification(TComponent* c, TOperation op) override {
      log->push_back(Name() + (op == opInsert ? "+" : "-") + c->Name());
      TComponent::Notification(c, op);
    }
  };
  std::vector<std::string> log;
  auto* owner = Create<TComponent>(nullptr);
  auto* quiet = Create<Watcher>(owner, &log, false);
  quiet->SetName("Quiet");
  auto* group = Create<TComponent>(owner);
  group->SetName("Group");
  auto* deep = Create<Watcher>(group, &log, true);  // owned one level down
  deep->SetName("Deep");
  log.clear();
  auto* x = Create<TComponent>(nullptr);
  x->SetName("X");
  owner->InsertComponent(x);
  x->free();
  EXPECT_EQ(log, (std::vector<std::string>{"Deep+X", "Deep-X"}));
  owner->free();
}

// FormatFloat keeps the last picture it parsed; formats that take turns, and
// a format rewritten in place in the same buffer, must each give their own text.
TEST(Format, PicturesTakingTurnsOrRewrittenInPlaceKeepTheirOwnText) {
  struct Case {
    const char* format;
    double value;
    const char* want;
  };
  const Case cases[] = {
      {"0.00", 1.5, "1.50"},
      {"#,##0.0;(#,##0.0);'zero'", 1234.5, "1,234.5"},
      {"0.00", -2.25, "-2.25"},
      {"#,##0.0;(#,##0.0);'zero'", -1234.5, "(1,234.5)"},
      {"0.###E+00", 1500.0, "1.5E+03"},
      {"#,##0.0;(#,##0.0);'zero'", 0.0, "zero"},
      {"0.00", 0.0, "0.00"},
      {"#,##0.0;(#,##0.0);'zero'", -1234.5, "(1,234.5)"},
  };
  // Longer than any kept text.
  const std::string tail(200, 'x');
  const std::string longFormat = "0.0 '" + tail + "';(0.0)";
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) {
      EXPECT_EQ(FormatFloat(c.format, c.value), c.want) << c.format << " " << c.value;
      EXPECT_EQ(FormatFloat(longFormat, -1.5), "(1.5)");
      EXPECT_EQ(FormatFloat(longFormat, 1.5), "1.5 " + tail);
    }

  std::string buf = "0.00";
  EXPECT_EQ(FormatFloat(buf, 1.5), "1.50");
  buf[3] = '#';
  EXPECT_EQ(FormatFloat(buf, 1.5), "1.5");
  buf = "0;'minus'";
  EXPECT_EQ(FormatFloat(buf, -3.0), "minus");
  buf.replace(3, 5, "MINUS");
  EXPECT_EQ(FormatFloat(buf, -3.0), "MINUS");
  buf = "0;00";
  EXPECT_EQ(FormatFloat(buf, -3.0), "03");
  buf[1] = '0';  // one section now, not two
  EXPECT_EQ(FormatFloat(buf, -3.0), "-0003");
}

// What pictures write, pinned on the edges where the writing could slip: the
// sign and the sections, separators of either kind, padding zeros, literals,
// a second point, carries, exponents and their padding, values rounded away,
// the general form's fallbacks, and pictures whose text is longer than a
// short buffer holds.
TEST(Format, PictureTextsOnTheirEdges) {
  struct Case {
    const char* format;
    double value;
    const char* us;
    const char* comma;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"0.00", 9.995, "9.99", "9,99"},
      {"0.00", -1234567.891, "-1234567.89", "-1234567,89"},
      {"#,##0.00", -1234567.891, "-1,234,567.89", "-1.234.567,89"},
      {"#,##0.00;(#,##0.00);\"nil\"", -1234567.891, "(1,234,567.89)", "(1.234.567,89)"},
      {"#,##0.00;(#,##0.00);\"nil\"", 0.0, "nil", "nil"},
      {"0.###", 1e-5, "0.000", "0,000"},
      {"00000.00", 2.125, "00002.13", "00002,13"},
      {".00", 1234567.891, "1234567.89", "1234567,89"},
      {"\"$\"#,##0.00\" net\"", 1234567.891, "$1,234,567.89 net", "$1.234.567,89 net"},
      {"0.00E+00", 1e-20, "1.00E-20", "1,00E-20"},
      {"#.###e-0000", 1e300, "1e0300", "1e0300"},
      {"##0.0E-0", -1234567.891, "-123.5E4", "-123,5E4"},
      {"0E+0", 0.0, "0E+0", "0E+0"},
      {"'a'0'b", 2.5, "a3b", "a3b"},
      {"0.0.0", 1.5, "1.5.0", "1,5.0"},
      {"#,#", 1e16, "10,000,000,000,000,000", "10.000.000.000.000.000"},
      {"000000000000000000000000.00", 0.125, "000000000000000000000000.13", "000000000000000000000000,13"},
      {"0.00", 1e17, "1E17", "1E17"},
      {"0.00", inf, "+Inf", "+Inf"},
      {"0.00", std::nan(""), "0.00", "0,00"},
      {"#", 0.5, "1", "1"},
  };
  const TFormatSettings us = TFormatSettings::EnglishUS(), comma = Comma();
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloat(c.format, c.value, us), c.us) << c.format << " " << c.value;
    EXPECT_EQ(FormatFloat(c.format, c.value, comma), c.comma) << c.format << " " << c.value;
  }
  const std::string tail(200, 'x');
  const std::string wide = "#,##0." + std::string(40, '0') + "\"" + tail + "\"";
  const std::string places = "8910000001" + std::string(30, '0') + tail;
  EXPECT_EQ(FormatFloat(wide, -1234567.891, us), "-1,234,567." + places);
  EXPECT_EQ(FormatFloat(wide, 1234567.891, comma), "1.234.567," + places);
}
