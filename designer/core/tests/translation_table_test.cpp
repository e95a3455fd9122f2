// Language files: the layouts against bytes worked out by hand, lookups,
// files written by our writer and loaded at start-up, and damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "designer/core/designer_library.h"
#include "designer/core/translation_table.h"
#include "platform/program_info.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/translation.h"

namespace zefa::designer {
namespace {

// Takes ints so that character literals and values up to 0xFF can stand in one list; each is
// narrowed to a byte here.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

// The sources are deliberately not in byte order: the sorted index over these records is 2, 1, 3
// ("Apple", "Name", "Zoom"), so a lookup that confused index positions with record numbers would
// return the wrong text. "Zoom" has an empty translation to exercise the fallback to the source
// text.
const std::vector<TLanguageEntry> kEntries{{"Name", "Nom"}, {"Apple", "Pomme"}, {"Zoom", ""}};

TTransHeader French() {
  TTransHeader h;
  h.Charset = 0;
  h.LanguageName = "French";
  return h;
}

class TranslationTest : public ::testing::Test {
 protected:
  // The table, the hook and the charset are process-wide, so each test puts them back. Without
  // this, a test that calls Trans could still get the French texts of the one before it.
  void TearDown() override {
    ClearTranslations();
    TransHook = &DefaultTrans;
    TransCharset = 1;
  }
};

TEST_F(TranslationTest, WriterProducesTheLayoutsByteForByte) {
  const std::vector<TLanguageEntry> two{{"Name", "Nom"}, {"Apple", "Pomme"}};
  // Base: 4 bytes not interpreted, Count 2, index "Apple" (2) before
  // "Name" (1), flag 0, the sources in record order.
  EXPECT_EQ(WriteBaseFile(two, false),
            Bytes({0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 1, 0, 0, 4, 'N', 'a', 'm', 'e', 5, 'A', 'p', 'p', 'l', 'e'}));
  // Language: 4 bytes, charset, name, two header strings, 4 bytes, flag 0,
  // the translations in the base's record order.
  EXPECT_EQ(WriteLanguageFile(two, French(), false),
            Bytes({0, 0, 0, 0, 0, 6, 'F', 'r', 'e', 'n', 'c', 'h', 0, 0, 0, 0, 0, 0, 0, 3, 'N', 'o', 'm', 5, 'P',
                   'o', 'm', 'm', 'e'}));
}

// Covers the empty table first, then each pairing of plain and extended layouts, because the two
// files carry independent flags and either may have the extra fields.
TEST_F(TranslationTest, LookupMatchesWholeTextsExactly) {
  EXPECT_EQ(Translations().SearchCount, 0);
  EXPECT_EQ(TransLookup("Name"), "Name");
  for (bool baseExtended : {false, true})
    for (bool langExtended : {false, true}) {
      SCOPED_TRACE(testing::Message() << baseExtended << langExtended);
      LoadBaseImage(WriteBaseFile(kEntries, baseExtended));
      LoadLanguageImage(WriteLanguageFile(kEntries, French(), langExtended));
      // The misses sit close to real entries: "name" differs in case, "Nam" is a prefix of "Name"
      // and "Zoomed" extends "Zoom". Each must come back unchanged.
      const std::pair<const char*, const char*> cases[] = {
          {"Name", "Nom"}, {"Apple", "Pomme"}, {"Zoom", "Zoom"},  // no translation: the text itself
          {"name", "name"}, {"Nam", "Nam"},    {"", ""},          {"Zoomed", "Zoomed"}};
      for (auto [in, out] : cases) EXPECT_EQ(TransLookup(in), out) << in;
      EXPECT_EQ(Translations().Header.LanguageName, "French");
    }
  // A base with no entries is valid. It replaces the loaded table, so "Name" no longer finds "Nom"
  // and is returned as it is.
  LoadBaseImage(WriteBaseFile({}, false));
  EXPECT_EQ(TransLookup("Name"), "Name");
}

// Both loaders build their result aside and store it only after the last read, so a refused image
// must leave the earlier translations in use. The "Apple" lookup after the failures checks this.
TEST_F(TranslationTest, DamagedImagesAreRefusedAndTheTableStays) {
  LoadBaseImage(WriteBaseFile(kEntries, false));
  LoadLanguageImage(WriteLanguageFile(kEntries, French(), true));
  // Each image is wrong in one place and otherwise follows the plain base layout: 4 skipped bytes,
  // the 4-byte count, 2 bytes per index entry, the flag, then the strings.
  const std::vector<uint8_t> bad[] = {
      Bytes({0, 0, 0, 0, 0x70, 0x11, 1, 0}),                 // Count 70,000
      Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),           // Count -1
      Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 'x'}),      // record number 0
      Bytes({0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 1, 'x'}),      // record number past Count
      Bytes({0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0x7F, 'x'}),   // string past the data
      Bytes({0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0xDF, 0xFF}),  // a cut index
  };
  for (const auto& b : bad) EXPECT_THROW(LoadBaseImage(b), Exception);
  // A language file with fewer entries than the base.
  EXPECT_THROW(LoadLanguageImage(WriteLanguageFile({{"Name", "Nom"}}, French(), false)), Exception);
  EXPECT_EQ(TransLookup("Apple"), "Pomme");
  // Surplus entries are ignored.
  auto more = kEntries;
  // The fourth translation has no record to go to. The loader reads one translation per base
  // record and stops, so "Plus" is not read.
  more.push_back({"Extra", "Plus"});
  LoadLanguageImage(WriteLanguageFile(more, French(), false));
  EXPECT_EQ(TransLookup("Name"), "Nom");
}

