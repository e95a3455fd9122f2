// The translation table: the base language file BASE.ZLF (every source text
// with a sorted index) and one language file (the translations in the base
// file's record order), both compressed whole with the project files' LZW
// coder, beside the running program. Once installed, TransLookup answers
// every text through the translation hook.
//
// Readers refuse what does not fit the layouts (a count beyond 65,535, a
// record number outside the table, a string running past the data, a
// language file with fewer entries than the base) with an exception; a table
// that fails to load leaves the one in force unchanged.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zefa::designer {

struct TTransHeader {
  uint8_t Charset = 1;
  std::string LanguageName = "Enter Language Name Here";
  std::string HeaderInfo1;
  std::string HeaderInfo2;
};

struct TTransRec {
  int32_t SourceNumber = 0;
  std::string Source;
  std::string SourceInfo1, SourceInfo2, SourceInfo3;
  int32_t SourceValue = 0;
  int32_t TransNumber = 0;
  std::string Translation;
  std::string TransInfo;
  int32_t TransValue = 0;
};

// The most a decompressed language file may hold.
constexpr int64_t kMaxLanguageFileBytes = int64_t{64} << 20;

struct TTranslationTable {
  TTransHeader Header;
  std::vector<TTransRec> Records;  // in record-number order
  std::vector<uint16_t> Index;     // record numbers (1-based) in source order
  int32_t SearchCount = 0;
};

// The table in force.
const TTranslationTable& Translations();

void LoadBaseFile(const std::string& FileName);
void LoadLanguageFile(const std::string& FileName);
std::string ReadLanguageName(const std::string& FileName);
// The translation of Text, or Text itself: the hook's procedure.
std::string TransLookup(const std::string& Text);
// Back to no table (searching nothing) and the initial header.
void ClearTranslations();

// The same readers over decompressed bytes (the fuzz targets use them).
void LoadBaseImage(const std::vector<uint8_t>& Bytes);
void LoadLanguageImage(const std::vector<uint8_t>& Bytes);
std::string LanguageNameOfImage(const std::vector<uint8_t>& Bytes);
std::vector<uint8_t> DecompressLanguageFile(const std::string& FileName);

// Start-up: the language named by LangFile in the folder of the running
// program. Answers the LangFile to keep: cleared when either file is missing
// or fails to load (a failure is told once, as a warning); the hook is
// installed only when both loaded.
std::string LoadLanguage(const std::string& LangFile);

// The writer's side, for the language tool and the tests: one entry per
// source text, the index sorted by the UTF-8 bytes written.
struct TLanguageEntry {
  std::string Source;
  std::string Translation;
};
std::vector<uint8_t> WriteBaseFile(const std::vector<TLanguageEntry>& Entries, bool Extended);
std::vector<uint8_t> WriteLanguageFile(const std::vector<TLanguageEntry>& Entries, const TTransHeader& Header,
                                       bool Extended);
// LZW-compressed as the files are stored.
std::vector<uint8_t> CompressLanguageImage(const std::vector<uint8_t>& Bytes);

}  // namespace zefa::designer
