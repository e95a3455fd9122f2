// The readers the drivers share (connection strings, data link files,
// option lists, text of unknown encoding) and the five driver libraries
// loaded side by side as a host loads them.
#include <gtest/gtest.h>

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "drivers/access/connection_string.h"
#include "drivers/access/row_data_set.h"
#include "platform/dynamic_library.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/string_list.h"
#include "runtime/data/links/link_registration.h"
#include "testing/dialog_testing.h"

namespace zefa {
namespace {

// Each case pins one rule: keys ignore case and outer blanks, quotes protect a semicolon, a
// doubled quote stands for one, empty items are skipped, and of a repeated key the last wins.
// Option lists, tested further down, take the first instead.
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

// The cases are a key without an equals sign, an unclosed quote, a missing key, text after a
// closing quote, and a bad item behind a good one.
TEST(ConnectionString, MalformedTextGivesAClearError) {
  for (const char* text : {"DSN", "DSN='open", "=x", "DSN='a'b", "DSN=x;junk"}) {
    try {
      TConnectionString::Parse(text);
      // Reached only when Parse accepts the text; an exception of another type is not caught here
      // and fails the test as well.
      ADD_FAILURE() << text;
    } catch (const EAccessError& e) {
      EXPECT_NE(std::string(e.what()).find("Connection string"), std::string::npos) << text;
    }
  }
}

// Binary mode keeps line ends and byte order marks as given. The stream is a temporary that closes
// at the end of its statement, so the file is complete before its path is returned.
std::string TempFile(const std::string& name, const std::string& bytes) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(DataLinkFile, ReadsUtf16AndUtf8AndRefusesBrokenFiles) {
  const std::string init = "Provider=SQLite;Data Source=/tmp/Bäcker.db";
  // The same string has to come back from the bytes DataLinkFileBytes builds, from UTF-8 with a
  // byte order mark, and from UTF-8 without one, with either kind of line end. The umlaut would
  // show a wrong decoding.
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
  // For a missing file only the exception type is checked, not its wording.
  EXPECT_THROW(ReadDataLinkFile(::testing::TempDir() + "missing.udl"), EAccessError);
}

TEST(Options, FirstNamedEntryWinsAndEntriesWithoutEqualsNameNothing) {
  EXPECT_EQ(OptionValue("ServerTypes=LR,DatabaseType=DBF", "databasetype"), "DBF");
  EXPECT_EQ(OptionValue("ServerTypes=R,ServerTypes=L", "ServerTypes"), "R");
  // The first entry names the key but has no equals sign, so the answer is empty and the value of
  // the next entry is not taken for it.
  EXPECT_EQ(OptionValue("ServerTypes,DatabaseType=ADT", "ServerTypes"), "");
  EXPECT_EQ(OptionValue("", "ServerTypes"), "");
}

TEST(Text, InvalidUtf8ReadsAsWindows1252) {
  EXPECT_EQ(TextAsUtf8(std::string("caf\xC3\xA9")), "caf\xC3\xA9");
  // E9 announces a three-byte sequence, but a blank follows, so the whole text is read as
  // Windows-1252: E9 becomes C3 A9, and 80, the euro sign, becomes E2 82 AC.
  EXPECT_EQ(TextAsUtf8(std::string("caf\xE9 \x80")), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(CodePageToUtf8("CP850", "\x84"), "\xC3\xA4");
  // An unknown page is no error: the text falls back to Windows-1252, where E9 is the same letter
  // as above.
  EXPECT_EQ(CodePageToUtf8("NO-SUCH-PAGE", "\xE9"), "\xC3\xA9");
}

// The callback turns each load error into a test failure that carries the driver's message, so a
// missing name in the list below comes with its reason.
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
    // The class name comes from the loaded driver itself, which shows that each link kept its own
    // configuration class with the others loaded beside it.
    EXPECT_STREQ(GILLinks->FindLink(link, true)->ConfigClass->Name, dialog);
    TOwned<TILLink> l(TILLink::CreateLink(link, nullptr));
    EXPECT_FALSE(l->Active);
  }
}

// Answers what the command writes to its standard output. If the pipe cannot be opened, the loop
// ends at once and the result is empty.
std::string Shell(const std::string& Command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(Command.c_str(), "r"), pclose);
  char buf[4096];
  for (size_t n; p && (n = fread(buf, 1, sizeof buf, p.get())) > 0;) out.append(buf, n);
  return out;
}

