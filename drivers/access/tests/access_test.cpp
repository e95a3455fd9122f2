// The readers the drivers share (connection strings, data link files,
// option lists, text of unknown encoding) and the five driver libraries
// loaded side by side as a host loads them.
#include <gtest/gtest.h>

#include <fstream>

#include "drivers/access/connection_string.h"
#include "drivers/access/row_data_set.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/links/link_registration.h"

namespace zefa {
namespace {

TEST(ConnectionString, ReadsKeysWithoutCaseAndQuotedValues) {
  struct {
    const char* text;
    const char* key;
    const char* value;
  } cases[] = {
      {"Provider=SQLite;Data Source=/tmp/a.db", "data source", "/tmp/a.db"},
      {"  provider = MSDASQL ; DSN = x ", "DSN", "x"},
      {"DSN='a;b';x=1", "dsn", "a;b"},
      {"DSN=\"it\"\"s\";x=1", "DSN", "it\"s"},
      {"DSN='O''Brien'", "DSN", "O'Brien"},
      {"DSN=first;dsn=last", "DSN", "last"},
      {"Password=", "password", ""},
      {";;DSN=x;;", "DSN", "x"},
  };
  for (const auto& c : cases) {
    const TConnectionString cs = TConnectionString::Parse(c.text);
    EXPECT_EQ(cs.Value(c.key), c.value) << c.text;
    // Written back, it reads the same.
    EXPECT_EQ(TConnectionString::Parse(cs.Text()).Items(), cs.Items()) << c.text;
  }
}

TEST(ConnectionString, MalformedTextGivesAClearError) {
  for (const char* text : {"DSN", "DSN='open", "=x", "DSN='a'b", "DSN=x;junk"}) {
    try {
      TConnectionString::Parse(text);
      ADD_FAILURE() << text;
    } catch (const EAccessError& e) {
      EXPECT_NE(std::string(e.what()).find("Connection string"), std::string::npos) << text;
    }
  }
}

std::string TempFile(const std::string& name, const std::string& bytes) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(DataLinkFile, ReadsUtf16AndUtf8AndRefusesBrokenFiles) {
  const std::string init = "Provider=SQLite;Data Source=/tmp/Bäcker.db";
  EXPECT_EQ(ReadDataLinkFile(TempFile("w.udl", DataLinkFileBytes(init))), init);
  EXPECT_EQ(ReadDataLinkFile(TempFile("u.udl", "\xEF\xBB\xBF[oledb]\n; comment\n" + init + "\n")), init);
  EXPECT_EQ(ReadDataLinkFile(TempFile("n.udl", "[oledb]\r\n; c\r\n" + init)), init);
  struct {
    std::string name, bytes;
    const char* error;
  } bad[] = {
      {"odd.udl", DataLinkFileBytes(init).substr(0, 41), "broken UTF-16"},
      {"huge.udl", "[oledb]\n" + std::string(70000, 'x'), "too large"},
      {"empty.udl", "[oledb]\n; only a comment\n", "no connection string"},
  };
  for (const auto& b : bad) {
    try {
      ReadDataLinkFile(TempFile(b.name, b.bytes));
      ADD_FAILURE() << b.name;
    } catch (const EAccessError& e) {
      EXPECT_NE(std::string(e.what()).find(b.error), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(ReadDataLinkFile(::testing::TempDir() + "missing.udl"), EAccessError);
}

TEST(Options, FirstNamedEntryWinsAndEntriesWithoutEqualsNameNothing) {
  EXPECT_EQ(OptionValue("ServerTypes=LR,DatabaseType=DBF", "databasetype"), "DBF");
  EXPECT_EQ(OptionValue("ServerTypes=R,ServerTypes=L", "ServerTypes"), "R");
  EXPECT_EQ(OptionValue("ServerTypes,DatabaseType=ADT", "ServerTypes"), "");
  EXPECT_EQ(OptionValue("", "ServerTypes"), "");
}

TEST(Text, InvalidUtf8ReadsAsWindows1252) {
  EXPECT_EQ(TextAsUtf8(std::string("caf\xC3\xA9")), "caf\xC3\xA9");
  EXPECT_EQ(TextAsUtf8(std::string("caf\xE9 \x80")), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(CodePageToUtf8("CP850", "\x84"), "\xC3\xA4");
  EXPECT_EQ(CodePageToUtf8("NO-SUCH-PAGE", "\xE9"), "\xC3\xA9");
}

TEST(Drivers, AllFiveLoadSideBySide) {
  TILLinkRegistration::LoadLinkFolder(ZF_LINKS_DIR, [](const std::string& Message, const std::string& Error) {
    ADD_FAILURE() << Message << ": " << Error;
  });
  // In the folder's file-name order.
  auto names = MakeOwned<TStringList>();
  GILLinks->GetLinkNames(names.get());
  EXPECT_EQ(names->CommaText(), "ADO,Advantage,IBO,ODBC,Oracle");
  const std::pair<const char*, const char*> dialogs[] = {{"IBO", "TformILConfigInterbase"},
                                                         {"Oracle", "TformILConfigOracle"},
                                                         {"ADO", "TformILConfigADO"},
                                                         {"Advantage", "TformILConfigAdvantage"}};
  for (const auto& [link, dialog] : dialogs) {
    EXPECT_STREQ(GILLinks->FindLink(link, true)->ConfigClass->Name, dialog);
    TOwned<TILLink> l(TILLink::CreateLink(link, nullptr));
    EXPECT_FALSE(l->Active);
  }
}

}  // namespace
}  // namespace zefa
