// The tokenizer of the script dialect. Source text is UTF-8: identifiers are
// ASCII, any other character outside strings and comments is a symbol of its
// own, and columns count code points.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zefa {

class TStream;

enum TTokenKind : uint8_t {
  ttIdentifier = 0,
  ttString = 1,
  ttInteger = 2,
  ttFloat = 3,
  ttCurrency = 4,
  ttSymbol = 5,
  ttEndOfText = 6,
};

// An identifier longer than this is error 4; nothing else is limited.
constexpr std::size_t kMaxIdentifierLength = 255;

class TZefaParser {
 public:
  TZefaParser() = default;

  // Takes everything from the stream's position to its end; line 1, column 0.
  void LoadFromStream(TStream& Stream);
  void LoadFromString(std::string_view Source);

  // Reads the next token, or replays the current one after a push-back.
  void NextToken();
  // Reads an identifier and returns it as written (error 1 otherwise).
  std::string ReadIdent();
  // Reads a keyword or a dotted name ("TFoo.Bar"), compared without case
  // (error 2 naming it otherwise).
  void ExpectName(const std::string& Name);
  // Reads exactly this symbol (error 2 naming it otherwise).
  bool ExpectSymbol(const std::string& Symbol);
  // Reads tokens up to one whose text is Text, or the end of the text.
  void SkipTo(const std::string& Text);

  // Set after reading a token the caller does not consume: the next read
  // returns it again. Only one token can be pushed back.
  bool PushBack = false;

  uint8_t TokenKind = ttEndOfText;
  std::string TokenText;
  std::string UpperText;  // identifiers only
  int32_t Line = 1;
  int32_t Column = 0;
  int32_t TokenLine = 1;
  int32_t TokenColumn = 0;
  int32_t IntValue = 0;
  long double FloatValue = 0;
  int64_t CurrencyValue = 0;  // ten-thousandths

 private:
  char Peek(std::size_t Ahead = 0) const;
  // Steps over one byte; a byte that starts a character adds to the column.
  void Advance();
  std::string ReadString();
  void ComputeValues();

  std::string source_;
  std::size_t pos_ = 0;
};

}  // namespace zefa
