// PDF document objects, checked through the file they write: byte layout
// where it is fixed, and qpdf and poppler (tools nobody here wrote) for
// whether viewers read it as meant.
#include <gtest/gtest.h>
#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "runtime/output/render/pdf_document.h"
#include "runtime/output/render/pdf_fonts.h"

using namespace zefa;
namespace fs = std::filesystem;

namespace {

// status is what std::system returns, so the tests compare it with 0, success, and take no other
// meaning from it.
struct ToolResult {
  int status;
  std::string out;
};

// Gives a test a folder of its own for the PDF it saves and for the output of the tools run on it.
// The folder goes away when the test passes and stays for inspection when it fails.
class PdfFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised test has slashes in both names, such as "Streams/PdfCompression" and
    // "ThreePagesReadBackByViewers/Plain". Left in, they would turn the one folder into a nested
    // path, so they become underscores below.
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    // The random number keeps two runs of the same test at the same time out of each other's
    // folder.
    dir_ = fs::temp_directory_path() / ("zf_pdf_" + std::to_string(std::random_device{}()) + "_" + name);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, so cleaning up cannot
    // fail a test that has passed.
    if (!HasFailure()) fs::remove_all(dir_, ec);
  }

  std::string Path(const std::string& file) const { return (dir_ / file).string(); }

  // Runs a shell command, stdout and stderr into one text.
  ToolResult Run(const std::string& cmd) {
    // Each call overwrites the same tool.out, which is why its text is read into the result before
    // returning.
    const std::string out = Path("tool.out");
    int status = std::system((cmd + " > '" + out + "' 2>&1").c_str());
    std::ifstream f(out, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return {status, ss.str()};
  }

  // The shell's "command -v" gives 0 when it finds the tool. A missing tool counts as a failure,
  // with the package to install, so the checks by outside tools do not drop out unnoticed.
  void RequireTool(const std::string& tool, const std::string& package) {
    ASSERT_EQ(Run("command -v " + tool).status, 0) << tool << " is missing: apt-get install " << package;
  }

  fs::path dir_;
};

// Writes the document once and hands it out twice: on disk for the tools that need a path, and as
// a string for comparing bytes. Both come from the same stream, so the two kinds of check look at
// the same file.
std::string Save(TPKPDFDocument& doc, const std::string& path) {
  TMemoryStream target;
  doc.WriteTo(target);
  target.SaveToFile(path);
  // The length is passed explicitly because compressed or picture data may contain zero bytes, at
  // which a plain C string would end.
  return std::string(reinterpret_cast<const char*>(target.Memory()), target.Bytes().size());
}

// Adds to whichever page is current, so after AddPage the lines go to the new page. Each line gets
// a CR LF, which counts in the stream's length.
void Content(TPKPDFDocument& doc, const std::string& line) {
  PDFPrintLn(doc.CurrentPage()->Content->Content, line);
}

// A solid-colour 24-bit BMP file image (rows bottom-up, padded to 4 bytes).
std::vector<uint8_t> SolidBmp(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  // Rounds the row up to a multiple of 4: 30 pixels take 90 bytes, and (90 + 3) & ~3 gives 92, so
  // two padding bytes follow each row.
  const int row = (w * 3 + 3) & ~3;
  // 54 is the 14-byte file header plus the 40-byte info header. A 30 x 20 picture has 92 * 20 =
  // 1840 bytes of pixels and a file of 1894.
  const uint32_t dataSize = static_cast<uint32_t>(row * h), fileSize = 54 + dataSize;
  std::vector<uint8_t> bmp(fileSize, 0);
  // BMP numbers are little-endian. They are stored byte by byte, so the result does not depend on
  // the machine's own byte order or on alignment.
  auto put16 = [&](int at, uint32_t v) { bmp[at] = v & 0xFF; bmp[at + 1] = (v >> 8) & 0xFF; };
  auto put32 = [&](int at, uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, fileSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  // A positive height means the bottom row comes first. With one colour the row order cannot be
  // seen in the picture.
  put32(22, static_cast<uint32_t>(h));
  put16(26, 1);
  put16(28, 24);
  put32(34, dataSize);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &bmp[54 + y * row + x * 3];
      // BMP stores a pixel as blue, green, red, the reverse of the parameters.
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  return bmp;
}

TBitmap Picture(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  TBitmap bitmap;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so does not
  // compile in a function that returns one.
  EXPECT_TRUE(bitmap.LoadFromBytes(SolidBmp(w, h, r, g, b)));
  return bitmap;
}

// True when a line of Text, its blanks squeezed, starts with Words.
bool HasLineStarting(const std::string& text, const std::string& words) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string word, squeezed;
    while (in >> word) squeezed += (squeezed.empty() ? "" : " ") + word;
    // A prefix is enough, so whatever a tool adds after the expected words does not matter. Words
    // itself must use single blanks, since the line has been squeezed to those.
    if (squeezed.compare(0, words.size(), words) == 0) return true;
  }
  return false;
}

