// Text helpers. Text is UTF-8; the embedded-code bytes 1-4 are ASCII, and the
// token bytes 251, 252 and 253 (never part of valid UTF-8) count as one
// character each wherever text is stepped through.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace zefa {

// ASCII case-insensitive comparison and case mapping (the class library's
// AnsiSameText, UpperCase, LowerCase on identifiers and keywords).
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
std::string Trim(std::string_view s);

// Text read from a file: kept as it is when valid (as above), else taken as
// Windows-1252 and converted to UTF-8 (token bytes kept).
std::string TextFromFile(std::string_view raw);
std::string Cp1252ToUtf8(std::string_view raw);
// UTF-8 to Windows-1252 bytes; characters outside it become `unmapped`.
// Token bytes are kept.
std::string Utf8ToCp1252(std::string_view s, char unmapped = '?');
// The same, appended to out.
void AppendCp1252(std::string& out, std::string_view s, char unmapped = '?');

}  // namespace zefa
