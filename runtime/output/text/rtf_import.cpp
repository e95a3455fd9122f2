#include "runtime/output/text/rtf_import.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/text/ansi_code_pages.h"
#include "runtime/output/text/text_format.h"

namespace zefa {

namespace {

// Destinations whose whole group (nested groups included) is left out. Sorted
// for binary search.
constexpr std::string_view kIgnorable[] = {
    "*",        "author",   "buptim",   "comment",  "creatim",  "doccomm",  "footer",
    "footerf",  "footerl",  "footerr",  "footnote", "ftncn",    "ftnsep",   "ftnsepc",
    "header",   "headerf",  "headerl",  "headerr",  "info",     "keywords", "operator",
    "pict",     "printim",  "private1", "revtim",   "rxe",      "stylesheet", "subject",
    "tc",       "title",    "txe",      "xe"};

static_assert(std::is_sorted(std::begin(kIgnorable), std::end(kIgnorable)));

bool IsIgnorable(std::string_view Word) {
  return std::binary_search(std::begin(kIgnorable), std::end(kIgnorable), Word);
}

// Font indexes beyond this are ignored, so that `\f2000000000` cannot grow the
// table.
constexpr int32_t kMaxFontIndex = 32767;
// Groups nested deeper than this share the state of the deepest kept level,
// so hostile nesting costs no more than this many state copies.
constexpr std::size_t kMaxStateDepth = 4096;
// A parameter keeps at most this many characters of raw text.
constexpr std::size_t kMaxParamText = 60;
constexpr std::size_t kFlushSize = 1 << 16;

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Valid UTF-8 without the token bytes 251-253 (which no RTF text carries).
bool IsStrictUtf8(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 251 && c <= 253) return false;
  return IsValidUtf8Text(s);
}

enum TTokenType : uint8_t { ttWord, ttSymbol, ttText, ttOpen, ttClose };

struct TToken {
  TTokenType Type = ttText;
  std::string Text;    // word, symbol character or decoded text (UTF-8)
  std::string Param;   // raw parameter text ("" when none)
  int32_t Value = 0;   // parameter, saturated to 32 bits; 0 when none
  bool End = false;    // the end of the input
};

class TRTFImporter {
 public:
  TRTFImporter(const char* Buffer, std::size_t Length, TStream& Stream)
      : buf_(reinterpret_cast<const unsigned char*>(Buffer)),
        len_(Buffer ? Length : 0),
        stream_(Stream),
        rawUtf8_(IsStrictUtf8(std::string_view(Buffer ? Buffer : "", len_))),
        codePage_(AnsiCodePageHigh(1252)) {
    stack_.push_back(default_);
  }

  void Run() {
    while (pos_ < len_) {
      Next(false);
      const TToken& t = tok_;
      if (t.Type == ttWord) {
        if (t.Text == "fonttbl")
          ReadFontTable();
        else if (t.Text == "colortbl")
          ReadColorTable();
        else
          ControlWord(t);
      } else if (t.Type == ttText) {
        WriteText(t.Text);
      }
    }
    Flush();
  }

 private:
  TPKTFState& Current() { return stack_.back(); }

  // ---- Token reader -------------------------------------------------------

  void AppendByte(std::string& Out, unsigned char c) {
    if (c < 0x80)
      Out += static_cast<char>(c);
    else
      AppendUtf8(Out, AnsiCodePageChar(codePage_, c));
  }

  // After "\'": consumes up to two hex digits and appends their character.
  // Control characters are dropped as they are in plain text (bytes 1-4
  // would otherwise smuggle code groups in); a short or non-hex escape is
  // dropped.
  void HexEscape(std::string& Out) {
    int v = 0, n = 0;
    while (n < 2 && pos_ < len_) {
      const int h = HexValue(buf_[pos_]);
      if (h < 0) break;
      v = v * 16 + h;
      ++n;
      ++pos_;
    }
    if (n == 2 && v >= 32) AppendByte(Out, static_cast<unsigned char>(v));
  }