// Each cross-reference entry (in object order) and the startxref value.
struct Xref {
  // Counts the free entry 0 as well, so offsets has size - 1 elements and object n is at index n -
  // 1.
  int size = 0;
  std::vector<long long> offsets;
  long long start = -1;
};

// Finds the table as a viewer does, from the startxref at the end of the file. If either keyword
// is not where it should be, the result has size 0 and no offsets, and the size checks in the
// tests fail on it.
Xref ParseXref(const std::string& file) {
  Xref x;
  const auto sx = file.rfind("startxref\r\n");
  if (sx == std::string::npos) return x;
  // 11 is the length of "startxref" and its CR LF. stoll stops at the CR behind the digits.
  x.start = std::stoll(file.substr(sx + 11));
  std::size_t p = static_cast<std::size_t>(x.start);
  if (file.compare(p, 6, "xref\r\n") != 0) return x;
  p += 6;
  const auto eol = file.find("\r\n", p);
  // p stands at a line such as "0 21". Skipping the "0 " leaves the 2 characters "21" before the
  // line end.
  x.size = std::stoi(file.substr(p + 2, eol - p - 2));
  // An entry is exactly 20 bytes: ten digits, a blank, five digits, a blank, a letter and CR LF.
  // The fixed width is what lets the loop step by 20 without looking for line ends.
  p = eol + 2 + 20;  // past the free entry
  for (int i = 1; i < x.size; ++i, p += 20) x.offsets.push_back(std::stoll(file.substr(p, 10)));
  return x;
}

// The text of object n, from "n 0 obj" through "endobj".
std::string Object(const std::string& file, int n) {
  const Xref x = ParseXref(file);
  // A number outside the table gives an empty text, so a comparison fails with a readable message
  // and no index runs past the vector.
  if (n < 1 || n > static_cast<int>(x.offsets.size())) return {};
  const auto start = static_cast<std::size_t>(x.offsets[n - 1]);
  const auto end = file.find("endobj\r\n", start);
  // 8 is the length of "endobj" with its CR LF. The blank line that follows an object in the file
  // is left out.
  return file.substr(start, end + 8 - start);
}