// Start-up reads the pair beside the running program.
class LanguageStartUpTest : public TranslationTest {
 protected:
  std::filesystem::path folder = std::filesystem::path(platform::ExecutablePath()).parent_path();
  std::vector<std::string> warnings;
  std::unique_ptr<platform::UiServices> saved;

  // Stands in for the message box: keeps the text of warnings for the test to inspect and answers
  // with the default button, so nothing waits for a user.
  struct Recording : platform::UiServices {
    std::vector<std::string>* Out;
    explicit Recording(std::vector<std::string>* o) : Out(o) {}
    int MessageBox(platform::MsgKind Kind, const std::string& Text, platform::MsgButtons, int Default) override {
      if (Kind == platform::MsgKind::Warning) Out->push_back(Text);
      return Default;
    }
  };
  // Files left behind by an interrupted run would turn a missing-file case into a successful load,
  // so they are removed before the test as well as after it.
  void SetUp() override {
    RemoveFiles();
    saved = platform::InstallServices(std::make_unique<Recording>(&warnings));
  }
  void RemoveFiles() {
    std::filesystem::remove(folder / "BASE.ZLF");
    std::filesystem::remove(folder / "test_french.zlf");
  }
  // This override hides the base fixture's, so it has to call it explicitly to reset the table,
  // the hook and the charset.
  void TearDown() override {
    RemoveFiles();
    platform::InstallServices(std::move(saved));
    TranslationTest::TearDown();
  }
  // Replaces any earlier file of that name. The temporary stream is closed at the end of the
  // statement, so the file is complete before the next call reads it.
  void Put(const std::string& Name, const std::vector<uint8_t>& Bytes) {
    std::ofstream(folder / Name, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()),
                                                          static_cast<std::streamsize>(Bytes.size()));
  }
};

TEST_F(LanguageStartUpTest, InstallsTheHookOnlyWhenBothFilesLoad) {
  EXPECT_EQ(LoadLanguage(""), "");
  EXPECT_EQ(Trans("Name"), "Name");
  EXPECT_EQ(LoadLanguage("test_french.zlf"), "");  // missing files: forgotten, silently
  // With only the base present, the language file is still the missing one, so the result is empty
  // and no warning appears.
  Put("BASE.ZLF", CompressLanguageImage(WriteBaseFile(kEntries, true)));
  EXPECT_EQ(LoadLanguage("test_french.zlf"), "");
  EXPECT_TRUE(warnings.empty());

  const TTransHeader header = [] {
    TTransHeader h = French();
    // 204 differs both from the 0 in French() and from the 1 restored by TearDown, so the check of
    // TransCharset below can pass only if the value came from this header.
    h.Charset = 204;
    return h;
  }();
  Put("test_french.zlf", CompressLanguageImage(WriteLanguageFile(kEntries, header, false)));
  EXPECT_EQ(ReadLanguageName((folder / "test_french.zlf").string()), "French");
  EXPECT_EQ(LoadLanguage("test_french.zlf"), "test_french.zlf");
  EXPECT_EQ(Trans("Apple"), "Pomme");
  EXPECT_EQ(TransCharset, 204);
  EXPECT_TRUE(warnings.empty());
}

