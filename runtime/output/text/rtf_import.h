// Import of rich text (RTF) as text with embedded formatting codes
// (text_format.h): fonts, sizes, styles, colours, justification and indents
// become code groups; paragraphs become CR LF.
//
// Text decoding: `\'hh` escapes are bytes of the document's `\ansicpg` code
// page (Windows-1252 when it names none or one without a table). Raw bytes
// above 127 are the same, unless the whole input is valid UTF-8 (an RTF text
// that has already been through the UTF-8 conversion of a project or data
// file), in which case they are taken as they stand.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zefa {

class TStream;

// Converts Length bytes of RTF at Buffer and writes the coded text to Stream.
// Never fails on malformed input: whatever cannot be read is left out.
void RTFToPKTF(const char* Buffer, std::size_t Length, TStream& Stream);
std::string RTFToPKTF(std::string_view Rtf);

}  // namespace zefa