// Pins the byte layout of an untouched document. Objects 1 to 3 are the catalog, outlines and page
// tree, 4 and 5 the page and its content, 6 the procedure set, and 7 to 20 the 14 fonts.
// Renumbering any of them changes the expected texts below.
TEST_F(PdfFiles, OnePageLayoutNumberingAndCrossReference) {
  auto doc = MakeOwned<TPKPDFDocument>();
  EXPECT_EQ(doc->CurrentFont->Name, "F11");  // Times-Italic at 12 until a font is chosen
  EXPECT_EQ(doc->CurrentFont->BaseFont, "Times-Italic");
  EXPECT_EQ(doc->FontSize, 12);
  EXPECT_TRUE(doc->FirstPageOpen);
  const std::string file = Save(*doc, Path("one.pdf"));

  // 10 bytes of version line plus 9 for the comment line and the blank one. The four bytes above
  // 127 tell programs that move files to treat this one as binary.
  EXPECT_EQ(file.substr(0, 19), std::string("%PDF-1.3\r\n%\xE2\xE3\xCF\xD3\r\n\r\n"));
  EXPECT_EQ(file.substr(file.size() - 7), "%%EOF\r\n");
  for (std::size_t i = 0; i < file.size(); ++i) {  // every line ends with CR LF
    // This can be asked of the whole file because it holds no compressed stream and no picture,
    // whose bytes may contain a lone LF.
    if (file[i] == '\n') {
      ASSERT_TRUE(i > 0 && file[i - 1] == '\r') << "bare LF at " << i;
    }
  }

  const Xref x = ParseXref(file);
  ASSERT_EQ(x.size, 21);
  ASSERT_EQ(x.offsets.size(), 20u);
  EXPECT_EQ(file.substr(static_cast<std::size_t>(x.start), 6), "xref\r\n");
  EXPECT_NE(file.find("xref\r\n0 21\r\n0000000000 65535 f\r\n"), std::string::npos);
  EXPECT_NE(file.find("\r\ntrailer\r\n<<\r\n/Size 21\r\n/Root 1 0 R\r\n>>\r\n\r\nstartxref\r\n"), std::string::npos);
  for (int n = 1; n <= 20; ++n) {
    const auto at = static_cast<std::size_t>(x.offsets[n - 1]);
    // The digits of n plus the 8 characters of " 0 obj" and CR LF. An offset that is off by a
    // single byte fails here.
    EXPECT_EQ(file.substr(at, std::to_string(n).size() + 8), std::to_string(n) + " 0 obj\r\n") << "object " << n;
  }

  EXPECT_EQ(Object(file, 1), "1 0 obj\r\n<<\r\n/Type /Catalog\r\n/Outlines 2 0 R\r\n/Pages 3 0 R\r\n>>\r\nendobj\r\n");
  EXPECT_EQ(Object(file, 2), "2 0 obj\r\n<<\r\n/Type /Outlines\r\n/Count 0\r\n>>\r\nendobj\r\n");
  EXPECT_EQ(Object(file, 3), "3 0 obj\r\n<<\r\n/Type /Pages\r\n/Count 1\r\n/Kids [ 4 0 R ] \r\n>>\r\nendobj\r\n");
  std::string fonts;
  // Font i is object i + 6 in a one-page file: /F1 is object 7 and /F14 is object 20. More pages
  // move the fonts up by two objects each.
  for (int i = 1; i <= 14; ++i) fonts += "/F" + std::to_string(i) + " " + std::to_string(i + 6) + " 0 R \r\n";
  // Page sizes are held in inches and written in points, 72 to the inch: 8.5 * 72 = 612 and 11 *
  // 72 = 792.
  EXPECT_EQ(Object(file, 4), "4 0 obj\r\n<<\r\n/Type /Page\r\n/Parent 3 0 R\r\n/Resources <<\r\n/Font <<\r\n" + fonts +
                                 ">>\r\n/ProcSet 6 0 R\r\n>>\r\n/MediaBox [0 0 612.0000 792.0000]\r\n"
                                 "/Contents 5 0 R\r\n>>\r\nendobj\r\n");
  // The page starts with "2 J" although nothing was drawn. Length 5 counts those three characters
  // and their CR LF.
  EXPECT_EQ(Object(file, 5), "5 0 obj\r\n<< /Length 5 >>\r\nstream\r\n2 J\r\nendstream\r\nendobj\r\n");
  EXPECT_EQ(Object(file, 6), "6 0 obj\r\n[/PDF /Text]\r\nendobj\r\n");
  EXPECT_EQ(Object(file, 7), "7 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /Type1\r\n/Name /F1\r\n/BaseFont /Courier\r\n"
                                 "/Encoding /WinAnsiEncoding\r\n>>\r\nendobj\r\n");
  // The order ties three numbers together: entry i is named /F(i+1) and is object i + 7.
  // Times-Italic at index 10 is therefore F11, the starting font checked above.
  const char* base[] = {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
                        "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
                        "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats"};
  for (int i = 0; i < 14; ++i)
    EXPECT_NE(Object(file, i + 7).find("/Name /F" + std::to_string(i + 1) + "\r\n/BaseFont /" + base[i] + "\r\n"),
              std::string::npos);

  RequireTool("qpdf", "qpdf");
  const auto check = Run("qpdf --check '" + Path("one.pdf") + "'");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos) << check.out;
}

// Each page takes two numbers, its own and the next one for its content: 4 and 5, 6 and 7, 8 and
// 9. The procedure set and the fonts come after the last page.
TEST_F(PdfFiles, PageTreeNumbersPagesAndContentsInPairs) {
  auto doc = MakeOwned<TPKPDFDocument>();
  doc->AddPage();
  doc->AddPage();
  const std::string file = Save(*doc, Path("three.pdf"));
  EXPECT_NE(Object(file, 3).find("/Count 3\r\n/Kids [ 4 0 R 6 0 R 8 0 R ] \r\n"), std::string::npos);
  EXPECT_NE(Object(file, 6).find("/Contents 7 0 R\r\n"), std::string::npos);
  EXPECT_NE(Object(file, 8).find("/ProcSet 10 0 R\r\n"), std::string::npos);
  // 3 fixed objects, 3 * 2 for the pages, the procedure set and 14 fonts make 24, and the free
  // entry makes 25.
  EXPECT_EQ(ParseXref(file).size, 25);
}