// A language file beside the program without the base file it translates
// cannot be used, and the user is told which file is missing.
TEST_F(LanguageStartUpTest, ALanguageWithoutItsBaseFileIsReported) {
  Put("test_french.zlf", CompressLanguageImage(WriteLanguageFile(kEntries, French(), false)));
  EXPECT_EQ(LoadLanguage("test_french.zlf"), "");
  // Asserted rather than expected, because the next lines read warnings[0].
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("test_french.zlf"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("BASE.ZLF"), std::string::npos) << warnings[0];
  EXPECT_EQ(Trans("Apple"), "Apple");
}

// Tries each shorter length, from an empty file to one byte less than whole, first for the base
// and then for the language file. In the second half the base loads before the failure, so the
// table must be put back as well.
TEST_F(LanguageStartUpTest, APairCutAnywhereGivesOneWarningAndNoTranslation) {
  const std::vector<uint8_t> base = CompressLanguageImage(WriteBaseFile(kEntries, true));
  const std::vector<uint8_t> lang = CompressLanguageImage(WriteLanguageFile(kEntries, French(), true));
  for (int which = 0; which < 2; ++which) {
    const std::vector<uint8_t>& whole = which == 0 ? base : lang;
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << which << " " << cut);
      Put("BASE.ZLF", which == 0 ? std::vector<uint8_t>(base.begin(), base.begin() + static_cast<ptrdiff_t>(cut))
                                 : base);
      Put("test_french.zlf",
          which == 1 ? std::vector<uint8_t>(lang.begin(), lang.begin() + static_cast<ptrdiff_t>(cut)) : lang);
      // Warnings pile up over the loop, so they are cleared to count those of this cut alone.
      warnings.clear();
      EXPECT_EQ(LoadLanguage("test_french.zlf"), "");
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find("The language file \"test_french.zlf\" could not be loaded: "), std::string::npos);
      EXPECT_EQ(Trans("Apple"), "Apple");
    }
  }
}

// The base file is present throughout, so the two cases differ only in whether the language file
// exists.
TEST_F(LanguageStartUpTest, TheRuntimeLoadsTheLanguageNamedInTheSettings) {
  platform::Settings().WriteString(kEnvironmentKey, "LangFile", "test_french.zlf");
  Put("BASE.ZLF", CompressLanguageImage(WriteBaseFile(kEntries, false)));
  struct Case {
    bool languagePresent;
    std::string langFile, apple;
  } cases[] = {{false, "", "Apple"}, {true, "test_french.zlf", "Pomme"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.languagePresent);
    if (c.languagePresent) Put("test_french.zlf", CompressLanguageImage(WriteLanguageFile(kEntries, French(), false)));
    // Clearing the flag lets one process go through the start-up choice again for each case.
    Library().LanguageChosen = false;
    ZefaCreateImpl(nullptr, 0);
    EXPECT_EQ(Library().LangFile, c.langFile);
    EXPECT_EQ(Trans("Apple"), c.apple);
    ZefaFreeImpl();
  }
  // Once per process: a second cycle keeps what the first chose.
  std::filesystem::remove(folder / "test_french.zlf");
  // LanguageChosen is not cleared this time, so the missing file does not matter and the
  // translations already in memory stay.
  ZefaCreateImpl(nullptr, 0);
  EXPECT_EQ(Trans("Apple"), "Pomme");
  ZefaFreeImpl();
  // The setting and the library's fields outlive the fixture, so they are reset by hand for the
  // tests that follow.
  platform::Settings().DeleteValue(kEnvironmentKey, "LangFile");
  Library().LanguageChosen = false;
  Library().LangFile.clear();
}

}  // namespace
}  // namespace zefa::designer
