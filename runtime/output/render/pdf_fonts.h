// The fourteen standard Type 1 fonts of PDF output: names, families and the
// advance widths the writer measures text with. No font file is embedded; a
// viewer supplies the faces.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/graphics.h"

namespace zefa {

constexpr int kPDFFontCount = 14;
constexpr int kPDFWidthTableCount = 11;

// One advance width per character code, in thousandths of the font size.
// Courier, Helvetica and Times are indexed by Windows-1252 code; Symbol and
// ZapfDingbats by their own built-in encodings.
using TPDFWidthTable = int16_t[256];

struct TPDFWidthTableInfo {
  const char* Name;  // as in the metrics check script
  const TPDFWidthTable* Widths;
};
extern const TPDFWidthTableInfo PDFWidthTables[kPDFWidthTableCount];

struct TPDFStandardFont {
  const char* LookupName;  // what FindPDFFont compares
  const char* BaseFont;
  const char* Family;
  const TPDFWidthTable* Widths;
};
// In font-list order: F1 is entry 0.
extern const TPDFStandardFont PDFStandardFonts[kPDFFontCount];

// Index into PDFStandardFonts: the first lookup name equal to Name without
// regard to case (0 when none is); an index below 9 then moves on by 1 for
// bold, 2 for italic, 3 for both (Symbol and ZapfDingbats have no styles).
int FindPDFFont(std::string_view Name, TFontStyles Style);

}  // namespace zefa