// A three-page document with text in two fonts, non-ASCII text, two pictures
// and three page sizes, read back by qpdf and poppler, plain and compressed.
struct CompressionCase {
  const char* name;
  // Goes to UseCompression, while handler decides whether OnCompress is set. Streams are
  // compressed when both are on.
  bool use;
  bool handler;
  // It also selects the handler, so HandlerUnused names a filter although its stream stays plain.
  // It must not be null where handler is true.
  const char* filter;  // expected "/Filter" text, or null for a plain stream
};

class PdfCompression : public PdfFiles, public ::testing::WithParamInterface<CompressionCase> {};

void Deflate(TStream* in, TStream* out, std::string& method) {
  // Takes what lies between the stream's position and its end, which is what a handler is expected
  // to compress.
  std::vector<uint8_t> src(static_cast<std::size_t>(in->Size() - in->Position()));
  in->ReadBuffer(src.data(), static_cast<int64_t>(src.size()));
  // compressBound is the worst case for this input, so compress2 has enough room. len goes in as
  // the capacity and comes back as the number of bytes used, and just those are written.
  uLongf len = compressBound(static_cast<uLong>(src.size()));
  std::vector<uint8_t> dst(len);
  ASSERT_EQ(compress2(dst.data(), &len, src.data(), static_cast<uLong>(src.size()), 9), Z_OK);
  out->WriteBuffer(dst.data(), static_cast<int64_t>(len));
  // The method arrives already set to FlateDecode, so a handler that deflates need not touch it.
  // HexEncode below shows the other case.
  EXPECT_EQ(method, "FlateDecode");
}