  void ReadText(TToken& t) {
    t.Type = ttText;
    while (pos_ < len_) {
      const unsigned char c = buf_[pos_];
      if (c == '{' || c == '}') break;
      if (c == '\\') {
        if (pos_ + 1 >= len_) break;
        const unsigned char d = buf_[pos_ + 1];
        if (d == '\\' || d == '{' || d == '}') {
          t.Text += static_cast<char>(d);
          pos_ += 2;
        } else if (d == '\'') {
          pos_ += 2;
          HexEscape(t.Text);
        } else {
          break;
        }
        continue;
      }
      ++pos_;
      if (c < 32) continue;
      if (c < 0x80 || rawUtf8_)
        t.Text += static_cast<char>(c);
      else
        AppendByte(t.Text, c);
    }
  }

  void ReadControl(TToken& t) {
    std::size_t p = pos_ + 1;
    while (p < len_ && buf_[p] == ' ') ++p;
    if (p >= len_) {
      pos_ = p;
      return;  // an empty text token
    }
    const unsigned char d = buf_[p];
    if (d == '\\' || d == '{' || d == '}') {
      t.Text.assign(1, static_cast<char>(d));
      pos_ = p + 1;
      ReadText(t);
      return;
    }
    if (d == '\'') {
      pos_ = p + 1;
      HexEscape(t.Text);
      ReadText(t);
      return;
    }
    if (d < 'a' || d > 'z') {
      // A control symbol; in UTF-8 input it takes the whole character, so
      // the text after it never starts inside a sequence.
      const std::size_t n = rawUtf8_ ? CharLen(std::string_view(reinterpret_cast<const char*>(buf_), len_), p) : 1;
      t.Type = ttSymbol;
      t.Text.assign(reinterpret_cast<const char*>(buf_) + p, n);
      pos_ = p + n;
      return;
    }
    t.Type = ttWord;
    while (p < len_ && buf_[p] >= 'a' && buf_[p] <= 'z') t.Text += static_cast<char>(buf_[p++]);
    if (p < len_ && (buf_[p] == '-' || (buf_[p] >= '0' && buf_[p] <= '9'))) {
      const bool neg = buf_[p] == '-';
      if (neg) t.Param += static_cast<char>(buf_[p++]);
      int64_t v = 0;
      while (p < len_ && buf_[p] >= '0' && buf_[p] <= '9') {
        if (t.Param.size() < kMaxParamText) t.Param += static_cast<char>(buf_[p]);
        v = std::min<int64_t>(v * 10 + (buf_[p] - '0'), int64_t{1} << 32);
        ++p;
      }
      if (neg) v = -v;
      v = std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
      t.Value = static_cast<int32_t>(v);
    }
    if (p < len_ && buf_[p] == ' ') ++p;
    pos_ = p;
  }

  // One token; empty text tokens are passed over. At the end: an empty text
  // token marked End, and skipping stops.
  void ReadToken(TToken& t) {
    for (;;) {
      t.Type = ttText;
      t.Text.clear();
      t.Param.clear();
      t.Value = 0;
      t.End = false;
      if (pos_ >= len_) {
        t.End = true;
        skipping_ = false;
        return;
      }
      const unsigned char c = buf_[pos_];
      if (c == '{') {
        ++pos_;
        t.Type = ttOpen;
        return;
      }
      if (c == '}') {
        ++pos_;
        t.Type = ttClose;
        return;
      }
      if (c == '\\')
        ReadControl(t);
      else
        ReadText(t);
      if (t.Type != ttText || !t.Text.empty()) return;
    }
  }

  // ---- Token filter -------------------------------------------------------

  void Push() {
    if (stack_.size() < kMaxStateDepth)
      stack_.push_back(stack_.back());
    else
      ++unkept_;
  }

  void Pop() {
    if (unkept_ > 0)
      --unkept_;
    else if (stack_.size() > 1)
      stack_.pop_back();
  }