// The drivers link no Qt Widgets (nor what it brings): a program that only
// reads data never loads it. Their dialogs come from the dialogs library.
TEST(Drivers, NoDriverNeedsQtWidgets) {
  for (const char* driver : {"WexoADO", "WexoAdvantage", "WexoIBO", "WexoODBC", "WexoOracle"}) {
    const std::string libs = Shell(std::string("ldd '" ZF_LINKS_DIR "/") + driver + ".ZFD'");
    // Finding Qt Core proves that ldd gave a real listing; with empty output the two checks for
    // absent libraries would pass without testing anything.
    EXPECT_NE(libs.find("libQt6Core"), std::string::npos) << driver << libs;
    EXPECT_EQ(libs.find("libQt6Widgets"), std::string::npos) << driver;
    EXPECT_EQ(libs.find("libQt6PrintSupport"), std::string::npos) << driver;
  }
}

// A loaded driver shows its dialog from the dialogs library, and the form
// calls back into the driver's model (which protocol needs a server, when OK
// is allowed).
TEST(Drivers, DialogOfALoadedDriverCallsBackIntoIt) {
  // The registered links outlive a single test, so the folder is loaded only if no earlier test
  // has done it, and this test can also run alone.
  if (!GILLinks || !GILLinks->FindLink("IBO", false))
    TILLinkRegistration::LoadLinkFolder(ZF_LINKS_DIR, [](const std::string& Message, const std::string& Error) {
      ADD_FAILURE() << Message << ": " << Error;
    });
  std::string ds = "/db/x.gdb", opt = "o", user = "u", pw = "p";
  // The answer is set up before Edit, which is the call that shows the dialog.
  testing::AnswerDialog(
      [](QWidget* d) {
        EXPECT_EQ(d->objectName(), "formILConfigInterbase");
        auto* protocol = d->findChild<QComboBox*>("cmboProtocol");
        // The path "/db/x.gdb" names no server, so the form starts with a protocol that needs
        // none.
        EXPECT_FALSE(d->findChild<QLineEdit*>("editServer")->isEnabled());
        protocol->setCurrentIndex(protocol->findText("TCP/IP"));
        EXPECT_TRUE(d->findChild<QLineEdit*>("editServer")->isEnabled());
        // TCP/IP without a server name must not be accepted; typing one releases the button.
        EXPECT_FALSE(d->findChild<QPushButton*>("butnOk")->isEnabled());
        d->findChild<QLineEdit*>("editServer")->setText("db.local");
        EXPECT_TRUE(d->findChild<QPushButton*>("butnOk")->isEnabled());
      },
      "butnOk");
  EXPECT_TRUE(TILConfig::Edit("ibo", ds, opt, user, pw));
  // The server is put before the path with a colon, and the option text "o" comes back empty.
  EXPECT_EQ(ds + "|" + opt, "db.local:/db/x.gdb|");
}

// A driver whose folder lacks the dialogs library still loads and reads
// data; asking for its dialog gives a clear error, not a crash.
TEST(Drivers, AMissingDialogsLibraryIsAClearError) {
  const std::string dir = ::testing::TempDir() + "no_dialogs";
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/WexoOracle.ZFD";
  // The driver is copied alone, so no dialogs library lies beside it. Overwriting lets the test
  // run again in the same temporary folder.
  std::filesystem::copy_file(ZF_LINKS_DIR "/WexoOracle.ZFD", file, std::filesystem::copy_options::overwrite_existing);
  platform::TLibraryHandle lib = platform::LoadLibrary(file);
  std::string ds = "db", opt, user = "u", pw = "p", message;
  {
    auto init = reinterpret_cast<TILInitProc>(platform::FindExport(lib, "Init"));
    TILLinkRegistrationItem item;
    char error[256] = "";
    ASSERT_EQ(init(nullptr, &item, error, sizeof error), 0) << error;
    try {
      item.ConfigClass->Execute(ds, opt, user, pw);
    } catch (const std::exception& e) {
      message = e.what();
    }
  }
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the message.
  EXPECT_EQ(message.rfind("The connection dialog cannot be shown: ", 0), 0u) << message;
  EXPECT_NE(message.find("WexoDialogs.so"), std::string::npos) << message;
  // A dialog that could not be shown leaves the caller's values as they were.
  EXPECT_EQ(ds + "|" + user + "|" + pw, "db|u|p");
  platform::UnloadLibrary(lib);
}

}  // namespace
}  // namespace zefa