// A handler may name another filter; hexadecimal is one qpdf decodes.
void HexEncode(TStream* in, TStream* out, std::string& method) {
  static const char digits[] = "0123456789ABCDEF";
  uint8_t c;
  std::string hex;
  while (in->Read(&c, 1) == 1) {
    // High half first: the byte 0x4A becomes "4A".
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  // ">" marks the end of the data for the ASCIIHexDecode filter.
  hex += '>';
  out->WriteBuffer(hex.data(), static_cast<int64_t>(hex.size()));
  method = "ASCIIHexDecode";
}

// Builds one document and checks it in two ways, by object numbers in the bytes and by what
// outside tools read. The parameter changes how content streams are stored, so the checks outside
// the content block hold for all five cases.
TEST_P(PdfCompression, ThreePagesReadBackByViewers) {
  const CompressionCase& c = GetParam();
  RequireTool("qpdf", "qpdf");
  RequireTool("pdfinfo", "poppler-utils");
  auto doc = MakeOwned<TPKPDFDocument>();
  doc->UseCompression = c.use;
  if (c.handler) doc->OnCompress = std::string(c.filter) == "FlateDecode" ? Deflate : HexEncode;

  // Page 1: letter, text only.
  doc->FirstPageOpen = false;
  doc->CurrentPage()->SetSize(8.5, 11);
  Content(*doc, "BT");
  Content(*doc, "/" + doc->FindFont("Helvetica", 0)->Name + " 0012 Tf");
  Content(*doc, "69.2500 648.0000 Td");
  // The doubled backslashes put "\(" and "\)" into the file, since bare brackets would delimit the
  // PDF string. The viewer must show "(first)" without backslashes.
  Content(*doc, "( Page one \\(first\\) ) Tj");
  Content(*doc, "ET");
  // Page 2: A4 landscape, text outside ASCII and a picture.
  doc->AddPage()->SetSize(11.6929, 8.2677);
  Content(*doc, "BT");
  Content(*doc, "/" + doc->FindFont("TimesRoman", fsBold)->Name + " 0014 Tf");
  Content(*doc, "72.0000 500.0000 Td");
  // The fonts are written with WinAnsiEncoding, so the text needs one Windows-1252 byte per
  // character: 0xE9 for the e-acute and 0x80 for the euro sign. UTF-8 bytes would be shown as
  // other letters.
  Content(*doc, "( " + Utf8ToCp1252("Page two café €") + " ) Tj");
  Content(*doc, "ET");
  std::string name;
  TBitmap logo = Picture(144, 72, 200, 30, 30);
  // The name comes back through the second argument. Numbering runs through the document, not the
  // page, so the picture on page 3 is G2.
  ASSERT_TRUE(doc->AddImage(logo, name));
  EXPECT_EQ(name, "G1");
  Content(*doc, "q");
  // A PDF picture fills a unit square. This matrix stretches it to 144 x 72 points with its lower
  // left corner at (72, 360), and q and Q keep the change away from what follows.
  Content(*doc, "144.0000 0 0 72.0000 72.0000 360.0000 cm");
  Content(*doc, "/" + name + " Do");
  Content(*doc, "Q");
  // Page 3: a size of 0 (an old snapshot) keeps letter; another picture.
  doc->AddPage()->SetSize(0, 0);
  TBitmap small = Picture(30, 20, 0, 0, 255);
  ASSERT_TRUE(doc->AddImage(small, name));
  EXPECT_EQ(name, "G2");
  Content(*doc, "q 30 0 0 20 100 100 cm /G2 Do Q");
  Content(*doc, "BT /F1 0010 Tf 72 72 Td ( Page three ) Tj ET");
  const std::string file = Save(*doc, Path("doc.pdf"));

  // 3 pages: objects 4-9, procedure set 10, fonts 11-24, images 25 and 26.
  const Xref x = ParseXref(file);
  ASSERT_EQ(x.size, 27);
  // The image entries appear once the document has a picture. Without one the set is just /PDF and
  // /Text.
  EXPECT_EQ(Object(file, 10), "10 0 obj\r\n[/PDF /Text /ImageB /ImageC /ImageI]\r\nendobj\r\n");
  EXPECT_EQ(Object(file, 4).find("/XObject"), std::string::npos);
  EXPECT_NE(Object(file, 6).find(">>\r\n/XObject <<\r\n/G1 25 0 R\r\n>>\r\n/ProcSet 10 0 R\r\n"), std::string::npos);
  // A page lists the pictures added while it was current and no others, which keeps large files
  // from growing with the square of their pages.
  EXPECT_EQ(Object(file, 6).find("/G2"), std::string::npos);
  EXPECT_NE(Object(file, 8).find("/XObject <<\r\n/G2 26 0 R\r\n>>"), std::string::npos);
  EXPECT_NE(Object(file, 25).find("/Name /G1\r\n/Width 144 /Height 72 \r\n/BitsPerComponent 8\r\n"
                                  "/ColorSpace /DeviceRGB /Length "),
            std::string::npos);
  const std::string content = Object(file, 5);
  // The two branches also differ in layout: a compressed stream has its dictionary on several
  // lines, a plain one has it on one.
  if (c.use && c.handler) {
    EXPECT_NE(content.find("<<\r\n/Length "), std::string::npos) << content.substr(0, 60);
    EXPECT_NE(content.find("\r\n/Filter [/" + std::string(c.filter) + "]\r\n>>\r\nstream\r\n"), std::string::npos);
  } else {
    EXPECT_NE(content.find("<< /Length "), std::string::npos);
    EXPECT_NE(content.find("stream\r\n2 J\r\nBT\r\n"), std::string::npos);
  }

  const auto check = Run("qpdf --check '" + Path("doc.pdf") + "'");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("No syntax or stream encoding errors found"), std::string::npos) << check.out;

  const auto info = Run("pdfinfo -f 1 -l 3 '" + Path("doc.pdf") + "'");
  // Page 2 shows inches turned into points: 11.6929 * 72 = 841.889 and 8.2677 * 72 = 595.274. Page
  // 3 shows that SetSize(0, 0) left letter in place.
  for (const char* line : {"Pages: 3", "PDF version: 1.3", "Page 1 size: 612 x 792 pts",
                           "Page 2 size: 841.889 x 595.274 pts", "Page 3 size: 612 x 792 pts"})
    EXPECT_TRUE(HasLineStarting(info.out, line)) << line << "\n" << info.out;

  const auto text = Run("pdftotext -layout '" + Path("doc.pdf") + "' -");
  EXPECT_EQ(text.status, 0) << text.out;
  // The tool prints UTF-8, so finding the accented word and the euro sign proves that the
  // Windows-1252 bytes and the encoding named in the font agree.
  const auto one = text.out.find("Page one (first)"), two = text.out.find("Page two café €"),
             three = text.out.find("Page three");
  EXPECT_NE(one, std::string::npos) << text.out;
  EXPECT_NE(two, std::string::npos) << text.out;
  EXPECT_NE(three, std::string::npos) << text.out;
  EXPECT_TRUE(one < two && two < three) << text.out;

  const auto images = Run("pdfimages -list '" + Path("doc.pdf") + "'");
  EXPECT_EQ(images.status, 0) << images.out;
  // page num type width height color comp bpc enc ...
  EXPECT_TRUE(HasLineStarting(images.out, "2 0 image 144 72 rgb 3 8 jpeg")) << images.out;
  // Pictures are stored as JPEG whichever compression case is running. The second column counts
  // pictures through the document from 0.
  EXPECT_TRUE(HasLineStarting(images.out, "3 1 image 30 20 rgb 3 8 jpeg")) << images.out;
}

