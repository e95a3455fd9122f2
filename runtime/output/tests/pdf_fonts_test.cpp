// Standard-font lookup, text widths and the width tables, the tables checked
// against the URW base-35 metrics (metric-compatible with the standard 14
// faces) by a script that reads the AFM files itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "runtime/classes/owned.h"
#include "runtime/output/render/pdf_document.h"
#include "runtime/output/render/pdf_fonts.h"

using namespace zefa;

namespace {

// A lookup finds the name's position without regard to case, and bold and italic then move it
// within its group of four faces. Underline and strikeout have no part in it, as they are not
// faces.
TEST(PdfFonts, FindFontByLookupNameAndStyle) {
  struct Case {
    const char* name;
    TFontStyles style;
    const char* base;
  } cases[] = {
      {"Courier", 0, "Courier"},
      {"courier", fsBold | fsItalic, "Courier-BoldOblique"},
      {"Helvetica", fsBold, "Helvetica-Bold"},
      {"HELVETICA", fsItalic | fsUnderline, "Helvetica-Oblique"},
      {"TimesRoman", fsItalic, "Times-Italic"},
      {"TimesRoman", fsBold | fsItalic | fsStrikeOut, "Times-BoldItalic"},
      {"Symbol", fsBold | fsItalic, "Symbol"},          // no styled faces from position 9 on
      {"ZapfDingbats", fsBold, "ZapfDingbats"},
      {"Arial", 0, "Courier"},                          // unknown names take position 0
      {"Arial", fsBold, "Courier-Bold"},
      {"HelveticaBold", 0, "Helvetica-Bold"},
      {"TimesRomanBoldItalic", 0, "Times-BoldItalic"},
  };
  auto doc = MakeOwned<TPKPDFDocument>();
  // The table lookup and the document's own FindFont must reach the same face, so each case goes
  // through both.
  for (const auto& c : cases) {
    EXPECT_EQ(PDFStandardFonts[FindPDFFont(c.name, c.style)].BaseFont, std::string(c.base)) << c.name;
    EXPECT_EQ(doc->FindFont(c.name, c.style)->BaseFont, c.base) << c.name;
  }
  const TPKPDFFont* f = doc->FindFont("TimesRoman", fsBold);
  // Times-Bold is the tenth standard font, hence F10. Family keeps the name used for the lookup,
  // which differs from the BaseFont "Times-Bold" written to the file.
  EXPECT_EQ(f->Name, "F10");
  EXPECT_EQ(f->Family, "TimesRoman");
  EXPECT_EQ(f->Subtype, "Type1");
}

// Widths are stored in thousandths of the font size, and the result is in inches: the sum / 1000 *
// size / 72. "Hello" adds up to 2278, which at 10 points is 22.78 points or about 0.316 inch.
TEST(PdfFonts, TextWidthSumsTheBytesWidths) {
  auto doc = MakeOwned<TPKPDFDocument>();
  // Helvetica H e l l o: 722 556 222 222 556 thousandths.
  EXPECT_DOUBLE_EQ(doc->FindFont("Helvetica", 0)->TextWidth("Hello", 10), 2278.0 / 1000 * 10 / 72);
  EXPECT_DOUBLE_EQ(doc->FindFont("Courier", fsBold)->TextWidth("abc", 12), 3 * 600.0 / 1000 * 12 / 72);
  // Windows-1252 bytes: e-acute 233 (444 in Times) and the euro 128 (500).
  EXPECT_DOUBLE_EQ(doc->FindFont("TimesRoman", 0)->TextWidth("\xE9\x80", 72), (444.0 + 500.0) / 1000);
  EXPECT_EQ(doc->FindFont("Helvetica", 0)->TextWidth("", 10), 0.0);
}

TEST(PdfFonts, FixedPositionsOfTheWidthTables) {
  struct Family {
    const char* table;
    // Expected widths at code 0, at the euro sign (128) and at the codes listed in the loop below,
    // to which Windows-1252 assigns no printable character.
    int code0, euro, hole;
  } families[] = {
      {"Courier", 600, 600, 600},          {"Helvetica", 278, 558, 350},  {"HelveticaBold", 278, 558, 350},
      {"HelveticaOblique", 278, 558, 350}, {"HelveticaBoldOblique", 278, 558, 350},
      {"TimesRoman", 250, 500, 350},       {"TimesBold", 250, 500, 350},  {"TimesItalic", 250, 500, 350},
      {"TimesBoldItalic", 250, 500, 350},
  };
  for (const auto& fam : families) {
    const TPDFWidthTable* w = nullptr;
    for (const auto& t : PDFWidthTables)
      if (std::string(t.Name) == fam.table) w = t.Widths;
    // Fatal, because the lines below read through the pointer. It stays null when no table has the
    // name.
    ASSERT_NE(w, nullptr) << fam.table;
    EXPECT_EQ((*w)[0], fam.code0) << fam.table;
    for (int c = 1; c < 32; ++c) EXPECT_EQ((*w)[c], 0) << fam.table << " " << c;
    EXPECT_EQ((*w)[128], fam.euro) << fam.table;
    for (int c : {127, 129, 141, 143, 144, 157}) EXPECT_EQ((*w)[c], fam.hole) << fam.table << " " << c;
  }
  // Symbol and ZapfDingbats: 250 at code 0, 0 where the font has no glyph.
  EXPECT_EQ(PDFWidthTables[9].Widths[0][0], 250);
  // Positions 9 and 10 follow the nine tables named above and are checked by index.
  EXPECT_EQ(PDFWidthTables[10].Widths[0][0], 250);
  EXPECT_EQ(PDFWidthTables[9].Widths[0][127], 0);
  EXPECT_EQ(PDFWidthTables[10].Widths[0][160], 0);
  // The same table behind all four Courier faces; each other face its own.
  EXPECT_EQ(PDFStandardFonts[0].Widths, PDFStandardFonts[3].Widths);
  // Widths are pointers, so these two checks compare which table is used and not the numbers in
  // it.
  EXPECT_NE(PDFStandardFonts[4].Widths, PDFStandardFonts[5].Widths);
}

// Writes the tables to a text file and lets a Python script compare them with the font metrics, so
// the expected numbers do not come from this code.
TEST(PdfFonts, WidthTablesAgreeWithTheAfmMetrics) {
  const std::filesystem::path dump =
      std::filesystem::temp_directory_path() / ("zf_pdf_widths_" + std::to_string(std::random_device{}()) + ".txt");
  {
    // The inner block closes the file before the script starts, so all of it is on disk by then.
    // Each line is a table's name and its 256 widths.
    std::ofstream out(dump);
    for (const auto& t : PDFWidthTables) {
      out << t.Name;
      for (int c = 0; c < 256; ++c) out << ' ' << (*t.Widths)[c];
      out << '\n';
    }
  }
  const std::string script = std::string(ZF_SOURCE_DIR) + "/runtime/output/tests/pdf_font_widths.py";
  ASSERT_TRUE(std::filesystem::exists("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm"))
      << "the AFM files are missing: apt-get install fonts-urw-base35";
  const std::filesystem::path report = dump.string() + ".out";
  // Errors of the interpreter go into the report too, so a script that could not run explains
  // itself in the failure message.
  const int status =
      std::system(("/usr/bin/python3 '" + script + "' --check '" + dump.string() + "' > '" + report.string() + "' 2>&1").c_str());
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(status, 0) << text.str();
  // Both files are removed even after a mismatch, since the report's text is already part of the
  // message.
  std::filesystem::remove(dump);
  std::filesystem::remove(report);
}

}  // namespace