  // The next wanted token into tok_: control words, symbols and text, or
  // every type for the table readers. Groups are tracked here: each group
  // that is not skipped has its own state on the stack; a group that starts
  // with an ignorable destination is skipped whole. Iterative, so nesting
  // depth costs no machine stack.
  void Next(bool All) {
    for (;;) {
      ReadToken(tok_);
      if (firstInGroup_) {
        firstInGroup_ = false;
        if ((tok_.Type == ttWord || tok_.Type == ttSymbol) && IsIgnorable(tok_.Text)) {
          skipping_ = true;
          skipEnd_ = depth_ - 1;
        } else {
          Push();
        }
      }
      if (tok_.Type == ttOpen) {
        ++depth_;
        if (!skipping_) firstInGroup_ = true;
        continue;
      }
      if (tok_.Type == ttClose) {
        if (depth_ == 0) continue;  // a brace with no group to close
        --depth_;
        if (!skipping_) Pop();
        if (skipping_ && depth_ <= skipEnd_) skipping_ = false;
      }
      if (skipping_) continue;
      if (tok_.End || All || tok_.Type != ttClose) return;
    }
  }

  // ---- Tables -------------------------------------------------------------

  // The table's name for Index: the table counts as the one name "Arial"
  // while it is empty; an index without a name gives false.
  bool FontName(int64_t Index, std::string& Name) const {
    if (fonts_.empty()) {
      if (Index != 0) return false;
      Name = "Arial";
      return true;
    }
    if (Index < 0 || Index >= static_cast<int64_t>(fonts_.size()) || fonts_[Index].empty()) return false;
    Name = CutChars(fonts_[Index], PKTFStateNameLength);
    return true;
  }

  void SetFont(int64_t Index) {
    std::string name;
    if (FontName(Index, name)) Current().Name = name;
  }

  void ReadFontTable() {
    const int64_t d = depth_;
    int32_t index = 0;
    for (;;) {
      Next(true);
      if (tok_.End || depth_ < d) break;
      if (tok_.Type == ttWord && tok_.Text == "f") {
        index = tok_.Value >= 0 && tok_.Value <= kMaxFontIndex ? tok_.Value : -1;
      } else if (tok_.Type == ttText && index >= 0) {
        std::string name = tok_.Text;
        if (!name.empty() && name.back() == ';') name.pop_back();
        if (name.empty()) continue;
        if (static_cast<std::size_t>(index) >= fonts_.size()) fonts_.resize(index + 1);
        fonts_[index] = name;
      }
    }
    if (fonts_.empty()) fonts_.push_back("Arial");
    SetFont(defaultFont_);
  }

  void ReadColorTable() {
    const int64_t d = depth_;
    uint32_t r = 0, g = 0, b = 0;
    for (;;) {
      Next(true);
      if (tok_.End || depth_ < d) break;
      if (tok_.Type == ttWord) {
        const uint32_t v = static_cast<uint32_t>(tok_.Value) & 0xFF;
        if (tok_.Text == "red")
          r = v;
        else if (tok_.Text == "green")
          g = v;
        else if (tok_.Text == "blue")
          b = v;
      } else if (tok_.Type == ttText && tok_.Text.find(';') != std::string::npos) {
        colors_.push_back(static_cast<TColor>(r + g * 256 + b * 65536));
        r = g = b = 0;
      }
    }
  }

  // ---- Control words and output ------------------------------------------------