// NoHandler and HandlerUnused switch on one half each and must both give plain streams. The last
// argument turns the name field into the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Streams, PdfCompression,
                         ::testing::Values(CompressionCase{"Plain", false, false, nullptr},
                                           CompressionCase{"NoHandler", true, false, nullptr},
                                           CompressionCase{"HandlerUnused", false, true, "FlateDecode"},
                                           CompressionCase{"Flate", true, true, "FlateDecode"},
                                           CompressionCase{"OtherFilter", true, true, "ASCIIHexDecode"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The hook gets an empty output stream for every page, whatever it wrote for
// the page before: a long page followed by short ones (one of them empty)
// gives each its own bytes and length, written as pages are added and at the
// end.
TEST_F(PdfFiles, CompressionHookStartsEveryPageOnAnEmptyStream) {
  auto doc = MakeOwned<TPKPDFDocument>();
  doc->UseCompression = true;
  std::vector<std::string> given;  // the hook's input, by call
  doc->OnCompress = [&given](TStream* in, TStream* out, std::string& method) {
    EXPECT_EQ(out->Size(), 0);
    EXPECT_EQ(out->Position(), 0);
    std::string text(static_cast<std::size_t>(in->Size() - in->Position()), '\0');
    if (!text.empty()) in->ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
    // Stored before the answer is chosen, so given.size() is the number of the current call,
    // counted from 1.
    given.push_back(text);
    // A long run for the first page, nothing for the third, "pK" for the others.
    const std::string mark = "p" + std::to_string(given.size());
    // The long first answer is the point: if the output stream were reused without being emptied,
    // its 5000 bytes would show up in the shorter pages after it.
    std::string result = given.size() == 1 ? std::string(5000, 'x') : given.size() == 3 ? "" : mark;
    if (!result.empty()) out->WriteBuffer(result.data(), static_cast<int64_t>(result.size()));
    // No PDF reader knows this filter, so the test compares bytes and does not run qpdf.
    method = "Test";
  };
  TMemoryStream target;
  // With the target known from here on, pages can go out while later ones are still being built.
  // WriteTo then completes the same stream.
  doc->BeginFile(target);
  doc->FirstPageOpen = false;
  Content(*doc, "first");
  doc->AddPage();
  Content(*doc, "second");
  doc->AddPage();
  doc->AddPage();
  doc->WriteTo(target);
  const std::string file(reinterpret_cast<const char*>(target.Memory()), target.Bytes().size());
  ASSERT_EQ(given.size(), 4u);
  EXPECT_EQ(given[1], "2 J\r\nsecond\r\n");
  // "endstream" follows the data directly, with no line break added, so Length is exactly what the
  // hook wrote. In a plain stream the break before it belongs to the last content line and is
  // counted.
  EXPECT_EQ(Object(file, 5), "5 0 obj\r\n<<\r\n/Length 5000\r\n/Filter [/Test]\r\n>>\r\nstream\r\n" +
                                 std::string(5000, 'x') + "endstream\r\nendobj\r\n");
  const struct {
    int object;
    const char* length;
    const char* bytes;
  } kShort[] = {{7, "2", "p2"}, {9, "0", ""}, {11, "2", "p4"}};
  for (const auto& c : kShort)
    EXPECT_EQ(Object(file, c.object), std::to_string(c.object) + " 0 obj\r\n<<\r\n/Length " + c.length +
                                          "\r\n/Filter [/Test]\r\n>>\r\nstream\r\n" + c.bytes +
                                          "endstream\r\nendobj\r\n");
}

TEST_F(PdfFiles, EncodingNamedInEveryFontDictionary) {
  const std::pair<TPDFFontEncoding, const char*> cases[] = {
      {feMacRomanEncoding, "MacRomanEncoding"}, {feMacExpertEncoding, "MacExpertEncoding"},
      {feWinAnsiEncoding, "WinAnsiEncoding"},   {fePDFDocEncoding, "PDFDocEncoding"},
      {feStandardEncoding, "StandardEncoding"}};
  for (const auto& [encoding, text] : cases) {
    auto doc = MakeOwned<TPKPDFDocument>();
    doc->FontEncoding = encoding;
    TMemoryStream out;
    doc->WriteTo(out);
    const std::string file(reinterpret_cast<const char*>(out.Memory()), out.Bytes().size());
    // Objects 7 to 20 are the fonts of a one-page file. Symbol and ZapfDingbats name the encoding
    // like the rest.
    for (int n = 7; n <= 20; ++n)
      EXPECT_NE(Object(file, n).find(std::string("/Encoding /") + text + "\r\n>>"), std::string::npos) << text << n;
  }
}

TEST_F(PdfFiles, PicturesWithoutPixelsAreLeftOut) {
  auto doc = MakeOwned<TPKPDFDocument>();
  TBitmap empty;
  // A marker to show that a refused picture leaves the caller's name alone.
  std::string name = "unchanged";
  EXPECT_FALSE(doc->AddImage(empty, name));
  // One side of 0 is enough to be refused, even with a height of 10.
  TBitmap zeroWide(0, 10);
  EXPECT_FALSE(doc->AddImage(zeroWide, name));
  EXPECT_EQ(name, "unchanged");
  EXPECT_TRUE(doc->Images().empty());
  EXPECT_TRUE(doc->CurrentPage()->Images.empty());
  const std::string file = Save(*doc, Path("empty.pdf"));
  EXPECT_EQ(Object(file, 6), "6 0 obj\r\n[/PDF /Text]\r\nendobj\r\n");
}

TEST_F(PdfFiles, PagesWithALogoEachGrowTheFileLinearly) {
  // Each page lists only its own image, so doubling the pages doubles the
  // file (give or take the fixed part), where listing every image on every
  // page would roughly quadruple it.
  auto size = [](int pages) {
    auto doc = MakeOwned<TPKPDFDocument>();
    TBitmap logo = Picture(8, 8, 10, 20, 30);
    std::string name;
    for (int p = 0; p < pages; ++p) {
      // A new document already has its first page, so AddPage is left out for the first picture.
      if (p > 0) doc->AddPage();
      doc->AddImage(logo, name);
    }
    TMemoryStream out;
    doc->WriteTo(out);
    return static_cast<double>(out.Size());
  };
  const double s200 = size(200), s400 = size(400);
  // With a fixed part a and b bytes per page, (a + 400b) / (a + 200b) stays below 2. The extra
  // 0.05 allows for numbers that gain digits in the longer file.
  EXPECT_LT(s400 / s200, 2.05);
}

TEST(PdfNumbers, FixedFourDecimalsWithAPointInAnyLocale) {
  EXPECT_EQ(PDFFloat(612), "612.0000");
  EXPECT_EQ(PDFFloat(69.25), "69.2500");
  EXPECT_EQ(PDFFloat(-3.14159), "-3.1416");
  EXPECT_EQ(PDFFloat(0.00005), "0.0001");  // 0.00005 is stored just above the half
  EXPECT_EQ(PDFFloat(1e-9), "0.0000");
  // PDF has no way to write NaN or infinity, and such a word would break the content stream, so
  // both become zero.
  EXPECT_EQ(PDFFloat(std::nan("")), "0.0000");
  EXPECT_EQ(PDFFloat(HUGE_VAL), "0.0000");
}

// The writer's own digit loop against the library's "%.4f": exact binary
// ties (rounded to even), signs of zero, the edge of the fast range and
// values of every magnitude.
TEST(PdfNumbers, FixedFourDecimalsMatchTheLibraryFormatting) {
  auto library = [](double v) {
    char buf[400];
    // to_chars ignores the locale and rounds from the exact binary value, which makes it a fair
    // reference. 400 characters are enough, as the longest result has 315.
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4).ptr);
  };
  // 0.03125 is an exact tie and goes to the even digit, 0.0312, while 0.09375 goes up to 0.0938. A
  // negative value that rounds to zero keeps its sign.
  std::vector<double> values = {0.0,     -0.0,     0.03125, -0.03125, 0.09375, 1.00005, 2.5e-5,      7.5e-5,
                                -1e-300, 4.9e-324, 1e14,    -1e14,    99999999999999.98, 1e300, 123.45675,
                                // the writer's own digits end below 2^47
                                140737488355327.75, -140737488355327.75, 140737488355328.0, 0x1.fffffffffffffp46,
                                // rounding that carries into the whole digits, at each width
                                9.99995, 99.99996, -999.99996, 9999.99996, 99999999.99996,
                                // the longest text there is: 309 digits, a sign, a point and four decimals
                                -std::numeric_limits<double>::max()};
  // The fixed seed makes a failure repeat with the same values.
  std::mt19937_64 g(11);
  for (int i = 0; i < 20000; ++i) {
    // A whole number of up to 53 bits times a power of two from -80 to 9, so the values fall on
    // both sides of the 2^47 limit.
    values.push_back(std::ldexp(static_cast<double>(g() >> 11), static_cast<int>(g() % 90) - 80));
    // Multiples of 1/1024 hit exact ties often: one in 64 lies halfway between two results, such
    // as 32/1024 = 0.03125.
    values.push_back(-static_cast<double>(g() % 100000000) / 1024);
  }
  for (double v : values) {
    EXPECT_EQ(PDFFloat(v), library(v)) << v;
    // The three ways to format must agree. The "x" shows that AppendPDFFloat adds to the text and
    // does not replace it.
    std::string appended = "x";
    AppendPDFFloat(appended, v);
    EXPECT_EQ(appended.substr(0, 1), "x");
    EXPECT_EQ(appended.substr(1), library(v));
    char at[kMaxPDFFloat];
    // PDFFloatTo returns the end of what it wrote, and the string is built from that range, so no
    // terminating zero is needed.
    EXPECT_EQ(std::string(at, PDFFloatTo(at, v)), library(v));
  }
  EXPECT_EQ(PDFFloat(-std::numeric_limits<double>::max()).size(), 315u);
}

