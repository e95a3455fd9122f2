/*
 * Checks the runtime classes through small fixed examples: component ownership and names, sorted
 * and text string lists, stream reads, text encodings and date formatting. Each test builds its
 * own objects and shares no state with the others, so they can run in any order. Expected values
 * are written out as literals, so a change in behaviour shows up as a differing string, count or
 * exception.
 */
#include <gtest/gtest.h>

#include "runtime/classes/component.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_utils.h"

using namespace zefa;

TEST(Component, OwnerFreesOwnedLastFirstAndNamesAreUnique) {
  std::vector<std::string> order;
  struct Probe : TComponent {
    std::vector<std::string>* log;
    Probe(TComponent* o, std::vector<std::string>* l) : TComponent(o), log(l) {}
    // Logs the name ahead of the inherited call, while the component is still whole.
    void beforeDestruction() override {
      log->push_back(Name());
      TComponent::beforeDestruction();
    }
  };
  auto* owner = Create<TComponent>(nullptr);
  auto* a = Create<Probe>(owner, &order);
  a->SetName("Alpha");
  auto* b = Create<Probe>(owner, &order);
  b->SetName("Beta");
  // Names clash without regard to case, and a leading digit is refused. Neither failed call
  // renames b, so the lookup of "beta" still finds it.
  EXPECT_THROW(b->SetName("ALPHA"), EComponentError);
  EXPECT_THROW(b->SetName("1x"), EComponentError);
  EXPECT_EQ(owner->FindComponent("beta"), b);
  owner->free();
  EXPECT_EQ(order, (std::vector<std::string>{"Beta", "Alpha"}));
}

TEST(StringList, SortedFindAndText) {
  TStringList l;
  // Sorting is on before the first Add, so items land in order: A, b, c. That puts "C" at index 2.
  l.SetSorted(true);
  l.Add("b");
  l.Add("A");
  l.Add("c");
  l.Add("a");  // duplicate ignored, case-insensitive
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l[0], "A");
  EXPECT_EQ(l.IndexOf("C"), 2);
  TStringList t;
  t.SetText("one\r\ntwo\nthree\r");
  EXPECT_EQ(t.Count(), 3);
  EXPECT_EQ(t.Text(), "one\r\ntwo\r\nthree\r\n");
  t.SetCommaText("a,\"b c\",\"d\"\"e\"");
  EXPECT_EQ(t.Count(), 3);
  EXPECT_EQ(t[2], "d\"e");
  EXPECT_EQ(t.CommaText(), "a,\"b c\",\"d\"\"e\"");
  // A NUL byte is part of its item and never stalls the reader.
  t.SetCommaText(std::string("a\0b,c\0", 6));
  ASSERT_EQ(t.Count(), 2);
  EXPECT_EQ(t[0], std::string("a\0b", 3));
  EXPECT_EQ(t[1], std::string("c\0", 2));
}

TEST(Streams, MemoryStreamShortReadRaises) {
  TMemoryStream m;
  m.WriteValue<int32_t>(42);
  m.SetPosition(0);
  EXPECT_EQ(m.ReadValue<int32_t>(), 42);
  // The first read used up all four bytes, so nothing is left for this one.
  EXPECT_THROW(m.ReadValue<int32_t>(), EReadError);
}

TEST(Text, Utf8AndCp1252) {
  const std::string cafe = "caf\xC3\xA9 \xE2\x82\xAC";  // "café €"
  EXPECT_EQ(CharCount(cafe), 6u);
  EXPECT_EQ(CutChars(cafe, 4), "caf\xC3\xA9");
  // The é takes the fourth and fifth bytes; a limit of four would split it, so the cut falls back
  // to three.
  EXPECT_EQ(CutBytes(cafe, 4), "caf");
  EXPECT_EQ(Utf8ToCp1252(cafe), "caf\xE9 \x80");
  EXPECT_EQ(Cp1252ToUtf8("caf\xE9 \x80"), cafe);
  // Token bytes survive as single characters.
  const std::string tok = "\xFD$PKCM11";
  EXPECT_TRUE(IsValidUtf8Text(tok));
  EXPECT_EQ(TextFromFile(tok), tok);
  EXPECT_EQ(CharCount(tok), 8u);
  EXPECT_EQ(PrevCharStart(cafe, cafe.size()), cafe.size() - 3);
}

TEST(FormatDateTime, ClassLibraryFormats) {
  const TFormatSettings s = TFormatSettings::EnglishUS();
  const TDateTime d = EncodeDate(2026, 3, 7) + EncodeTime(14, 5, 9, 0);
  // The meaning of mm depends on its place: after hh it gives minutes (05), elsewhere the month
  // (03).
  struct Case { const char* fmt; const char* want; } cases[] = {
      {"ddddd", "3/7/2026"},
      {"dddddd", "Saturday, March 07, 2026"},
      {"mm/dd/yy", "03/07/26"},
      {"dd/mm/yy", "07/03/26"},
      {"t", "2:05 PM"},
      {"tt", "2:05:09 PM"},
      {"hh:nn ampm", "02:05 PM"},
      {"hh:nn", "14:05"},
      {"yyyy-mm-dd hh:mm:ss", "2026-03-07 14:05:09"},
  };
  for (auto& c : cases) EXPECT_EQ(FormatDateTime(c.fmt, d, s), c.want) << c.fmt;
  // Saturday is 7, as days count from Sunday = 1.
  EXPECT_EQ(DayOfWeek(d), 7);
  int y, m, dd;
  DecodeDate(EncodeDate(1899, 12, 30), y, m, dd);
  EXPECT_EQ(y * 10000 + m * 100 + dd, 18991230);
  // A value far beyond any calendar date formats as empty text instead of throwing.
  EXPECT_EQ(FormatDateTime("c", 1e300, s), "");
}