  void ControlWord(const TToken& t) {
    TPKTFState& s = Current();
    const std::string& w = t.Text;
    const bool on = t.Param != "0";
    if (w == "b") s.Bold = on;
    else if (w == "i") s.Italic = on;
    else if (w == "ul") s.Underline = on;
    else if (w == "strike") s.StrikeOut = on;
    else if (w == "ulnone") s.Underline = false;
    else if (w == "sub") s.Subscript = true;
    else if (w == "super") s.Superscript = true;
    else if (w == "nosupersub") s.Subscript = s.Superscript = false;
    else if (w == "f") SetFont(t.Value);
    else if (w == "fs") {
      if (t.Value > 0) s.Size = t.Value / 2.0;  // a size of 0 or less is no size
    } else if (w == "cf") {
      s.Color = t.Value >= 0 && static_cast<std::size_t>(t.Value) < colors_.size() ? colors_[t.Value] : 0;
    } else if (w == "plain" || w == "pntext") {
      s.Bold = default_.Bold;
      s.Italic = default_.Italic;
      s.Underline = default_.Underline;
      s.StrikeOut = default_.StrikeOut;
      s.Subscript = default_.Subscript;
      s.Superscript = default_.Superscript;
      s.Pitch = default_.Pitch;
      s.Color = default_.Color;
      if (w == "plain") s.Size = default_.Size;
      SetFont(0);
    } else if (w == "deff") defaultFont_ = t.Value;
    else if (w == "ql") s.Justify = pjLeft;
    else if (w == "qc") s.Justify = pjCenter;
    else if (w == "qr") s.Justify = pjRight;
    else if (w == "qj") s.Justify = pjBlock;
    else if (w == "pard") {
      s.Justify = default_.Justify;
      s.FirstIndent = default_.FirstIndent;
      s.LeftIndent = default_.LeftIndent;
      s.RightIndent = default_.RightIndent;
    } else if (w == "fi") s.FirstIndent = t.Value / 1440.0;  // twips to inches
    else if (w == "li") s.LeftIndent = t.Value / 1440.0;
    else if (w == "ri") s.RightIndent = t.Value / 1440.0;
    else if (w == "par" || w == "page") WriteText("\r\n");
    else if (w == "line") WriteText("\v");
    else if (w == "tab") WriteText("\t");
    else if (w == "bullet") WriteText("\u2022");
    else if (w == "endash") WriteText("\u2013");
    else if (w == "emdash") WriteText("\u2014");
    else if (w == "lquote") WriteText("\u2018");
    else if (w == "rquote") WriteText("\u2019");
    else if (w == "ldblquote") WriteText("\u201C");
    else if (w == "rdblquote") WriteText("\u201D");
    else if (w == "ansicpg") {
      const char16_t* page = AnsiCodePageHigh(t.Value);
      codePage_ = page ? page : AnsiCodePageHigh(1252);
    }
  }

  // Text goes out behind the shortest group that brings the reader from the
  // last written state to the current one: the full form (R and everything
  // that differs from the default) or the changes only.
  void WriteText(std::string_view Text) {
    if (Text.empty()) return;
    const TPKTFState& s = Current();
    std::string group;
    std::string full(1, PKTFGroupStart);
    full += 'R';
    BuildPKTF(full, default_, s, full);
    if (first_) {
      group = full;
    } else {
      std::string changes;
      BuildPKTF(changes, written_, s, changes);
      if (!changes.empty()) group = full.size() < changes.size() ? full : changes;
    }
    if (!group.empty()) {
      out_ += group;
      out_ += PKTFGroupEnd;
    }
    out_.append(Text);
    written_ = s;
    first_ = false;
    if (out_.size() >= kFlushSize) Flush();
  }

  void Flush() {
    if (!out_.empty()) stream_.WriteBuffer(out_.data(), static_cast<int64_t>(out_.size()));
    out_.clear();
  }

  const unsigned char* buf_;
  std::size_t len_;
  std::size_t pos_ = 0;
  TStream& stream_;
  const bool rawUtf8_;
  const char16_t* codePage_;

  TToken tok_;
  const TPKTFState default_{};
  TPKTFState written_{};
  std::vector<TPKTFState> stack_;
  std::size_t unkept_ = 0;
  bool first_ = true;
  int64_t depth_ = 0;
  bool firstInGroup_ = false;
  bool skipping_ = false;
  int64_t skipEnd_ = 0;
  std::vector<std::string> fonts_;
  std::vector<TColor> colors_;
  int32_t defaultFont_ = 0;
  std::string out_;
};

}  // namespace

void RTFToPKTF(const char* Buffer, std::size_t Length, TStream& Stream) {
  TRTFImporter(Buffer, Length, Stream).Run();
}

std::string RTFToPKTF(std::string_view Rtf) {
  TMemoryStream stream;
  RTFToPKTF(Rtf.data(), Rtf.size(), stream);
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

}  // namespace zefa