TEST(PdfPage, SizeKeepsLetterForZeroOrNonFiniteValues) {
  auto doc = MakeOwned<TPKPDFDocument>();
  TPKPDFPage* page = doc->CurrentPage();
  // One unusable side rejects the pair: 8.27 x 0 gives 8.5 x 11, not 8.27 x 11. The first element
  // names the type that the braces after it take.
  for (auto [w, h] : {std::pair{0.0, 0.0}, {8.27, 0.0}, {-1.0, 5.0}, {std::nan(""), 11.0}, {HUGE_VAL, 3.0}}) {
    page->SetSize(w, h);
    EXPECT_EQ(page->Width, 8.5);
    EXPECT_EQ(page->Height, 11.0);
  }
  // A good size after the rejected ones is taken as given, in inches.
  page->SetSize(8.27, 11.69);
  EXPECT_EQ(page->Width, 8.27);
  EXPECT_EQ(page->Height, 11.69);
}

TEST(PdfPage, NewPageTakesTheColoursOfThePageBefore) {
  auto doc = MakeOwned<TPKPDFDocument>();
  TPKPDFPage* first = doc->CurrentPage();
  EXPECT_EQ(first->TextColor, clBlack);
  EXPECT_EQ(first->StrokeColor, clBlack);
  EXPECT_EQ(first->FillColor, clWhite);
  first->TextColor = clRed;
  first->StrokeColor = clGreen;
  first->FillColor = clBlue;
  // These flags note which settings the page's stream already holds. PDF starts every page with
  // default graphics state, so a new page inherits the colours but must have the flags cleared, or
  // its colours would not be written.
  first->TextColorWritten = first->StrokeColorWritten = first->PenStyleWritten = true;
  TPKPDFPage* second = doc->AddPage();
  EXPECT_EQ(doc->CurrentPage(), second);
  EXPECT_EQ(second->TextColor, clRed);
  EXPECT_EQ(second->StrokeColor, clGreen);
  EXPECT_EQ(second->FillColor, clBlue);
  EXPECT_FALSE(second->TextColorWritten || second->StrokeColorWritten || second->FillColorWritten ||
               second->LineWidthWritten || second->PenStyleWritten);
  const std::string expected = "2 J\r\n";
  // Compares just the first 5 bytes, the line cap setting that opens each page.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second->Content->Content.Memory()), 5), expected);
}

}  // namespace
