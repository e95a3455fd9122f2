/*
 * Turns script text into tokens, one at a time. Loading copies the text and resets the position,
 * the token and the error place. NextToken skips white space and comments, notes where the token
 * starts, picks its kind by the first character and leaves the value to ComputeValues, except for
 * "#" numbers, which it works out while scanning. The reading helpers all go through NextToken, so
 * a pushed-back token reaches them as well.
 */
#include "script/parser.h"

#include <charconv>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_conversions.h"
#include "runtime/classes/text_utils.h"
#include "script/compile_errors.h"

namespace zefa {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The -1 for any other character is what ends the "#" scan in NextToken.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string ParserUpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Scripts read numbers with "." whatever the user's settings say.
const TFormatSettings& ScriptNumberSettings() {
  // Copied once, on first use; later changes to the user's settings do not reach it.
  static const TFormatSettings settings = [] {
    TFormatSettings s = FormatSettings();
    s.DecimalSeparator = '.';
    return s;
  }();
  return settings;
}

}  // namespace

void TZefaParser::LoadFromStream(TStream& Stream) {
  std::vector<char> bytes;
  char chunk[4096];
  for (;;) {
    const int64_t n = Stream.Read(chunk, sizeof chunk);
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  LoadFromString(std::string_view(bytes.data(), bytes.size()));
}

void TZefaParser::LoadFromString(std::string_view Source) {
  source_.assign(Source);
  pos_ = 0;
  Line = 1;
  Column = 0;
  TokenLine = 1;
  TokenColumn = 0;
  // An error before the first token points at the start of this text, not
  // at the last token of an earlier one.
  ErrorLine = 1;
  ErrorColumn = 0;
  PushBack = false;
  TokenKind = ttEndOfText;
  TokenText.clear();
  UpperText.clear();
}

// A zero byte ends the text wherever it stands, as the end itself does.
char TZefaParser::Peek(std::size_t Ahead) const {
  const std::size_t at = pos_ + Ahead;
  return at < source_.size() ? source_[at] : '\0';
}

// Callers peek first, so pos_ is short of the end here. A two-byte character moves the column
// once, on its first byte.
void TZefaParser::Advance() {
  if (!IsContinuation(source_[pos_])) ++Column;
  ++pos_;
}

void TZefaParser::NextToken() {
  // The token fields still hold the token, so a replay only has to leave them alone.
  if (PushBack) {
    PushBack = false;
    return;
  }
  std::string text;
  for (;;) {
    // White space; a line feed starts the next line at column 1.
    for (;;) {
      const char c = Peek();
      // The cast keeps UTF-8 bytes above 127 from turning negative and passing as white space
      // where char is signed.
      if (c == '\0' || static_cast<unsigned char>(c) > 32) break;
      if (c == '\n') {
        ++Line;
        Column = 0;
      }
      Advance();
    }
    const int32_t line = Line;
    const int32_t column = Column;
    const std::size_t start = pos_;
    uint8_t kind = ttSymbol;
    bool isComment = false;
    const char c = Peek();
    if (c == '\0') {
      kind = ttEndOfText;
    } else if (IsLetter(c)) {
      while (IsLetter(Peek()) || IsDigit(Peek())) Advance();
      kind = ttIdentifier;
    } else if (IsDigit(c)) {
      while (IsDigit(Peek())) Advance();
      kind = ttInteger;
      if (Peek() == '.') {
        Advance();
        if (Peek() == '.') {
          // "1..5": the range symbol, not a real number.
          --pos_;
          --Column;
        } else {
          kind = ttFloat;
          while (IsDigit(Peek())) Advance();
          // An exponent is looked for only after a point: "1E5" reads as the integer 1 and the
          // identifier E5.
          if (Peek() == 'E' || Peek() == 'e') {
            Advance();
            if (Peek() == '+' || Peek() == '-') Advance();
            while (IsDigit(Peek())) Advance();
          }
        }
      }
    } else if (c == '#') {
      Advance();
      uint32_t acc = 0;
      for (int d; (d = HexDigit(Peek())) >= 0; Advance()) acc = acc * 16 + static_cast<uint32_t>(d);
      // #FFFFFFFF becomes -1. Past eight digits only the low 32 bits remain, and "#" alone gives
      // 0.
      IntValue = static_cast<int32_t>(acc);
      kind = ttInteger;
    } else if (c == '$') {
      Advance();
      if (!IsDigit(Peek())) RaiseCompileError(8);
      while (IsDigit(Peek())) Advance();
      if (Peek() == '.') {
        Advance();
        while (IsDigit(Peek())) Advance();
      }
      kind = ttCurrency;
    } else if (c == '\'' || c == '\\') {
      text = ReadString();
      kind = ttString;
    } else if (c == '{') {
      Advance();
      // Comments nest: in "{a {b} c}" the depth goes 1, 2, 1, 0, so the first "}" does not end it.
      int depth = 1;
      while (depth > 0) {
        const char k = Peek();
        if (k == '\0') RaiseCompileError(13);
        if (k == '{') ++depth;
        else if (k == '}') --depth;
        else if (k == '\n') {
          ++Line;
          Column = 0;
        }
        Advance();
      }
      isComment = true;
    } else if (c == '}') {
      RaiseCompileError(7);
    } else if (c == '/') {
      Advance();
      if (Peek() == '=') {
        Advance();
      } else if (Peek() == '/') {
        while (Peek() != '\0' && Peek() != '\n') Advance();
        isComment = true;
      }
    } else if (c == '!' || c == '*' || c == '+' || c == ':' || c == '-') {
      Advance();
      if (Peek() == '=') Advance();
    } else if (c == '.') {
      Advance();
      if (Peek() == '.') Advance();
    } else if (c == '<') {
      Advance();
      if (Peek() == '<' || Peek() == '=' || Peek() == '>') Advance();
    } else if (c == '>') {
      Advance();
      if (Peek() == '=' || Peek() == '>') Advance();
    } else {
      // One character: a stray continuation byte counts as one of its own.
      if (IsContinuation(c)) ++Column;
      Advance();
      // A lead byte takes up to three continuation bytes with it, so the whole character becomes
      // one symbol.
      if (static_cast<unsigned char>(c) >= 0xC0)
        for (int k = 0; k < 3 && IsContinuation(Peek()); ++k) Advance();
    }
    // Starts over, so that line, column and start are taken afresh behind the comment.
    if (isComment) continue;

    TokenKind = kind;
    TokenLine = line;
    TokenColumn = column;
    // Set before ComputeValues, so that an error raised there points at this token.
    ErrorLine = line;
    ErrorColumn = column;
    if (kind != ttString) text = source_.substr(start, pos_ - start);
    if (kind == ttCurrency) text.erase(0, 1);
    TokenText = std::move(text);
    ComputeValues();
    return;
  }
}

// Joins adjoining quoted parts and character codes: 'ab'\13\10'cd' is one string. The first
// character that is neither a quote nor a backslash ends it and stays unread.
std::string TZefaParser::ReadString() {
  std::string out;
  for (;;) {
    const char c = Peek();
    if (c == '\'') {
      Advance();
      for (;;) {
        const char k = Peek();
        if (k == '\0' || k == '\r' || k == '\n') RaiseCompileError(12);
        Advance();
        if (k == '\'') {
          // A doubled quote stands for one: 'it''s' gives it's.
          if (Peek() != '\'') break;
          Advance();
        }
        out += k;
      }
    } else if (c == '\\') {
      Advance();
      unsigned code = 0;
      while (IsDigit(Peek())) {
        // Reduced at each digit, so a long code cannot overflow: \300 gives 44.
        code = (code * 10 + static_cast<unsigned>(Peek() - '0')) % 256;
        Advance();
      }
      // Codes above 127 name the Latin-1 characters, written in UTF-8.
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else {
        // \233 is 0xE9 and becomes the two bytes C3 A9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
      }
    } else {
      return out;
    }
  }
}

// Fields of other kinds keep what an earlier token left in them, so only the one that matches
// TokenKind means anything.
void TZefaParser::ComputeValues() {
  UpperText.clear();
  switch (TokenKind) {
    case ttIdentifier:
      if (TokenText.size() > kMaxIdentifierLength) RaiseCompileError(4, TokenText);
      UpperText = ParserUpperAscii(TokenText);
      break;
    case ttInteger:
      // A "#" number has its value from NextToken already; only decimal digits are converted here.
      if (TokenText[0] != '#' && !TryStrToIntDec(TokenText, IntValue))
        throw EConvertError("'" + TokenText + "' is not a valid integer value");
      break;
    case ttFloat: {
      const char* first = TokenText.data();
      const char* last = first + TokenText.size();
      long double value = 0;
      const auto [end, ec] = std::from_chars(first, last, value);
      // A number read only in part is refused too: in "1.5E" the conversion stops before the "E".
      if (ec != std::errc() || end != last)
        throw EConvertError("'" + TokenText + "' is not a valid floating point value");
      FloatValue = value;
      break;
    }
    case ttCurrency:
      CurrencyValue = StrToCurr(TokenText, ScriptNumberSettings()).Value;
      break;
    case ttEndOfText:
      TokenText.clear();
      break;
    default:
      break;
  }
}

std::string TZefaParser::ReadIdent() {
  NextToken();
  if (TokenKind != ttIdentifier) RaiseCompileError(1);
  return TokenText;
}

// Tokens are joined only when Name has a dot, and then across one dot, so Name may have two parts
// at most. White space around the dot does not matter.
void TZefaParser::ExpectName(const std::string& Name) {
  NextToken();
  std::string text = TokenText;
  if (Name.find('.') != std::string::npos) {
    NextToken();
    if (TokenText == ".") {
      NextToken();
      text += "." + TokenText;
    } else {
      // The token after the first part was no dot; it goes back for the next read.
      PushBack = true;
    }
  }
  if (!SameText(text, Name)) RaiseCompileError(2, Name);
}

bool TZefaParser::ExpectSymbol(const std::string& Symbol) {
  NextToken();
  // The kind is checked as well, so a string whose text equals the symbol does not pass.
  if (TokenKind != ttSymbol || TokenText != Symbol) RaiseCompileError(2, Symbol);
  return true;
}

void TZefaParser::SkipTo(const std::string& Text) {
  // Reads before it tests, so the current token never counts as the match. The token found stays
  // current, and the comparison is case-sensitive.
  do NextToken();
  while (TokenKind != ttEndOfText && TokenText != Text);
}

}  // namespace zefa
