/*
 * Keeps one process-wide table of source texts and translations and looks texts up in it. A
 * compressed file is unpacked into an image in memory, and the image is parsed into records. The
 * base image supplies the sources and a sorted index, and the language image then adds
 * translations by position, so the base has to be loaded first. LoadLanguage runs this sequence
 * for start-up and points TransHook at TransLookup once both files have loaded. The writers
 * produce the same layouts in reverse, and CompressLanguageImage packs them.
 */
#include "designer/core/translation_table.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "platform/program_info.h"
#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/translation.h"
#include "runtime/model/lzw_codec.h"
#include "runtime/model/stream_helper.h"
#include "runtime/model/zefa_errors.h"

namespace zefa::designer {

namespace {

TTranslationTable& Table() {
  static TTranslationTable table;
  return table;
}

// Reads the layouts over decompressed bytes; every short read raises.
class TImageReader {
 public:
  explicit TImageReader(const std::vector<uint8_t>& Bytes) : stream_(Create<TMemoryStream>()) {
    if (!Bytes.empty()) stream_->WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    // Writing leaves the position at the end, so it is moved back for the reads.
    stream_->SetPosition(0);
    helper_.reset(Create<TStreamHelper>(stream_.get()));
  }
  void Skip(int64_t n) {
    for (; n > 0; --n) helper_->ReadByte();
  }
  uint8_t Byte() { return helper_->ReadByte(); }
  int32_t Int32() {
    uint8_t b[4];
    helper_->ReadBuf(b, 4);
    // Assembled low byte first in unsigned arithmetic, which gives the same result on any host and
    // avoids shifting into a sign bit. The bytes 0x70, 0x11, 1, 0 give 70000.
    return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
  }
  uint16_t Word() {
    uint8_t b[2];
    helper_->ReadBuf(b, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  std::string String() { return helper_->ReadString(); }

 private:
  // Declared before the helper that wraps it: members are destroyed in reverse order, so the
  // helper goes first and its stream outlives it.
  TOwned<TMemoryStream> stream_;
  TOwned<TStreamHelper> helper_;
};

[[noreturn]] void Damaged(const std::string& Why) { throw EZefaException(Why); }

void PutInt32(std::vector<uint8_t>& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// The helper's string layout, without text conversion: the writer's bytes
// are UTF-8 already.
void PutString(std::vector<uint8_t>& out, const std::string& s) {
  TOwned<TMemoryStream> m(Create<TMemoryStream>());
  TOwned<TStreamHelper> h(Create<TStreamHelper>(m.get()));
  h->WriteString(s);
  out.insert(out.end(), m->Bytes().begin(), m->Bytes().end());
}

}  // namespace

const TTranslationTable& Translations() { return Table(); }

void ClearTranslations() { Table() = TTranslationTable{}; }

// Parses into a local table and replaces the shared one at the end, so an image that raises midway
// changes nothing. Success also discards the previous header and translations, which leaves
// lookups returning their source text until a language image is loaded.
void LoadBaseImage(const std::vector<uint8_t>& Bytes) {
  TImageReader r(Bytes);
  TTranslationTable t;
  r.Skip(4);
  const int32_t count = r.Int32();
  // Record numbers are 16-bit and start at 1, so 65535 is the most the index can address. The
  // check also comes before the count is used to size anything.
  if (count < 0 || count > 65535) Damaged(Format("Invalid entry count %d in the base language file", {count}));
  t.Index.resize(static_cast<size_t>(count));
  for (uint16_t& n : t.Index) {
    n = r.Word();
    // TransLookup uses these numbers to reach into Records without testing them, so 0 and anything
    // past the count must be refused here.
    if (n < 1 || n > count) Damaged(Format("Invalid record number %d in the base language file", {int(n)}));
  }
  const bool extended = r.Byte() == 1;
  t.Records.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    TTransRec rec;
    rec.Source = r.String();
    if (extended) {
      rec.SourceNumber = r.Int32();
      rec.SourceInfo1 = r.String();
      rec.SourceInfo2 = r.String();
      rec.SourceInfo3 = r.String();
      rec.SourceValue = r.Int32();
    }
    t.Records.push_back(std::move(rec));
  }
  t.SearchCount = count;
  Table() = std::move(t);
}

void LoadLanguageImage(const std::vector<uint8_t>& Bytes) {
  TImageReader r(Bytes);
  TTransHeader header;
  r.Skip(4);
  header.Charset = r.Byte();
  header.LanguageName = r.String();
  header.HeaderInfo1 = r.String();
  header.HeaderInfo2 = r.String();
  r.Skip(4);
  const bool extended = r.Byte() == 1;
  // Works on a copy of the records, so a file with too few translations raises without leaving the
  // shared table half in one language and half in another. With no base loaded there are no
  // records and no translations are read.
  std::vector<TTransRec> records = Table().Records;
  for (TTransRec& rec : records) {
    rec.Translation = r.String();
    if (extended) {
      rec.TransNumber = r.Int32();
      rec.TransInfo = r.String();
      rec.TransValue = r.Int32();
    } else {
      // The copied records may still hold the extra fields of a language loaded earlier, so a
      // plain file has to clear them.
      rec.TransNumber = rec.TransValue = 0;
      rec.TransInfo.clear();
    }
  }
  // Entries beyond the base file's are ignored.
  Table().Header = std::move(header);
  Table().Records = std::move(records);
}

std::string LanguageNameOfImage(const std::vector<uint8_t>& Bytes) {
  TImageReader r(Bytes);
  // Passes over the 4 leading bytes and the charset byte to reach the name; the rest of the image
  // is not examined.
  r.Skip(5);
  return r.String();
}

// Loads the packed file whole and feeds it to the decoder in pieces. The numbers 8 and 13 must
// match those in CompressLanguageImage.
std::vector<uint8_t> DecompressLanguageFile(const std::string& FileName) {
  TOwned<TMemoryStream> file(Create<TMemoryStream>());
  file->LoadFromFile(FileName);
  const std::vector<uint8_t>& in = file->Bytes();
  size_t pos = 0;
  std::vector<uint8_t> out;
  Decompress(
      8, 13,
      [&](uint8_t* Buffer, int32_t Count) {
        // Near the end of the input fewer bytes than asked for are handed over, and after it none;
        // the returned count tells the decoder so.
        const size_t n = std::min(static_cast<size_t>(Count), in.size() - pos);
        if (n) std::memcpy(Buffer, in.data() + pos, n);
        pos += n;
        return static_cast<int32_t>(n);
      },
      [&](const uint8_t* Buffer, int32_t Count) { out.insert(out.end(), Buffer, Buffer + Count); },
      kMaxLanguageFileBytes);
  return out;
}

void LoadBaseFile(const std::string& FileName) { LoadBaseImage(DecompressLanguageFile(FileName)); }

void LoadLanguageFile(const std::string& FileName) { LoadLanguageImage(DecompressLanguageFile(FileName)); }

std::string ReadLanguageName(const std::string& FileName) {
  return LanguageNameOfImage(DecompressLanguageFile(FileName));
}

// Binary search over the 1-based sorted index. With index 2, 1, 3 over "Name", "Apple", "Zoom",
// looking up "Zoom" tries position 2 (record 1, "Name"), moves up to position 3 and finds record
// 3. A miss, an empty table or an empty translation returns Text itself.
std::string TransLookup(const std::string& Text) {
  const TTranslationTable& t = Table();
  int32_t lo = 1, hi = t.SearchCount;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const TTransRec& rec = t.Records[t.Index[static_cast<size_t>(mid - 1)] - 1u];
    const int c = Text.compare(rec.Source);  // byte order, a prefix first
    if (c == 0) return rec.Translation.empty() ? Text : rec.Translation;
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return Text;
}

// Returns the name of the language now in use, or an empty string if none was loaded. On failure
// TransHook and TransCharset keep their values.
std::string LoadLanguage(const std::string& LangFile) {
  if (LangFile.empty()) return LangFile;
  const std::filesystem::path folder = std::filesystem::path(platform::ExecutablePath()).parent_path();
  const std::filesystem::path base = folder / "BASE.ZLF", language = folder / LangFile;
  // The overloads taking an error code do not throw, so a path that cannot be examined counts as
  // missing.
  std::error_code ec;
  // A language file that went away since it was chosen is forgotten; one
  // without the base file it translates cannot be used, and the user is told.
  if (!std::filesystem::exists(language, ec)) return {};
  if (!std::filesystem::exists(base, ec)) {
    platform::Services().MessageBox(
        platform::MsgKind::Warning,
        Format(Trans("The language file \"%s\" could not be loaded: %s"),
               {LangFile, Format(Trans("the base language file %s is missing"), {base.string()})}),
        platform::mbOK, platform::mrOk);
    return {};
  }
  try {
    // The base may load and the language file then fail, which would leave sources without
    // translations. The copy brings back the earlier pair, and it does so before the outer handler
    // calls Trans, so the warning can still appear in the earlier language.
    TTranslationTable previous = Table();
    try {
      LoadBaseFile(base.string());
      LoadLanguageFile(language.string());
    } catch (...) {
      Table() = std::move(previous);
      throw;
    }
  } catch (const std::exception& e) {
    platform::Services().MessageBox(
        platform::MsgKind::Warning,
        Format(Trans("The language file \"%s\" could not be loaded: %s"), {LangFile, std::string(e.what())}),
        platform::mbOK, platform::mrOk);
    return {};
  }
  // Reached only when both files have loaded, so lookups are never routed to a half-loaded table.
  TransCharset = Table().Header.Charset;
  TransHook = &TransLookup;
  return LangFile;
}

std::vector<uint8_t> WriteBaseFile(const std::vector<TLanguageEntry>& Entries, bool Extended) {
  if (Entries.size() > 65535) throw EZefaException("A base language file holds at most 65535 entries");
  std::vector<uint8_t> out(4, 0);
  PutInt32(out, static_cast<int32_t>(Entries.size()));
  std::vector<uint16_t> order(Entries.size());
  // The index holds record numbers starting at 1, as the loader expects, not offsets from 0.
  std::iota(order.begin(), order.end(), uint16_t{1});
  // The order must be the byte order that TransLookup compares with, or its search would miss
  // entries. Equal sources keep their record order. For "Name", "Apple" the index becomes 2, 1.
  std::stable_sort(order.begin(), order.end(),
                   [&](uint16_t a, uint16_t b) { return Entries[a - 1u].Source < Entries[b - 1u].Source; });
  for (uint16_t n : order) {
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
  }
  out.push_back(Extended ? 1 : 0);
  int32_t number = 0;
  // Strings are written in record order, not sorted order; sorting affects the index alone.
  for (const TLanguageEntry& e : Entries) {
    PutString(out, e.Source);
    if (Extended) {
      PutInt32(out, ++number);
      PutString(out, "");
      PutString(out, "");
      PutString(out, "");
      PutInt32(out, 0);
    }
  }
  return out;
}

// Stores no source texts, so position is the only link to the base: Entries must come in the same
// order as those given to WriteBaseFile.
std::vector<uint8_t> WriteLanguageFile(const std::vector<TLanguageEntry>& Entries, const TTransHeader& Header,
                                       bool Extended) {
  std::vector<uint8_t> out(4, 0);
  out.push_back(Header.Charset);
  PutString(out, Header.LanguageName);
  PutString(out, Header.HeaderInfo1);
  PutString(out, Header.HeaderInfo2);
  PutInt32(out, 0);
  out.push_back(Extended ? 1 : 0);
  int32_t number = 0;
  for (const TLanguageEntry& e : Entries) {
    PutString(out, e.Translation);
    if (Extended) {
      PutInt32(out, ++number);
      PutString(out, "");
      PutInt32(out, 0);
    }
  }
  return out;
}

// Packs an image so that DecompressLanguageFile can restore it, supplying the encoder from memory
// in pieces of the size it asks for.
std::vector<uint8_t> CompressLanguageImage(const std::vector<uint8_t>& Bytes) {
  size_t pos = 0;
  std::vector<uint8_t> out;
  Compress(
      8, 13,
      [&](uint8_t* Buffer, int32_t Count) {
        const size_t n = std::min(static_cast<size_t>(Count), Bytes.size() - pos);
        if (n) std::memcpy(Buffer, Bytes.data() + pos, n);
        pos += n;
        return static_cast<int32_t>(n);
      },
      [&](const uint8_t* Buffer, int32_t Count) { out.insert(out.end(), Buffer, Buffer + Count); });
  return out;
}

}  // namespace zefa::designer
