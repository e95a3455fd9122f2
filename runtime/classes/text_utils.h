// Text helpers. Text is UTF-8; the embedded-code bytes 1-4 are ASCII, and the
// token bytes 251, 252 and 253 (never part of valid UTF-8) count as one
// character each wherever text is stepped through.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zefa {

// ASCII case-insensitive comparison and case mapping (the class library's
// AnsiSameText, UpperCase, LowerCase on identifiers and keywords).
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
std::string Trim(std::string_view s);

// Length in bytes of the character starting at s[i]: a whole UTF-8 sequence,
// or 1 for a token byte or any byte that does not start a valid sequence.
std::size_t CharLen(std::string_view s, std::size_t i);
// Start of the character that ends just before byte i (i > 0).
std::size_t PrevCharStart(std::string_view s, std::size_t i);
// Code point of the character at s[i] (a lone or token byte gives its value).
char32_t CharAt(std::string_view s, std::size_t i);
// Number of characters (code points, token bytes counting one each).
std::size_t CharCount(std::string_view s);
// The first n characters of s, never splitting a sequence.
std::string CutChars(std::string_view s, std::size_t n);
// The longest prefix of at most maxBytes bytes that ends on a character boundary.
std::string CutBytes(std::string_view s, std::size_t maxBytes);

// True when s is valid UTF-8 once the token bytes 251-253 are allowed as
// single units.
bool IsValidUtf8Text(std::string_view s);
// Text read from a file: kept as it is when valid (as above), else taken as
// Windows-1252 and converted to UTF-8 (token bytes kept).
std::string TextFromFile(std::string_view raw);
std::string Cp1252ToUtf8(std::string_view raw);
// UTF-8 to Windows-1252 bytes; characters outside it become `unmapped`.
// Token bytes are kept.
std::string Utf8ToCp1252(std::string_view s, char unmapped = '?');
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace zefa
