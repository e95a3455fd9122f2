// Stepping through UTF-8 text by whole characters. The embedded-code bytes
// 1-4 are ASCII; the token bytes 251, 252 and 253 (never part of valid UTF-8)
// count as one character each, as does any byte that starts no valid sequence.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zefa {

// Length of a valid UTF-8 sequence at s[i], or 0 when none starts there
// (a token byte starts none).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i);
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
// Appends code point cp encoded as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace zefa
