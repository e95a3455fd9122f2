// Macro and variable tokens: how they are written into text and how text is
// expanded. Reports write tokens where a value is known only later (a file
// output keeps them); whatever finally prints the text expands them, each
// user with its own macro table and variables.
//
// Bytes 251-253 never occur in valid UTF-8, so a token cannot be mistaken
// for text. A macro token is chr(253) "$PKC" "M" and two characters, the
// macro number in decimal; a variable token is chr(253) "$PKC" "V", then the
// name between chr(252) and chr(251) (or to the end of the text), or any one
// character for the empty name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zefa {

constexpr char kTokenLead = '\xFD';       // 253
constexpr char kTokenNameStart = '\xFC';  // 252
constexpr char kTokenNameEnd = '\xFB';    // 251
std::string MacroToken(int Number);
std::string PIVarToken(const std::string& Name);
// True when Text holds chr(253) followed by "$PKC".
bool HasToken(std::string_view Text);

// What the tokens stand for.
class TTokenValues {
 public:
  virtual std::string MacroText(int32_t Number) = 0;
  virtual std::string VariableText(const std::string& Name) = 0;

 protected:
  ~TTokenValues() = default;
};

// Longest text an expansion produces, and how deep a value holding tokens
// is expanded again: a value naming itself (or a crafted snapshot) can
// neither loop nor exhaust memory.
constexpr std::size_t kMaxExpandedSize = 1u << 20;
constexpr int kMaxExpandDepth = 4;

// Text with its tokens replaced, left to right. A macro number whose two
// characters (whole code points) are not both decimal digits, or that is
// cut off, stands for an empty macro; a token of another kind stays as it is.
std::string ExpandTokens(std::string_view Text, TTokenValues& Values);

}  // namespace zefa
