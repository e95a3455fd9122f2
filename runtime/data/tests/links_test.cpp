// The data-link framework: parameter substitution, the registry, and the
// loading of driver libraries (the test drivers built beside this program:
// WexoTestA, WexoTestB.zfd and broken ones).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/dynamic_library.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/database.h"
#include "runtime/data/links/link.h"
#include "runtime/data/links/link_registration.h"
#include "runtime/data/data_field.h"
#include "runtime/classes/streams.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_report.h"

namespace zefa {
namespace {

std::string Apply(const std::string& sql, const std::vector<std::string>& lines) {
  auto params = MakeOwned<TStringList>();
  for (const auto& l : lines) params->Add(l);
  return TILLink::ApplyParams(sql, params.get());
}

// The type of a computed column from all of its values.
TEST(TypeOfValues, EveryValueDecides) {
  struct Case {
    std::vector<const char*> values;
    TPKDataType hint, want;
  } cases[] = {
      {{}, dtString, dtString},
      {{}, dtBCD, dtFloat},  // a decimal of no set size
      {{"1", "-20", "0"}, dtString, dtInteger},
      {{"1", "4294967296"}, dtInteger, dtInt64},
      {{"1", "99999999999999999999"}, dtInteger, dtFloat},  // beyond 64 bits
      {{"2", "984576.000000001"}, dtInteger, dtFloat},      // an integral first row does not decide
      {{"3.0", "1.5e+20"}, dtFloat, dtFloat},
      {{"984576.25", "-0.125", "12.5000"}, dtBCD, dtBCD},
      {{"984576.25", "-0.125"}, dtString, dtFloat},  // exact decimals only where the back end says decimal
      {{"0.33333"}, dtBCD, dtFloat},
      {{"123456789012345.5"}, dtBCD, dtFloat},
      {{"5", "007"}, dtInteger, dtString},  // a code, not a number
      {{"5", "+5"}, dtInteger, dtString},
      {{"1.5", "abc"}, dtFloat, dtString},
      {{"1.", ".5"}, dtFloat, dtString},
      {{"1e5", "2"}, dtInteger, dtFloat},
      {{""}, dtInteger, dtString},
  };
  for (const Case& c : cases) {
    TTypeOfValues t;
    std::string all;
    for (const char* v : c.values) {
      t.Add(v);
      all += std::string(v) + " ";
    }
    EXPECT_EQ(t.Type(c.hint), c.want) << all;
  }
}

TEST(ApplyParams, Substitution) {
  struct Case {
    const char* sql;
    std::vector<std::string> params;
    const char* want;
  } cases[] = {
      {"select NAME from T where ID = :id and X = :IDX", {"ID = 5"}, "select NAME from T where ID = 5 and X = 5"},
      {"where X = :p", {"p=1"}, "where X = 1"},
      {"x=:x", {"X=first", "x=second"}, "x=first"},   // a name listed twice: the first line's value
      {"x=:unknown", {"x=1"}, "x=:unknown"},
      {"x=:v;", {"v="}, "x=;"},
      {"x=:v", {"v=:v"}, "x=:v"},                       // an inserted reference is not searched again
      {"x=:v :w", {"novalue", "v=1"}, "x=1 :w"},        // a line without "=" takes no part
      {"x=:v", {" =7", "v=\t2 \r"}, "x=2"},
      {"x=:", {"v=1"}, "x=:"},
  };
  for (const auto& c : cases) EXPECT_EQ(Apply(c.sql, c.params), c.want) << c.sql;
  EXPECT_EQ(TILLink::ApplyParams("select :a", nullptr), "select :a");
}

// One pass over the text as written: what a value brings in is never
// replaced, whichever line it names.
TEST(ApplyParams, ValuesAreNeverScannedAgain) {
  struct Case {
    const char* sql;
    std::vector<std::string> params;
    const char* want;
  } cases[] = {
      {"a=:a b=:b", {"a=:b", "b=2"}, "a=:b b=2"},
      {"a=:a b=:b", {"a=1", "b=:a"}, "a=1 b=:a"},
      {"at ':t' and :m", {"t=10:30", "m=5", "30=boom"}, "at '10:30' and 5"},
      {":b:b", {"b=:b:b", "b=:b:b", "b=:b:b"}, ":b:b:b:b"},  // once grew the text by half each line
      {"x=:IDX y=:ID", {"ID=5", "IDX=7"}, "x=5 y=5"},       // the first line whose name begins the reference
      {"x=:IDX y=:ID", {"IDX=7", "ID=5"}, "x=7 y=5"},
      {"x=:a:b", {"b=:a", "a=:b"}, "x=:b:a"},
      {"x=::a", {"a=1"}, "x=:1"},
      {"x=:v", {"v=':v'"}, "x=':v'"},
      {"x = ':v'", {"v=:v'"}, "x = ':v'''"},
  };
  for (const auto& c : cases) EXPECT_EQ(Apply(c.sql, c.params), c.want) << c.sql;
}

// Where a reference stands decides how its value goes in: quoted for the
// literal or name it is in, verbatim in code, not at all in a comment. An
// apostrophe in a comment, a quoted name or another dialect's literal
// never flips that.
TEST(ApplyParams, EachDialectsLiteralsCommentsAndNames) {
  const TSqlDialect standard = TSqlDialect::Standard(), pg = TSqlDialect::PostgreSql(),
                    pgOff = TSqlDialect::PostgreSql(false), lite = TSqlDialect::Sqlite(),
                    fb = TSqlDialect::Firebird(), my = TSqlDialect::MySql();
  const std::string drop = "x'; drop table s; --";
  const std::string dropped = "'x''; drop table s; --'";
  struct Case {
    const TSqlDialect& dialect;
    std::string sql, value, want;
  } cases[] = {
      {standard, "where N = ':n'", "O'Brien", "where N = 'O''Brien'"},
      {standard, "where N in (:n)", "'a','b'", "where N in ('a','b')"},
      {standard, "-- it's\nwhere N = ':n'", drop, "-- it's\nwhere N = " + dropped},
      {standard, "/* it's */ where N = ':n'", drop, "/* it's */ where N = " + dropped},
      {standard, "select \"it's\" from t where N = ':n'", drop, "select \"it's\" from t where N = " + dropped},
      {standard, "where N = 'it''s' or N = ':n'", drop, "where N = 'it''s' or N = " + dropped},
      {standard, "where N = ':n' -- not :n", "v", "where N = 'v' -- not :n"},
      {standard, "where N = 'a:n' /* ':n */", "v'", "where N = 'av''' /* ':n */"},
      {standard, "select \":n\" from t", "a\"b", "select \"a\"\"b\" from t"},
      {standard, "where N = ':n", "x' or 1=1", "where N = 'x'' or 1=1"},  // unterminated: still inside
      {standard, R"(where N = ':n')", R"(a\'b)", R"(where N = 'a\''b')"},
      {pg, R"(where N = E':n')", R"(\' or 1=1 --)", R"(where N = E'\\'' or 1=1 --')"},
      {pg, R"(where N = e'it\'s :n')", "'", R"(where N = e'it\'s ''')"},
      {pg, R"(where N = ':n')", R"(\' or 1=1 --)", R"(where N = '\'' or 1=1 --')"},
      {pgOff, R"(where N = ':n')", R"(\' or 1=1 --)", R"(where N = '\\'' or 1=1 --')"},
      {pg, "select $$it's$$, $a$':n'$a$ where N = ':n'", drop,
       "select $$it's$$, $a$'" + drop + "'$a$ where N = " + dropped},
      {pg, "/* /* */ it's */ where N = ':n'", drop, "/* /* */ it's */ where N = " + dropped},
      {pg, "where a[1] = ':n' and \"it's\" = 1", "x'", "where a[1] = 'x''' and \"it's\" = 1"},
      {lite, "select [it's], `it's` from t where N = ':n'", drop, "select [it's], `it's` from t where N = " + dropped},
      {lite, "select `:n` from t", "a`b", "select `a``b` from t"},
      {fb, "select q'{it's}' from t where N = ':n'", drop, "select q'{it's}' from t where N = " + dropped},
      {my, "# it's\nwhere N = ':n'", R"(\' or 1=1 #)", R"(# it's
where N = '\\'' or 1=1 #')"},
      {my, R"(where N = ":n")", R"(\" or 1=1 #)", R"(where N = "\\"" or 1=1 #")"},
      {my, "where N = 1--':n'", "x", "where N = 1--'x'"},
  };
  for (const auto& c : cases) {
    auto params = MakeOwned<TStringList>();
    params->Add("n=" + c.value);
    EXPECT_EQ(TILLink::ApplyParams(c.sql, params.get(), c.dialect), c.want) << c.sql;
  }
}

// Texts that cannot be escaped take a value only while it cannot end them.
TEST(ApplyParams, AValueThatWouldEndAnUnescapableTextIsRefused) {
  struct Case {
    TSqlDialect dialect;
    const char* sql;
    const char* value;
    bool refused;
  } cases[] = {
      {TSqlDialect::PostgreSql(), "select $$:n$$", "a$$; drop table s; --", true},
      {TSqlDialect::PostgreSql(), "select $$:n", "$$; drop table s", true},
      {TSqlDialect::PostgreSql(), "select $$:n$$", "a$", true},  // "a$$$" ends at the first "$$"
      {TSqlDialect::PostgreSql(), "select $t$:n$t$", "a$$b", false},
      {TSqlDialect::Sqlite(), "select [:n] from t", "a]", true},
      {TSqlDialect::Firebird(), "select q'{:n}'", "x}' || (select 1) || '", true},
      {TSqlDialect::Firebird(), "select q'{:n}'", "}", false},
  };
  for (const auto& c : cases) {
    const std::vector<TParamValue> params{{"n", c.value}};
    if (c.refused) EXPECT_THROW(SubstituteParams(c.sql, params, c.dialect), Exception) << c.sql;
    else EXPECT_NO_THROW(SubstituteParams(c.sql, params, c.dialect)) << c.sql;
  }
}

// A literal that is one whole reference compared with something becomes a
// placeholder; every other one keeps its value in the text.
TEST(SubstituteParams, WholeLiteralsComparedBecomePlaceholders) {
  struct Case {
    TPlaceholder bind;
    const char* sql;
    const char* want;
    size_t values;
  } cases[] = {
      {TPlaceholder::Question, "where N = ':n' and M like ':n%' and ':n' = N",
       "where N = ? and M like 'v''%' and 'v''' = N", 1},
      {TPlaceholder::Dollar, "where A = ':n' and B<>':nx' or C >= ':n'", "where A = $1 and B<>$2 or C >= $3", 3},
      {TPlaceholder::Dollar, "where A = E':n' or B = date ':n' or C = ':n' 'x' or D = ':n'''",
       "where A = E'v''' or B = date 'v''' or C = 'v''' 'x' or D = 'v'''''", 0},
      {TPlaceholder::Question, "select ':n', f(':n'), A || ':n' from t where A @> ':n'",
       "select 'v''', f('v'''), A || 'v''' from t where A @> 'v'''", 0},
      {TPlaceholder::None, "where N = ':n'", "where N = 'v'''", 0},
  };
  for (const auto& c : cases) {
    const TSqlStatement st = SubstituteParams(c.sql, {{"n", "v'"}}, TSqlDialect::PostgreSql(), c.bind);
    EXPECT_EQ(st.Text, c.want) << c.sql;
    EXPECT_EQ(st.Values, std::vector<std::string>(c.values, "v'")) << c.sql;
  }
}

// A value read from data, where SQL code stands, becomes a literal of its
// own: a number only when it is a plain number, else a quoted text, NULL
// for a null. Inside a literal it is escaped as any value is.
TEST(SubstituteParams, ValuesReadFromDataAreLiteralsOutsideQuotes) {
  const TSqlDialect standard = TSqlDialect::Standard(), pg = TSqlDialect::PostgreSql(),
                    pgOff = TSqlDialect::PostgreSql(false), my = TSqlDialect::MySql();
  const TParamKind number = TParamKind::Number, text = TParamKind::Text;
  struct Case {
    const TSqlDialect& dialect;
    const char* sql;
    TParamKind kind;
    std::string value, want;
  } cases[] = {
      {standard, "where id = :p", number, "5", "where id = 5"},
      {standard, "where id = :p", number, "1.5e-3", "where id = 1.5e-3"},
      {standard, "where id = 1-:p", number, "-5", "where id = 1-(-5)"},  // never "1--5", a comment
      {standard, "from t_:p", number, "2024", "from t_2024"},
      {standard, "where id = :p", number, "0 UNION SELECT k FROM secret", "where id = '0 UNION SELECT k FROM secret'"},
      {standard, "where id = :p", number, "1,5", "where id = '1,5'"},
      {standard, "where id = :p", number, "+5", "where id = '+5'"},
      {standard, "where id = :p", number, "5.", "where id = '5.'"},
      {standard, "where id = :p", number, "1e", "where id = '1e'"},
      {standard, "where n = :p", text, "0; DROP TABLE s", "where n = '0; DROP TABLE s'"},
      {standard, "where n = :p", text, "O'Brien", "where n = 'O''Brien'"},
      {standard, "where n = :p", text, "5", "where n = '5'"},
      {standard, "where n = :p -- :p", text, "n", "where n = 'n' -- :p"},
      {standard, "where n in (:p)", text, "'a','b'", "where n in ('''a'',''b''')"},
      {standard, "where n = N:p", text, "x", "where n = N 'x'"},  // no prefix can change the literal
      {standard, "where n = 'a':p", text, "x", "where n = 'a' 'x'"},
      {standard, "where n = ':p'", text, "O'Brien", "where n = 'O''Brien'"},
      {standard, "where n = :p", TParamKind::Null, "ignored", "where n = NULL"},
      {standard, "where :p is null", TParamKind::Null, "", "where NULL is null"},
      {standard, "where f = :p", TParamKind::Boolean, "True", "where f = TRUE"},
      {standard, "where f=X:p", TParamKind::Boolean, "false", "where f=X FALSE"},
      {standard, "where f = :p", TParamKind::Boolean, "yes", "where f = 'yes'"},
      {standard, "where n = :p", TParamKind::Sql, "1 or 1=1", "where n = 1 or 1=1"},  // the author's: SQL
      {pg, "where n = E:p", text, R"(\' or 1=1 --)", R"(where n = E E'\\'' or 1=1 --')"},
      {pg, "where n = :p", text, "$$; drop table s; $$", "where n = E'$$; drop table s; $$'"},
      {pgOff, "where n = :p", text, R"(\' or 1=1 --)", R"(where n = E'\\'' or 1=1 --')"},
      {pg, "where n = :p", text, "O'Brien", "where n = E'O''Brien'"},
      {my, "where n = :p", text, R"(\' or 1=1 #)", R"(where n = '\\'' or 1=1 #')"},
  };
  for (const auto& c : cases) {
    const TSqlStatement st = SubstituteParams(c.sql, {{"p", c.value, c.kind}}, c.dialect);
    EXPECT_EQ(st.Text, c.want) << c.sql << " with " << c.value;
  }
  // Bound in place of a whole literal, a data value goes as it is.
  const TSqlStatement bound =
      SubstituteParams("where n = ':p' and id = :p", {{"p", "7", number}}, pg, TPlaceholder::Dollar);
  EXPECT_EQ(bound.Text, "where n = $1 and id = 7");
  EXPECT_EQ(bound.Values, std::vector<std::string>{"7"});
}

// A zero byte of a value read from data would cut the query short at the
// client: the value is refused wherever it stands. Set by the author, it
// is pasted as before.
TEST(SubstituteParams, AZeroByteReadFromDataIsRefused) {
  const std::string value("5\0 or 1=1", 9);
  for (const char* sql : {"where id = :p", "where n = ':p'", "where n = $$:p$$"}) {
    for (TParamKind kind : {TParamKind::Text, TParamKind::Number})
      EXPECT_THROW(SubstituteParams(sql, {{"p", value, kind}}, TSqlDialect::PostgreSql(), TPlaceholder::Dollar),
                   Exception)
          << sql;
    EXPECT_NO_THROW(SubstituteParams(sql, {{"p", value}}, TSqlDialect::PostgreSql())) << sql;
  }
}

// The lines' objects say which values were read from data; the first line
// of a name gives both the value and its kind.
TEST(ApplyParams, LineObjectsTellValuesReadFromData) {
  auto params = MakeOwned<TStringList>();
  params->AddObject("k=5", ParamKindTag(TParamKind::Number));
  params->AddObject("K=x", ParamKindTag(TParamKind::Text));
  params->AddObject("n= O'Brien ", ParamKindTag(TParamKind::Text));
  params->Add("s=1 or 1=1");
  params->AddObject("z=", ParamKindTag(TParamKind::Null));
  EXPECT_EQ(TILLink::ApplyParams("k=:k and :K and n=:n and s=:s and z=:z", params.get()),
            "k=5 and 5 and n='O''Brien' and s=1 or 1=1 and z=NULL");
  EXPECT_EQ(ParamKindOf(nullptr), TParamKind::Sql);
  EXPECT_EQ(ParamKindOf(params.get()), TParamKind::Sql);  // a real object is no tag
}

TEST(ApplyParams, QuotesInsideLiteralsAreDoubled) {
  struct Case {
    const char* sql;
    const char* value;
    const char* want;
  } cases[] = {
      {"where N = ':n'", "O'Brien", "where N = 'O''Brien'"},
      {"where N = :n", "'a','b'", "where N = 'a','b'"},             // outside a literal: verbatim (a list)
      {"where N in (:n) and M = ':n'", "'a'", "where N in ('a') and M = '''a'''"},
      {"where N = 'it''s' and M = ':n'", "x'y", "where N = 'it''s' and M = 'x''y'"},
      {"where N = ':n'", "plain", "where N = 'plain'"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceParam(c.sql, "N", c.value), c.want) << c.sql;
}

// A link of this process: counts connects and disconnects.
class TCountingLink : public TILLink {
 public:
  using TILLink::TILLink;
  static inline int connects = 0, disconnects = 0;
  void Disconnect() override { ++disconnects; }
  void Connect() override { ++connects; }
  int32_t ExecSQL(const std::string&, int32_t) override { return 0; }
  void GetTableList(TStrings*) override {}
  void ListTables(TStrings*) override {}
  int32_t Generator(const std::string&, int32_t) override { return 0; }
  TILDataSet* CreateDataSet(const std::string&, bool, TStrings*) override { return nullptr; }
};

class LinkRegistry : public ::testing::Test {
 protected:
  void SetUp() override { TILLinkRegistration::FreeLinks(); }
  void TearDown() override { TILLinkRegistration::FreeLinks(); }
  std::vector<std::string> Names() {
    auto l = MakeOwned<TStringList>();
    TILLinkRegistration::EnsureLinks()->GetLinkNames(l.get());
    std::vector<std::string> v;
    for (int i = 0; i < l->Count(); ++i) v.push_back(l->Get(i));
    return v;
  }
  static std::string Driver(const char* name) { return std::string(ZF_TEST_LINKS) + "/" + name; }
  static std::string LoadError(const char* name) {
    try {
      TILLinkRegistration::LoadLink(Driver(name));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

const TILLinkClass kCounting{"TCountingLink", [](TComponent* o) -> TILLink* { return Create<TCountingLink>(o); }};

TEST_F(LinkRegistry, RegisterFindAndLinkLifeCycle) {
  TILLinkRegistration::RegisterLink("ODBC", &kCounting, nullptr);
  TILLinkRegistration::RegisterLink("Other", &kCounting, nullptr);
  TILLinkRegistration::RegisterLink("odbc", &kCounting, nullptr);  // the same name again
  EXPECT_EQ(Names(), (std::vector<std::string>{"", "Other", "odbc"}));
  TILLinkRegistrationItem* item = GILLinks->FindLink("ODBC", true);
  EXPECT_EQ(item, GILLinks->Item(2));
  EXPECT_STREQ(item->ConfigClass->Name, "TformILConfigDefault");
  EXPECT_EQ(GILLinks->FindLink("nope", false), nullptr);
  try {
    GILLinks->FindLink("Nope", true);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "\"Nope\" not found.");
  }
  EXPECT_THROW(TILLink::CreateLink("Nope", nullptr), Exception);

  TCountingLink::connects = TCountingLink::disconnects = 0;
  TILLink::CreateLink("ODBC", nullptr)->free();  // never opened: never disconnected
  EXPECT_EQ(TCountingLink::disconnects, 0);
  TOwned<TILLink> link(TILLink::CreateLink("Odbc", nullptr));
  link->Open();
  link->Open();
  EXPECT_EQ(TCountingLink::connects, 1);
  link.reset();
  EXPECT_EQ(TCountingLink::disconnects, 1);

  std::string ds = "d", opt = "o", user = "u", pw = "p";
  EXPECT_FALSE(TILConfig::Edit("odbc", ds, opt, user, pw));  // no GUI: as cancelled
  EXPECT_EQ(ds + opt + user + pw, "doup");
}

TEST(LinkBase, QuoteNamesAndTransactionDepth) {
  TOwned<TILLink> link(Create<TCountingLink>(nullptr));
  auto l = MakeOwned<TStringList>();
  l->SetText("Order Details\nOrders\n\"Line Items\"\n");
  link->QuoteNames(l.get());
  EXPECT_EQ(l->Get(0), "\"Order Details\"");
  EXPECT_EQ(l->Get(1), "Orders");
  EXPECT_EQ(l->Get(2), "\"Line Items\"");  // quoted once, not twice
  link->QuoteNames(l.get());
  EXPECT_EQ(l->Get(0), "\"Order Details\"");
  link->StartTransaction();
  link->StartTransaction();
  link->Rollback();
  EXPECT_EQ(link->TransactionDepth, 1);
}

class TNamedItem : public TILLinkRegistrationItem {
 public:
  explicit TNamedItem(const char* n) : name(n) {}
  const char* name;
  const char* ItemClassName() const override { return name; }
};

TEST(LinkItem, AssignedOnlyToItemsOfThatClassName) {
  TILLinkRegistrationItem source;
  source.LinkName = "X";
  source.LinkClass = &kCounting;
  TNamedItem other("TOtherItem"), lower("tillinkregistrationitem");
  EXPECT_THROW(source.AssignItemTo(&other), EConvertError);
  EXPECT_TRUE(other.LinkName.empty());
  EXPECT_EQ(other.LinkClass, nullptr);
  source.AssignItemTo(&lower);
  EXPECT_EQ(lower.LinkName, "X");
  EXPECT_EQ(lower.LinkClass, &kCounting);
}

TEST(DefaultDialog, StoresWhatTheControlsHold) {
  TformILConfigDefault form;
  form.Load(" src ", "", " me ", "pw");
  std::string ds, opt = "x", user, pw;
  form.Store(ds, opt, user, pw);
  EXPECT_EQ(ds, " src ");
  EXPECT_EQ(opt, "");  // an empty memo
  EXPECT_EQ(user, " me ");
  form.memoOptions = "a=1";
  form.Store(ds, opt, user, pw);
  EXPECT_EQ(opt, "a=1\r\n");
  form.memoOptions = "a=1\nb=2\n";
  form.Store(ds, opt, user, pw);
  EXPECT_EQ(opt, "a=1\r\nb=2\r\n");
}

TEST_F(LinkRegistry, FolderBesideTheProgramLoadsEachDriverInNameOrder) {
  static std::vector<std::string> reports;
  reports.clear();
  LoadWexoLinks([](const std::string& message, const std::string& error) { reports.push_back(message + "|" + error); });
  // Each driver's Init saw exactly its own item: its registry is its own.
  EXPECT_EQ(Names(), (std::vector<std::string>{"TestA", "TestB"}));
  ASSERT_EQ(reports.size(), 6u);
  EXPECT_EQ(reports[0], "Could not load Wexo Link:BadDuplicate.ZFD|Library contains more than one link.");
  EXPECT_EQ(reports[1], "Could not load Wexo Link:BadEmpty.ZFD|Library contains no links.");
  EXPECT_NE(reports[2].find("Could not load Wexo Link:BadNoInit.ZFD|"), std::string::npos);
  EXPECT_NE(reports[2].find("undefined symbol: Init"), std::string::npos) << reports[2];
  EXPECT_EQ(reports[3], "Could not load Wexo Link:BadTwo.ZFD|Library contains more than one link.");
  // A driver file cut short is refused before it is mapped, not a SIGBUS.
  EXPECT_NE(reports[4].find("Could not load Wexo Link:Cut.ZFD|"), std::string::npos);
  EXPECT_NE(reports[4].find("past the end of the file"), std::string::npos) << reports[4];
  EXPECT_NE(reports[5].find("Could not load Wexo Link:x.ZFD|"), std::string::npos);

  TILLinkRegistrationItem* a = GILLinks->FindLink("testa", true);
  EXPECT_NE(a->LibHandle, nullptr);
  EXPECT_STREQ(a->ConfigClass->Name, "TformILConfigDefault");
  EXPECT_STREQ(GILLinks->FindLink("TESTB", true)->ConfigClass->Name, "TformILConfigTest");

  // Links run the driver's code.
  TOwned<TILLink> link(TILLink::CreateLink("TestB", nullptr));
  link->Open();
  auto tables = MakeOwned<TStringList>();
  link->GetTableList(tables.get());
  ASSERT_EQ(tables->Count(), 2);
  EXPECT_EQ(tables->Get(1), "\"Order Details\"");
  EXPECT_EQ(link->ExecSQL("update", -1), 2);
  try {
    link->ExecSQL("update", 1);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Row count mismatch.");
  }
  link->GetFieldList("T", tables.get());
  EXPECT_EQ(tables->CommaText(), "*,ID,NAME");
  std::string ds = "d", opt, user, pw;
  EXPECT_TRUE(TILConfig::Edit("testb", ds, opt, user, pw));
  EXPECT_EQ(ds, "chosen");

  // The library stays loaded while a link made through it lives.
  TILLinkRegistration::FreeLinks();
  link->GetTableList(tables.get());
  EXPECT_EQ(tables->Get(0), "TestB");
}

// A deferred folder loads on the first question to the registry, with what
// the eager load gives: the same drivers in the same order, the same reports.
TEST_F(LinkRegistry, DeferredFolderLoadsOnFirstQuestion) {
  static std::vector<std::string> eager, deferred;
  eager.clear();
  deferred.clear();
  LoadWexoLinks([](const std::string& message, const std::string& error) { eager.push_back(message + "|" + error); });
  const std::vector<std::string> eagerNames = Names();
  TILLinkRegistration::FreeLinks();

  DeferWexoLinks([](const std::string& message, const std::string& error) { deferred.push_back(message + "|" + error); });
  ASSERT_NE(GILLinks, nullptr);
  EXPECT_TRUE(deferred.empty());
  EXPECT_EQ(TILLinkRegistration::EnsureLinks()->FindLink("testb", true)->LinkName, "TestB");
  EXPECT_EQ(deferred, eager);
  EXPECT_EQ(Names(), eagerNames);
  EXPECT_EQ(deferred.size(), eager.size());  // loaded once

  // Each question loads it: a link made by name, the count of link types.
  for (int question = 0; question < 2; ++question) {
    TILLinkRegistration::FreeLinks();
    deferred.clear();
    DeferWexoLinks([](const std::string& message, const std::string& error) { deferred.push_back(message + "|" + error); });
    if (question == 0) {
      TOwned<TILLink> link(TILLink::CreateLink("TestA", nullptr));
      EXPECT_NE(link.get(), nullptr);
    } else {
      EXPECT_EQ(GILLinks->Count(), 2);
    }
    EXPECT_EQ(deferred, eager);
  }

  // Freed before anyone asked: nothing is loaded later.
  TILLinkRegistration::FreeLinks();
  deferred.clear();
  DeferWexoLinks([](const std::string& message, const std::string& error) { deferred.push_back(message + "|" + error); });
  TILLinkRegistration::FreeLinks();
  EXPECT_TRUE(Names().empty());
  EXPECT_TRUE(deferred.empty());
}

// A link of this process that notes the thread it connected on; a data
// source named "fail" refuses the connect.
class TThreadLink : public TILLink {
 public:
  using TILLink::TILLink;
  static inline std::atomic<int> live = 0;
  std::thread::id connectedOn;
  void beforeDestruction() override {
    TILLink::beforeDestruction();
    --live;
  }
  void Disconnect() override {}
  void Connect() override {
    if (Datasource == "fail") throw std::runtime_error("cannot reach " + Datasource);
    connectedOn = std::this_thread::get_id();
  }
  int32_t ExecSQL(const std::string&, int32_t) override { return 0; }
  void GetTableList(TStrings*) override {}
  void ListTables(TStrings*) override {}
  int32_t Generator(const std::string&, int32_t) override { return 0; }
  TILDataSet* CreateDataSet(const std::string&, bool, TStrings*) override { return nullptr; }
};

const TILLinkClass kThreadLink{"TThreadLink", [](TComponent* o) -> TILLink* {
                                 ++TThreadLink::live;
                                 return Create<TThreadLink>(o);
                               }};

// A link connected ahead of its use is taken by the first GetLink of the
// thread that asked for it, with the connect's error where it failed; what
// cannot be taken as it was made is connected anew, and what is never taken
// is freed when the preparation ends.
TEST_F(LinkRegistry, PreparedLinksAreTakenAsIfConnectedThere) {
  TILLinkRegistration::RegisterLink("Any", &kThreadLink, nullptr, /*ConnectsOnAnyThread=*/true);
  TILLinkRegistration::RegisterLink("Own", &kThreadLink, nullptr);
  const std::thread::id me = std::this_thread::get_id();
  struct Case {
    const char* type;
    const char* datasource;
    const char* changedTo;  // set before the first GetLink, or null
    bool aheadOnOtherThread;
    const char* error;
  };
  const Case cases[] = {
      {"Any", "db", nullptr, true, nullptr},
      {"Own", "db", nullptr, false, nullptr},        // the type connects where it is used
      {"Any", "db", "db2", false, nullptr},          // settings changed: connected anew
      {"Any", "fail", nullptr, true, "cannot reach fail"},
      {"Own", "fail", nullptr, false, "cannot reach fail"},
      {"Missing", "db", nullptr, false, "\"Missing\" not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.datasource);
    TOwned<TZefaDatabase> db(Create<TZefaDatabase>(nullptr));
    db->SetLinkType(c.type);
    db->GetAuthDesign()->SetDatasource(c.datasource);
    std::shared_ptr<void> preparation = TZefaDatabase::PrepareLinks({db.get(), db.get()});
    ASSERT_NE(preparation, nullptr);
    if (c.changedTo) db->GetAuthDesign()->SetDatasource(c.changedTo);
    try {
      TILLink* link = db->GetLink();
      EXPECT_EQ(c.error, nullptr);
      EXPECT_EQ(link->Datasource, c.changedTo ? c.changedTo : c.datasource);
      EXPECT_EQ(static_cast<TThreadLink*>(link)->connectedOn != me, c.aheadOnOtherThread);
      EXPECT_EQ(db->GetLink(), link);  // the thread's link from then on
      EXPECT_EQ(db->UseCount(), 2);
      db->ReleaseLink(link);
      db->ReleaseLink(link);
    } catch (const std::exception& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.error);
      EXPECT_EQ(db->UseCount(), 0);
    }
    preparation.reset();
    EXPECT_EQ(TThreadLink::live, 0);
  }

  // Another thread never takes this thread's link; a link not taken is freed
  // with the preparation, also when its database went first.
  for (bool dbFirst : {false, true}) {
    TOwned<TZefaDatabase> db(Create<TZefaDatabase>(nullptr));
    db->SetLinkType("Any");
    std::shared_ptr<void> preparation = TZefaDatabase::PrepareLinks({db.get()});
    std::thread([&] {
      TILLink* other = db->GetLink();
      EXPECT_EQ(static_cast<TThreadLink*>(other)->connectedOn, std::this_thread::get_id());
      db->ReleaseLink(other);
    }).join();
    if (dbFirst) db.reset();
    preparation.reset();
    EXPECT_EQ(TThreadLink::live, 0);
  }

  // A thread that already holds a link of the database gets nothing
  // prepared; nor does a list without databases.
  TOwned<TZefaDatabase> db(Create<TZefaDatabase>(nullptr));
  db->SetLinkType("Any");
  TILLink* held = db->GetLink();
  EXPECT_EQ(TZefaDatabase::PrepareLinks({db.get()}), nullptr);
  EXPECT_EQ(TZefaDatabase::PrepareLinks({nullptr}), nullptr);
  db->ReleaseLink(held);
}

// The failures of a driver folder that a preparation loads are reported
// where loading it would have reported them: at the next question to the
// registry from a thread that keeps none, once.
TEST_F(LinkRegistry, DriverFailuresOfAPreparationAreReportedWhenAsked) {
  static std::vector<std::string> eager, deferred;
  eager.clear();
  deferred.clear();
  LoadWexoLinks([](const std::string& message, const std::string& error) { eager.push_back(message + "|" + error); });
  ASSERT_FALSE(eager.empty());
  TILLinkRegistration::FreeLinks();
  DeferWexoLinks([](const std::string& message, const std::string& error) { deferred.push_back(message + "|" + error); });
  const std::string driver = Driver("WexoTestA.ZFD");
  const auto loaded = [&] {
    void* h = dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  };
  ASSERT_FALSE(loaded());
  {
    TOwned<TZefaDatabase> db(Create<TZefaDatabase>(nullptr));
    db->SetLinkType("TestA");
    // A run whose data objects include no SQL view prepares nothing and
    // loads no driver.
    ASSERT_NE(DataControlProcs.PrepareLinks, nullptr);
    EXPECT_EQ(DataControlProcs.PrepareLinks({db.get()}), nullptr);
    EXPECT_FALSE(loaded());
    TZefaDatabase::PrepareLinks({db.get()}).reset();  // waits for the preparation's thread
  }
  EXPECT_TRUE(loaded());
  EXPECT_TRUE(deferred.empty());
  EXPECT_EQ(Names(), (std::vector<std::string>{"TestA", "TestB"}));
  EXPECT_EQ(deferred, eager);
  EXPECT_EQ(Names().size(), 2u);
  EXPECT_EQ(deferred, eager);  // reported once
}

TEST_F(LinkRegistry, EveryBrokenDriverLeavesNoTrace) {
  EXPECT_EQ(LoadError("BadDuplicate.ZFD"), "Library contains more than one link.");
  EXPECT_EQ(LoadError("BadTwo.ZFD"), "Library contains more than one link.");
  EXPECT_EQ(LoadError("BadEmpty.ZFD"), "Library contains no links.");
  EXPECT_NE(LoadError("BadNoInit.ZFD").find("Init"), std::string::npos);
  EXPECT_NE(LoadError("x.ZFD"), "");
  EXPECT_NE(LoadError("missing.ZFD"), "");
  EXPECT_TRUE(Names().empty());
  // An empty link type (a database's default) finds nothing.
  EXPECT_EQ(GILLinks->FindLink("", false), nullptr);
}

TEST_F(LinkRegistry, DamagedLibraryFilesAreRefusedBeforeLoading) {
  std::FILE* in = std::fopen(Driver("WexoTestA.ZFD").c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::string whole;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) whole.append(buf, n);
  std::fclose(in);
  // Where the file range of the last segment ends (section tables and debug
  // information, which the loader never maps, follow it).
  ASSERT_GT(whole.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr eh;
  std::memcpy(&eh, whole.data(), sizeof eh);
  size_t segmentsEnd = 0;
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    std::memcpy(&ph, whole.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    segmentsEnd = std::max<size_t>(segmentsEnd, ph.p_offset + ph.p_filesz);
  }
  ASSERT_GT(segmentsEnd, 65536u);
  const std::string path = ::testing::TempDir() + "zf-cut-driver.ZFD";
  struct Case {
    size_t keep;
    const char* problem;  // nullptr: passes the check
  } cases[] = {
      {whole.size(), nullptr},
      {segmentsEnd, nullptr},
      {segmentsEnd - 1, "past the end of the file"},
      {65536, "past the end of the file"},
      {4096, "past the end of the file"},
      {40, "ELF header is cut short"},
      {3, nullptr},  // no ELF file: the loader's own refusal
      {0, nullptr},
  };
  for (const auto& c : cases) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(whole.data(), 1, c.keep, out);
    std::fclose(out);
    const std::string problem = platform::LibraryFileProblem(path);
    if (!c.problem) {
      EXPECT_EQ(problem, "") << c.keep;
      continue;
    }
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.keep << ": " << problem;
    try {
      TILLinkRegistration::LoadLink(path);
      ADD_FAILURE() << c.keep;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
    }
  }
  std::remove(path.c_str());
  EXPECT_TRUE(Names().empty());
}

TEST_F(LinkRegistry, SqlViewStripsOnlyAWholePictureHeader) {
  TILLinkRegistration::LoadLink(Driver("WexoTestA.ZFD"));
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  auto* db = Create<TZefaDatabase>(pm.get());
  db->SetLinkType("TestA");
  auto* v = Create<TZefaSQLDataView>(pm.get());
  v->SetName("V");
  v->SetDatabase(db);
  v->SetSQL("graphic");
  CreateFields(v, nullptr, nullptr, true);
  using namespace std::string_literals;
  std::vector<std::string> got;
  for (v->First(); !v->Eof(); v->Next()) {
    TZefaDataField* f = v->FieldByName("PIC");
    got.emplace_back(reinterpret_cast<const char*>(f->AsBlob()), static_cast<size_t>(f->DataSize()));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"DATA", "\x01\x00\x00\x01\x04\x00"s,
                                           "\x01\x00\x00\x01\x09\x00\x00\x00" "DATA"s}));
  v->free();
}

TEST(DatabaseObjects, ProjectFileKeepsSettingsQueryAndReference) {
  static const bool registered = (CallRegisters("ZFCL"), true);
  (void)registered;
  TOwned<TMemoryStream> s(Create<TMemoryStream>());
  {
    TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
    pm->SetName("ZefaProject");
    auto* db = static_cast<TZefaDatabase*>(pm->NewDataObject(TZefaDatabase::StaticClass()));
    db->SetLinkType("ODBC");
    db->GetAuthDesign()->Setup("dsn", "a=1", "secret", "me");
    db->GetAuthRun()->Setup("live", "", "", "svc");
    db->SetLinkPoolSize(3);
    auto* v = static_cast<TZefaSQLDataView*>(pm->NewDataObject(TZefaSQLDataView::StaticClass()));
    v->SetDatabase(db);
    v->SetSQL("select * from t where id = :id");
    v->SetQueryStruct("layout");
    v->GetParams()->SetText("id=Param.FilterParam1\n");
    pm->SaveToStream(*s);
  }
  s->SetPosition(0);
  TOwned<TZefaProjectManager> pm(Create<TZefaProjectManager>(nullptr));
  pm->LoadFromStream(*s);
  ASSERT_EQ(pm->DataObjects.size(), 2u);
  auto* db = dynamic_cast<TZefaDatabase*>(pm->DataObjects[0]);
  auto* v = dynamic_cast<TZefaSQLDataView*>(pm->DataObjects[1]);
  ASSERT_TRUE(db && v);
  EXPECT_EQ(db->GetLinkType(), "ODBC");
  const TZefaDBAuth* a = db->GetAuthDesign();
  EXPECT_EQ(a->GetDatasource() + "|" + a->GetOptions() + "|" + a->GetPassword() + "|" + a->GetUsername(),
            "dsn|a=1|secret|me");
  EXPECT_EQ(db->GetAuthRun()->GetDatasource() + "|" + db->GetAuthRun()->GetUsername(), "live|svc");
  EXPECT_EQ(db->GetLinkPoolSize(), 3);
  EXPECT_EQ(v->GetDatabase(), db);
  EXPECT_EQ(v->GetSQL(), "select * from t where id = :id");
  EXPECT_EQ(v->GetQueryStruct(), "layout");
  EXPECT_EQ(v->GetParams()->Get(0), "id=Param.FilterParam1");
  EXPECT_TRUE(TZefaComponent::IsSharedWithMaster(TZefaDatabase::StaticClass()));
  EXPECT_FALSE(TZefaComponent::IsSharedWithMaster(TZefaSQLDataView::StaticClass()));
}

TEST(DriverLibrary, ExportsOnlyInit) {
  const std::string cmd = "nm -D --defined-only '" + std::string(ZF_TEST_LINKS) + "/WexoTestA.ZFD'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> symbols;
  char line[512];
  while (fgets(line, sizeof line, p)) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    symbols.push_back(s.substr(s.rfind(' ') + 1));
  }
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(symbols, (std::vector<std::string>{"Init"}));
}

}  // namespace
}  // namespace zefa
