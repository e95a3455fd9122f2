// Windows single-byte ("ANSI") code pages, for text that names its code page
// (RTF `\ansicpg`): 874 and 1250 to 1258.
#pragma once

namespace zefa {

// Table of the 128 code points of bytes 0x80-0xFF, or null for a code page
// without a table (double-byte pages, unknown numbers).
const char16_t* AnsiCodePageHigh(int CodePage);
// Code point of one byte under a table from AnsiCodePageHigh.
char32_t AnsiCodePageChar(const char16_t* High, unsigned char Byte);

}  // namespace zefa
