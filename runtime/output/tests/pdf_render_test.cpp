// The PDF renderer on snapshots made by the snapshot writer: operators where
// their bytes are fixed, and otherwise what qpdf and poppler (tools nobody
// here wrote) read from the files: structure, page sizes, word positions,
// image kinds and sizes, and rasters probed with Pillow.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/classes/text_utils.h"
#include "runtime/output/barcode/barcode_upc.h"
#include "runtime/output/render/pdf_render.h"
#include "runtime/output/render/render_converter.h"
#include "runtime/output/snapshot/snapshot_reader.h"
#include "runtime/output/snapshot/snapshot_writer.h"
#include "runtime/output/tests/code_groups.h"
#include "runtime/output/tests/snapshot_job.h"
#include "runtime/output/text/memo_buffer.h"

namespace zefa {
namespace {

namespace fs = std::filesystem;

using testing::JobBody;
using testing::TestFiler;

TMemoryStream* Snapshot(const JobBody& body) { return testing::RecordJob(body, "PDF test", true); }

void Deflate(TStream* in, TStream* out, std::string&) {
  std::vector<uint8_t> src(static_cast<size_t>(in->Size() - in->Position()));
  in->ReadBuffer(src.data(), static_cast<int64_t>(src.size()));
  uLongf len = compressBound(static_cast<uLong>(src.size()));
  std::vector<uint8_t> dst(len);
  ASSERT_EQ(compress2(dst.data(), &len, src.data(), static_cast<uLong>(src.size()), 6), Z_OK);
  out->WriteBuffer(dst.data(), static_cast<int64_t>(len));
}

struct Word {
  std::string text;
  double xMin, yMin, xMax, yMax;
};

class PdfRender : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("zf_pdfr_" + std::to_string(std::random_device{}()) + "_" + info->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // ZF_KEEP_TEST_FILES keeps the files to look at.
    if (!HasFailure() && !std::getenv("ZF_KEEP_TEST_FILES")) fs::remove_all(dir_, ec);
  }

  std::string Path(const std::string& f) const { return (dir_ / f).string(); }

  struct Result {
    int status;
    std::string out;
  };
  Result Run(const std::string& cmd) {
    const std::string out = Path("tool.out");
    const int status = std::system((cmd + " > '" + out + "' 2>&1").c_str());
    std::ifstream f(out, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return {status, ss.str()};
  }
  bool HaveTools() {
    for (const char* t : {"qpdf", "pdfinfo", "pdftotext", "pdfimages", "pdftoppm"})
      if (Run(std::string("command -v ") + t).status != 0) {
        ADD_FAILURE() << t << " is missing: apt-get install qpdf poppler-utils";
        return false;
      }
    return true;
  }

  // Renders a job into file (through PrintRender) and checks it with qpdf.
  std::string Render(const JobBody& body, const std::string& file, bool compress = false,
                     const std::function<void(TPKRenderPDF&)>& setup = {}) {
    {
      TOwned<TMemoryStream> snap(Snapshot(body));
      auto r = MakeOwned<TPKRenderPDF>(nullptr);
      if (compress) {
        r->SetUseCompression(true);
        r->OnCompress = Deflate;
      }
      if (setup) setup(*r);
      r->PrintRender(*snap, Path(file));
    }
    // The renderer adds the extension to a name without any ".".
    const std::string written = Path(file) + (file.find('.') == std::string::npos ? ".pdf" : "");
    std::ifstream in(written, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    const Result q = Run("qpdf --check '" + written + "'");
    EXPECT_EQ(q.status, 0) << q.out;
    EXPECT_NE(q.out.find("No syntax or stream encoding errors"), std::string::npos) << q.out;
    return bytes;
  }

  std::vector<Word> Words(const std::string& file, int page = 1) {
    const Result r = Run("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                         Path(file) + "' -");
    std::vector<Word> out;
    static const std::regex re(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), re); it != std::sregex_iterator(); ++it)
      out.push_back(Word{(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return out;
  }

  fs::path dir_;
};

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

const Word* Find(const std::vector<Word>& words, const std::string& text) {
  for (const auto& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

using zefa::testing::Coded;

// ---- Operators --------------------------------------------------------------------

TEST_F(PdfRender, TextOperatorsAndStartOffsets) {
  const std::string pdf = Render(
      [](TestFiler* r) {
        r->SetFont("Arial", 10);
        r->SetLine(2);
        r->PrintLeftInch("Hello (1) \\", 1);
        r->SetFont("Courier New", 10);
        r->SetLine(3);
        r->PrintLeftInch("Mono", 1);
        r->SetFont("Arial", 10);
        r->SetFontRotation(90);
        r->SetUnderline(true);
        r->SetLine(5);
        r->PrintLeftInch("Up", 1);
      },
      "text.pdf");
  // Shown without padding blanks, from where the first glyph stood behind
  // the padding: X less the start offset (0.275 of the size, Courier 0.65)
  // plus a blank (Helvetica 0.278, Courier 0.6).
  EXPECT_NE(pdf.find("BT\r\n0 0 0 rg\r\n/F5 0010 Tf\r\n72.0300 648.0000 Td\r\n(Hello \\(1\\) \\\\) Tj\r\nET\r\n"),
            std::string::npos);
  EXPECT_NE(pdf.find("/F1 0010 Tf\r\n71.5000 576.0000 Td\r\n(Mono) Tj"), std::string::npos);
  // Turned, the same start along the turned baseline.
  EXPECT_NE(pdf.find("Td\r\n0.0000 1.0000 -1.0000 0.0000 72.0000 432.0300 Tm\r\n(Up) Tj\r\nET\r\n"),
            std::string::npos);
  // No underline under rotated text: no path after the last text.
  EXPECT_EQ(pdf.find(" l ", pdf.find("(Up) Tj")), std::string::npos);
}

// Strings are escaped a word of eight bytes at a time where no byte needs
// it: "(", ")" and the backslash in every place of a word and across the
// words' borders, and Windows-1252 letters whose codes share their low bits
// with those three ("¨" A8, "©" A9, "Ü" DC), which stay as they are.
TEST_F(PdfRender, EveryByteOfALongTextIsEscapedWhereItMust) {
  std::vector<std::string> texts;
  for (const char* special : {"(", ")", "\\"})
    for (size_t at = 0; at < 17; ++at) texts.push_back(std::string(at, 'a') + special + std::string(17 - at, 'b'));
  texts.push_back("\u00a8\u00a9\u00dc\u00a8\u00a9\u00dc\u00a8\u00a9\u00dc (x) \\ \u00a8\u00a9");
  texts.push_back("no escape in these twenty-four bytes");
  const std::string pdf = Render(
      [&texts](TestFiler* r) {
        r->SetFont("Arial", 10);
        for (size_t i = 0; i < texts.size(); ++i) {
          r->SetLine(0.5 + 0.2 * static_cast<double>(i));
          r->PrintLeftInch(texts[i], 1);
        }
      },
      "escape.pdf");
  for (const std::string& text : texts) {
    std::string expected = "(";
    for (const char c : Utf8ToCp1252(text)) {
      if (c == '(' || c == ')' || c == '\\') expected += '\\';
      expected += c;
    }
    expected += ") Tj\r\n";
    EXPECT_NE(pdf.find(expected), std::string::npos) << text;
  }
}

// Text objects wait in a buffer and reach the page in large pieces; lines
// between them, more texts than one piece holds and the page's end keep
// the order in which everything was printed.
TEST_F(PdfRender, TextsAndLinesKeepTheirOrderPastManyPieces) {
  const int kTexts = 1500;  // more than 64 KB of text objects on one page
  const std::string pdf = Render(
      [](TestFiler* r) {
        r->SetFont("Arial", 8);
        for (int i = 0; i < kTexts; ++i) {
          r->SetLine(0.5 + 0.005 * i);
          r->PrintLeftInch("text number " + std::to_string(i) + " of the page", 1);
          if (i % 100 == 99) {
            r->MoveTo(1, 0.5 + 0.005 * i);
            r->LineTo(7, 0.5 + 0.005 * i);
          }
        }
        r->NewPage();
        r->SetLine(1);
        r->PrintLeftInch("second page", 1);
      },
      "order.pdf");
  // Each text and line is looked for from where the one before it was
  // found: one out of order is not found at all.
  size_t at = 0;
  for (int i = 0; i < kTexts; ++i) {
    const size_t text = pdf.find("(text number " + std::to_string(i) + " of the page) Tj", at);
    ASSERT_NE(text, std::string::npos) << i;
    at = text;
    if (i % 100 == 99) {
      const size_t line = pdf.find(" l S\r\n", at);
      ASSERT_NE(line, std::string::npos) << i;
      at = line;
    }
  }
  // No line stands between texts where none was drawn.
  EXPECT_EQ(Count(pdf, " l S\r\n"), static_cast<size_t>(kTexts / 100));
  const size_t second = pdf.find("(second page) Tj");
  ASSERT_NE(second, std::string::npos);
  // In the second page's own content stream, after the first one's end.
  EXPECT_LT(pdf.find("endstream", at), second);
}

TEST_F(PdfRender, GraphicsStateIsWrittenOncePerPageAndAfterText) {
  const std::string pdf = Render(
      [](TestFiler* r) {
        r->SetPen(clRed, psDash, -5, pmCopy);
        r->MoveTo(1, 1);
        r->LineTo(2, 1);
        r->MoveTo(1, 2);
        r->LineTo(2, 2);
        r->SetFont("Arial", 10);
        r->SetFontColor(clBlue);
        r->SetLine(4);
        r->PrintLeftInch("Blue", 1);
        r->MoveTo(1, 3);
        r->LineTo(2, 3);
        r->NewPage();
        r->MoveTo(1, 1);
        r->LineTo(2, 1);
      },
      "state.pdf");
  const size_t page2 = pdf.find("2 J", pdf.find("2 J") + 1);
  ASSERT_NE(page2, std::string::npos);
  const std::string p1 = pdf.substr(0, page2), p2 = pdf.substr(page2);
  EXPECT_EQ(Count(p1, "[13 6] 0 d"), 1u);
  EXPECT_EQ(Count(p1, "3.6000 w"), 1u);
  // Once before the text, once more after it (the text's "rg" spoilt the fill).
  EXPECT_EQ(Count(p1, "1 0 0 RG"), 2u);
  EXPECT_EQ(Count(p1, "0 0 1 rg"), 1u);
  // The next page writes its state again.
  EXPECT_EQ(Count(p2, "[13 6] 0 d"), 1u);
  EXPECT_EQ(Count(p2, "1 0 0 RG"), 1u);
  // A line is stroked only, whatever the brush.
  EXPECT_NE(p1.find("144.0000 720.0000 l S\r\n"), std::string::npos);
}

TEST_F(PdfRender, ShapesClipsAndArcSegments) {
  const std::string pdf = Render(
      [](TestFiler* r) {
        r->SetPen(clBlack, psClear, 1, pmCopy);
        r->SetBrush(clWhite, bsClear, nullptr);
        r->Rectangle(1, 1, 2, 2);  // nothing at all
        r->SetBrush(clLime, bsSolid, nullptr);
        r->Rectangle(1, 1, 2, 1.5);
        r->SetPen(clBlack, psSolid, -10, pmCopy);  // 0.1 inch
        r->SetFrameMode(0);
        r->Ellipse(1, 1, 3, 2);
        r->SetBrush(clWhite, bsClear, nullptr);
        r->Arc(1, 1, 3, 3, 3, 1, 1, 1);      // 45 to 135 degrees: one curve
        r->Arc(1, 1, 3, 3, 3, 2, 2, 3);      // 0 to 270: three
        r->Arc(1, 1, 3, 3, 3, 1, 4, 0);      // the same angle: no curve
        r->TextRect(TRect{0, 0, 600, 600}, 0.2, 0.5, "clipped");
        r->Rectangle(4, 4, 5, 5);
      },
      "shapes.pdf");
  const size_t start = pdf.find("2 J");
  const std::string c = pdf.substr(start, pdf.find("endstream", start) - start);
  // The box with a clear pen is filled only; the fully clear one wrote nothing.
  EXPECT_EQ(Count(c, " re "), 3u) << c;  // the filled box, the clip, the last box
  EXPECT_NE(c.find("72.0000 720.0000 72.0000 -36.0000 re f\r\n"), std::string::npos) << c;
  // Ellipse: the box shrinks by half the pen width, its top point first.
  EXPECT_NE(c.find("144.0000 716.4000 m"), std::string::npos) << c;
  // Curves per arc: 1, 3, 0; and the ellipse's 4.
  const size_t a1 = c.find("% arc code"), a2 = c.find("% arc code", a1 + 1), a3 = c.find("% arc code", a2 + 1);
  ASSERT_NE(a3, std::string::npos);
  EXPECT_EQ(Count(c.substr(a1, a2 - a1), " c\r\n"), 1u);
  EXPECT_EQ(Count(c.substr(a2, a3 - a2), " c\r\n"), 3u);
  const size_t q = c.find(" q ", a3);
  EXPECT_EQ(Count(c.substr(a3, q - a3), " c\r\n"), 0u);
  EXPECT_NE(c.substr(a3, q - a3).find("S\r\n"), std::string::npos);
  // Clip inside q/Q; the pen width stays 0 afterwards and the state after Q
  // is written anew.
  EXPECT_NE(c.find(" re W n \r\n"), std::string::npos);
  const std::string after = c.substr(c.find(" Q "));
  EXPECT_NE(after.find("0.0000 w "), std::string::npos) << after;
  EXPECT_NE(after.find("0 0 0 RG"), std::string::npos) << after;
}

TEST_F(PdfRender, FileNamesImagesWithoutDecoderAndPublishedDefaults) {
  TPKRenderPDF* r = Create<TPKRenderPDF>(nullptr);
  EXPECT_EQ(r->DisplayName(), "Adobe Acrobat (PDF)");
  EXPECT_EQ(r->FileExtension(), "*.pdf");
  EXPECT_FALSE(r->UseCompression());
  EXPECT_EQ(r->ImageQuality(), 90);
  EXPECT_EQ(r->MetafileDPI(), 300);
  EXPECT_EQ(r->FontEncoding(), feWinAnsiEncoding);
  const TClassInfo& ci = TPKRenderPDF::StaticClass();
  for (const char* p : {"Active", "DisplayName", "FileExtension", "UseCompression", "ImageQuality", "MetafileDPI",
                        "FontEncoding"})
    EXPECT_NE(ci.FindProp(p), nullptr) << p;
  r->free();

  auto job = [](TestFiler* f) {
    TMemoryStream img;
    img.WriteBuffer("JPEGDATA", 8);
    img.SetPosition(0);
    f->PrintImageRect(1, 1, 2, 2, &img, "JPG");
  };
  Render(job, "noext");
  EXPECT_TRUE(fs::exists(Path("noext.pdf")));
  fs::create_directories(Path("dir.d"));
  const std::string plain = Render(job, "dir.d/name");
  EXPECT_TRUE(fs::exists(Path("dir.d/name")));
  EXPECT_EQ(plain.find("/Subtype /Image"), std::string::npos);
  const std::string decoded = Render(job, "decoded.pdf", false, [](TPKRenderPDF& pdf) {
    pdf.OnDecodeImage = [](TObject*, TStream* s, const std::string& type, TBitmap* b) {
      EXPECT_EQ(type, "JPG");
      EXPECT_EQ(s->Size(), 8);
      b->SetSize(3, 5);
    };
  });
  EXPECT_EQ(Count(decoded, "/Subtype /Image"), 1u);
}

// ---- Oracles -----------------------------------------------------------------------------

TEST_F(PdfRender, ThreePagesPlainAndCompressedReadBackInOrder) {
  if (!HaveTools()) return;
  auto job = [](TestFiler* r) {
    for (int page = 1; page <= 3; ++page) {
      if (page > 1) r->NewPage();
      r->SetFont("Times New Roman", 14);
      r->SetLine(1);
      r->PrintLeftInch("Page " + MacroToken(11) + " of " + MacroToken(10), 1);
      r->Rectangle(1, 2, 3, 3);
    }
  };
  for (bool compress : {false, true}) {
    const std::string file = compress ? "three_z.pdf" : "three.pdf";
    const std::string pdf = Render(job, file, compress);
    EXPECT_EQ(Count(pdf, "/FlateDecode"), compress ? 3u : 0u);
    const Result info = Run("pdfinfo '" + Path(file) + "'");
    EXPECT_TRUE(std::regex_search(info.out, std::regex("Pages:\\s+3\\n"))) << info.out;
    EXPECT_NE(info.out.find("612 x 792 pts"), std::string::npos) << info.out;
    const Result text = Run("pdftotext -layout '" + Path(file) + "' -");
    const size_t p1 = text.out.find("Page 1 of 3"), p2 = text.out.find("Page 2 of 3"), p3 = text.out.find("Page 3 of 3");
    ASSERT_NE(p3, std::string::npos) << text.out;
    EXPECT_LT(p1, p2);
    EXPECT_LT(p2, p3);
  }
}

TEST_F(PdfRender, AFailedConversionWritesThePagesBuiltSoFar) {
  if (!HaveTools()) return;
  TMemoryStream* snap = Snapshot([](TestFiler* r) {
    for (int page = 1; page <= 3; ++page) {
      if (page > 1) r->NewPage();
      r->SetFont("Arial", 12);
      r->SetLine(1);
      r->PrintLeftInch("Page " + MacroToken(11), 1);
      r->SetLine(2);
      r->PrintLeftInch("more text on the page", 1);
    }
  });
  // Cut the snapshot inside the third page's records.
  int64_t cut = 0;
  {
    TSnapshotReader reader(*snap);
    const auto pages = reader.PageIndex();
    ASSERT_EQ(pages.size(), 3u);
    cut = pages[2].RecordsPosition + 40;
  }
  TMemoryStream* damaged = Create<TMemoryStream>();
  damaged->WriteBuffer(snap->Memory(), cut);
  snap->free();
  TPKRenderPDF* r = Create<TPKRenderPDF>(nullptr);
  EXPECT_THROW(r->PrintRender(*damaged, Path("partial.pdf")), EReadError);
  r->free();
  damaged->free();
  const Result q = Run("qpdf --check '" + Path("partial.pdf") + "'");
  EXPECT_EQ(q.status, 0) << q.out;
  const Result text = Run("pdftotext '" + Path("partial.pdf") + "' -");
  EXPECT_NE(text.out.find("Page 1"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Page 2"), std::string::npos) << text.out;
  EXPECT_TRUE(std::regex_search(Run("pdfinfo '" + Path("partial.pdf") + "'").out, std::regex("Pages:\\s+3\\n")));
}

// A target that takes the first Limit bytes and refuses the rest, as a full
// disk does.
class RefusingStream : public TMemoryStream {
 public:
  explicit RefusingStream(int64_t Limit) : limit_(Limit) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    const int64_t room = std::max<int64_t>(0, limit_ - Size());
    return TMemoryStream::Write(Buffer, std::min(Count, room));
  }

 private:
  int64_t limit_;
};

// Pages go to the target as they end; when the target refuses a write the
// conversion fails with the write error, and nothing after the failure is
// written: no cross-reference table or trailer makes the file look whole.
// What the target took is kept up to the end of the last whole object in
// it, also when the refused write held many objects (a file of many pages
// goes out in large writes).
TEST_F(PdfRender, AWriteFailureEndsTheFileWithoutATrailer) {
  for (const int pages : {40, 400}) {
    SCOPED_TRACE(pages);
    TOwned<TMemoryStream> snap(Snapshot([pages](TestFiler* r) {
      for (int page = 1; page <= pages; ++page) {
        if (page > 1) r->NewPage();
        r->SetFont("Arial", 12);
        for (int line = 1; line <= 20; ++line) {
          r->SetLine(line * 0.3);
          r->PrintLeftInch("Line " + std::to_string(line) + " of page " + std::to_string(page), 1);
        }
      }
    }));
    std::string whole;
    {
      TMemoryStream out;
      auto r = MakeOwned<TPKRenderPDF>(nullptr);
      r->SetStream(&out);
      MakeOwned<TPKConverter>(*snap, *r)->Generate(0, 0);
      whole.assign(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
    }
    const auto size = static_cast<int64_t>(whole.size());
    for (const int64_t limit : {int64_t{10}, size / 3, size / 2, size - 30}) {
      SCOPED_TRACE(limit);
      RefusingStream out(limit);
      auto r = MakeOwned<TPKRenderPDF>(nullptr);
      r->SetStream(&out);
      snap->SetPosition(0);
      EXPECT_THROW(MakeOwned<TPKConverter>(*snap, *r)->Generate(0, 0), EWriteError);
      const std::string bytes(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
      EXPECT_EQ(bytes.find("trailer"), std::string::npos);
      EXPECT_EQ(bytes.find("%%EOF"), std::string::npos);
      EXPECT_EQ(bytes.find("xref"), std::string::npos);
      // Cut back to the end of the last object that went through whole.
      EXPECT_TRUE(bytes.empty() || bytes.ends_with("endobj\r\n\r\n")) << bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), 40));
      size_t lastWhole = 0;
      for (size_t at = whole.find("endobj\r\n\r\n"); at != std::string::npos && at + 10 <= static_cast<size_t>(limit);
           at = whole.find("endobj\r\n\r\n", at + 1))
        lastWhole = at + 10;
      EXPECT_EQ(bytes.size(), lastWhole);
      EXPECT_EQ(bytes, whole.substr(0, bytes.size()));
    }
  }
}

// A compression hook that fails from the third page on ends the conversion
// with its error; the pages before it are in the file, and nothing after
// them (no later page, no trailer).
TEST_F(PdfRender, AFailingCompressionHookKeepsThePagesBeforeIt) {
  TOwned<TMemoryStream> snap(Snapshot([](TestFiler* r) {
    for (int page = 1; page <= 5; ++page) {
      if (page > 1) r->NewPage();
      r->SetFont("Arial", 12);
      r->SetLine(1);
      r->PrintLeftInch("Text of page " + std::to_string(page), 1);
    }
  }));
  TMemoryStream out;
  auto r = MakeOwned<TPKRenderPDF>(nullptr);
  r->SetStream(&out);
  r->SetUseCompression(true);
  int calls = 0;
  r->OnCompress = [&calls](TStream* in, TStream* result, std::string& method) {
    if (++calls >= 3) throw EPrintwick("compression failed");
    Deflate(in, result, method);
  };
  EXPECT_THROW(MakeOwned<TPKConverter>(*snap, *r)->Generate(0, 0), EPrintwick);
  const std::string bytes(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
  EXPECT_TRUE(bytes.starts_with("%PDF-1.3\r\n"));
  // Pages 1 and 2: their content streams are objects 5 and 7.
  EXPECT_NE(bytes.find("\r\n5 0 obj\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("\r\n7 0 obj\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("\r\n9 0 obj\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("trailer"), std::string::npos);
  EXPECT_TRUE(bytes.ends_with("endobj\r\n\r\n"));
}

// The same on a real file system that fills up (a 64 KiB tmpfs; mounting
// needs root, as CI has): the error reaches the caller, the file holds no
// trailer, and nothing else is left in the folder.
TEST_F(PdfRender, AFullDiskEndsTheFileWithoutATrailer) {
  const std::string mountPoint = Path("full");
  fs::create_directories(mountPoint);
  if (Run("mount -t tmpfs -o size=64k tmpfs '" + mountPoint + "'").status != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  TScopeGuard unmount([&] { Run("umount '" + mountPoint + "'"); });
  TOwned<TMemoryStream> snap(Snapshot([](TestFiler* r) {
    for (int page = 1; page <= 200; ++page) {
      if (page > 1) r->NewPage();
      r->SetFont("Arial", 12);
      for (int line = 1; line <= 30; ++line) {
        r->SetLine(line * 0.3);
        r->PrintLeftInch("Line " + std::to_string(line) + " of page " + std::to_string(page), 1);
      }
    }
  }));
  const std::string target = mountPoint + "/out.pdf";
  auto r = MakeOwned<TPKRenderPDF>(nullptr);
  EXPECT_THROW(r->PrintRender(*snap, target), EWriteError);
  r.reset();
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(mountPoint)) left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty() || (left.size() == 1 && left[0] == "out.pdf")) << left.size() << " files left";
  if (fs::exists(target)) {
    std::ifstream in(target, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GT(bytes.size(), 0u);
    EXPECT_EQ(bytes.find("trailer"), std::string::npos);
    EXPECT_EQ(bytes.find("xref"), std::string::npos);
    EXPECT_EQ(bytes.find("%%EOF"), std::string::npos);
  }
}

TEST_F(PdfRender, WordPositionsForEachAlignmentRotationAndCodePage) {
  if (!HaveTools()) return;
  Render(
      [](TestFiler* r) {
        r->SetFont("Arial", 12);
        r->SetLine(2);
        r->PrintLeftInch("Left", 1);
        r->SetLine(3);
        r->PrintCenterInch("Centre", 4.25);
        r->SetLine(4);
        r->PrintRightInch("Right", 7.5);
        r->SetLine(6);
        r->PrintLeftInch("caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD", 1);
        r->SetFontRotation(90);
        r->SetLine(10);
        r->PrintLeftInch("Rotated", 3);
      },
      "words.pdf");
  const auto words = Words("words.pdf");
  const Word* left = Find(words, "Left");
  const Word* centre = Find(words, "Centre");
  const Word* right = Find(words, "Right");
  const Word* cafe = Find(words, "caf\xC3\xA9");
  const Word* euro = Find(words, "\xE2\x82\xAC");
  const Word* rotated = Find(words, "Rotated");
  ASSERT_TRUE(left && centre && right && cafe && euro && rotated);
  // Glyph boxes: left edge at X, centre at X, right edge at X (points, with
  // the side bearings of the glyphs as slack); baselines inside the boxes.
  EXPECT_NEAR(left->xMin, 72, 1.5);
  EXPECT_NEAR((centre->xMin + centre->xMax) / 2, 306, 1.5);
  EXPECT_NEAR(right->xMax, 540, 1.5);
  for (const Word* w : {left, centre, right}) {
    const double baseline = w == left ? 144 : w == centre ? 216 : 288;
    EXPECT_LT(w->yMin, baseline);
    EXPECT_GT(w->yMax, baseline);
    EXPECT_LT(w->yMax - baseline, 5);
  }
  // A character outside Windows-1252 prints as "?".
  EXPECT_NE(Find(words, "?"), nullptr);
  // Rotated by 90 degrees: the word runs up the page from (3, 10) inches.
  EXPECT_GT(rotated->yMax - rotated->yMin, rotated->xMax - rotated->xMin);
  // It starts at its reference point, as unturned text does.
  EXPECT_NEAR(rotated->yMax, 720, 0.8);
  EXPECT_LT(rotated->xMin, 216);
  EXPECT_GT(rotated->xMax, 214);
}

// Text starts at its reference point at every rotation: the first glyph's
// edge along the baseline is where the unrotated text's is.
TEST_F(PdfRender, RotatedTextStartsAtItsReferencePoint) {
  if (!HaveTools()) return;
  struct Case {
    int rotation;
    const char* text;
    const char* face;
  };
  const std::vector<Case> cases = {{0, "Leftward", "Arial"},   {90, "Upward", "Arial"},
                                   {180, "Backward", "Arial"}, {270, "Downward", "Arial"},
                                   {90, "Serif", "Times New Roman"}, {270, "Sans", "Courier New"}};
  Render(
      [&](TestFiler* r) {
        for (const Case& c : cases) {
          r->SetFont(c.face, 12);
          r->SetFontRotation(c.rotation);
          r->SetLine(5.5);
          r->PrintLeftInch(c.text, 4.25);
        }
      },
      "turned.pdf");
  const auto words = Words("turned.pdf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Word* w = Find(words, c.text);
    ASSERT_NE(w, nullptr);
    // Where the text starts, in points from (4.25, 5.5) inches, along the
    // baseline; the first letter's side bearing is the slack.
    const double start = c.rotation == 0     ? w->xMin - 306
                         : c.rotation == 90  ? 396 - w->yMax
                         : c.rotation == 180 ? 306 - w->xMax
                                             : w->yMin - 396;
    EXPECT_NEAR(start, 0, 0.8);
  }
}

// The readable digits of an EAN-13 stand outside the guard bars in every
// rotation: the first digit before the start guard, each group of six
// between two guards (bar width 0.013 inch; modules counted from the
// symbol's start along the code).
TEST_F(PdfRender, BarCodeDigitsClearTheGuardBarsInEveryRotation) {
  if (!HaveTools()) return;
  const TBarCodeRotation rotations[] = {Rot0, Rot90, Rot180, Rot270};
  constexpr double kWidth = 0.013, kLeft = 3;
  const double tops[] = {1.5, 5, 6, 7.5};  // inches, so that no two symbols meet
  Render(
      [&](TestFiler* r) {
        r->SetFont("Arial", 10);
        for (TBarCodeRotation rot : rotations) {
          auto b = MakeOwned<TPKBarsEAN>(nullptr);
          b->BaseReport = r;
          b->Position = kLeft;
          b->Top = tops[rot];
          b->BarWidth = kWidth;
          b->BarCodeRotation = rot;
          b->SetText("590123412345");
          b->DrawBars();
        }
      },
      "ean.pdf");
  const auto words = Words("ean.pdf");
  for (TBarCodeRotation rot : rotations) {
    SCOPED_TRACE(static_cast<int>(rot) * 90);
    const double top = tops[rot] * 72, left = kLeft * 72;
    // Modules along the code from its start, for a word's box.
    auto along = [&](const Word& w) -> std::pair<double, double> {
      const double m = kWidth * 72;
      switch (rot) {
        case Rot0: return {(w.xMin - left) / m, (w.xMax - left) / m};
        case Rot90: return {(left - w.yMax) / m, (left - w.yMin) / m};
        case Rot180: return {(left - w.xMax) / m, (left - w.xMin) / m};
        default: return {(w.yMin - left) / m, (w.yMax - left) / m};
      }
    };
    // This symbol's words: digits beside its span and within an inch of its top.
    std::vector<const Word*> digits;
    for (const Word& w : words) {
      const double across = rot == Rot0 || rot == Rot180 ? (w.yMin + w.yMax) / 2 : (w.xMin + w.xMax) / 2;
      const auto [from, to] = along(w);
      if (std::fabs(across - top) < 60 && (from + to) / 2 > -15 && (from + to) / 2 < 100 &&
          w.text.find_first_not_of("0123456789") == std::string::npos)
        digits.push_back(&w);
    }
    ASSERT_EQ(digits.size(), 3u);
    for (const Word* w : digits) {
      const auto [from, to] = along(*w);
      if (w->text == "5") {
        EXPECT_LT(to, 0) << from << ".." << to;
        EXPECT_GT(from, -12) << from << ".." << to;
      } else if (w->text == "901234") {
        EXPECT_GT(from, 3) << from << ".." << to;
        EXPECT_LT(to, 45) << from << ".." << to;
        EXPECT_NEAR((from + to) / 2, 24, 1.5);
      } else {
        EXPECT_EQ(w->text, "123457");
        EXPECT_GT(from, 50) << from << ".." << to;
        EXPECT_LT(to, 92) << from << ".." << to;
        EXPECT_NEAR((from + to) / 2, 71, 1.5);
      }
    }
  }
}

// A turned UPC-A symbol carries its digits where the unturned one does: each
// piece's box (the small first and check digits, the two groups), taken
// along the code from its start and across it from the bars' top, is the
// unturned box within half a point, in every rotation and at two sizes.
TEST_F(PdfRender, TurnedUpcDigitsSitAsUnturned) {
  if (!HaveTools()) return;
  const TBarCodeRotation rotations[] = {Rot0, Rot90, Rot180, Rot270};
  constexpr double kLeft = 3;
  const double tops[] = {1.5, 5, 6, 7.5};
  struct Piece {
    double alongFrom, alongTo, acrossFrom, acrossTo;
  };
  for (const double size : {10.0, 14.0}) {
    SCOPED_TRACE(std::to_string(size) + " pt");
    const std::string file = "upc" + std::to_string(static_cast<int>(size)) + ".pdf";
    Render(
        [&](TestFiler* r) {
          r->SetFont("Arial", size);
          for (TBarCodeRotation rot : rotations) {
            TOwned<TPKBarsUPC> b(Create<TPKBarsUPC>(nullptr));
            b->BaseReport = r;
            b->Position = kLeft;
            b->Top = tops[rot];
            b->BarWidth = 0.015;
            b->BarCodeRotation = rot;
            b->SetText("03600029145");
            b->DrawBars();
          }
        },
        file);
    const auto words = Words(file);
    const std::vector<std::string> texts = {"0", "36000", "29145", "2"};
    std::map<std::string, Piece> unturned;
    for (TBarCodeRotation rot : rotations) {
      SCOPED_TRACE(static_cast<int>(rot) * 90);
      const double top = tops[rot] * 72, left = kLeft * 72;
      auto piece = [&](const Word& w) -> Piece {
        switch (rot) {
          case Rot0:
            return {w.xMin - left, w.xMax - left, w.yMin - top, w.yMax - top};
          case Rot90:
            return {left - w.yMax, left - w.yMin, w.xMin - top, w.xMax - top};
          case Rot180:
            return {left - w.xMax, left - w.xMin, top - w.yMax, top - w.yMin};
          default:
            return {w.yMin - left, w.yMax - left, top - w.xMax, top - w.xMin};
        }
      };
      for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const Word* found = nullptr;
        for (const Word& w : words) {
          const Piece p = piece(w);
          if (w.text == text && p.acrossFrom > 0 && p.acrossTo < 72 && p.alongTo > -30 && p.alongFrom < 150) found = &w;
        }
        ASSERT_NE(found, nullptr);
        const Piece p = piece(*found);
        if (rot == Rot0) {
          unturned[text] = p;
          continue;
        }
        const Piece& u = unturned[text];
        EXPECT_NEAR(p.alongFrom, u.alongFrom, 0.5);
        EXPECT_NEAR(p.alongTo, u.alongTo, 0.5);
        EXPECT_NEAR(p.acrossFrom, u.acrossFrom, 0.5);
        EXPECT_NEAR(p.acrossTo, u.acrossTo, 0.5);
      }
    }
  }
}

// A reader copying the text gets the words as printed: no blank comes
// between texts printed one after the other, nor around a coded run.
TEST_F(PdfRender, CopiedTextHasNoStrayBlanks) {
  if (!HaveTools()) return;
  Render(
      [](TestFiler* r) {
        r->SetFont("Arial", 10);
        r->SetLine(2);
        r->PrintLeftInch("Item 4", 1);
        r->PrintLeftInch(",", r->GetXPos());
        r->PrintLeftInch(" then (5)", r->GetXPos());
        r->SetLine(3);
        r->PrintLeftInch(Coded("Total[B1]:[B0] 1,234.50 EUR"), 1);
        r->SetLine(4);
        r->PrintRightInch("42.00", 4);
        r->PrintLeftInch("%", 4);
        r->SetLine(5);
        r->SetFont("Courier New", 9);
        r->PrintCenterInch("mono-spaced", 4.25);
        r->SetLine(6);
        r->SetFontRotation(90);
        r->PrintLeftInch("up", 3);
      },
      "copy.pdf");
  const Result r = Run("pdftotext -raw '" + Path("copy.pdf") + "' -");
  std::istringstream in(r.out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line != "\f") lines.push_back(line);
  const std::vector<std::string> expected = {"Item 4, then (5)", "Total: 1,234.50 EUR", "42.00%", "mono-spaced", "up"};
  EXPECT_EQ(lines, expected) << r.out;
}

TEST_F(PdfRender, PicturesBecomeRgbJpegImagesOfTheirPixelSizes) {
  if (!HaveTools()) return;
  QImage img(40, 20, QImage::Format_RGB32);
  img.fill(qRgb(200, 30, 30));
  const TBitmap pic(img);
  QImage img2(7, 9, QImage::Format_ARGB32);
  img2.fill(qRgba(0, 0, 255, 128));
  const TBitmap pic2(img2);
  const std::string pdf = Render(
      [&](TestFiler* r) {
        r->Draw(1, 1, pic);
        r->StretchDraw(TRect{600, 1200, 1200, 1500}, pic);  // 1 x 0.5 inch at 300 dpi
        r->PrintBitmapRect(1, 4, 3, 5, pic2);
        r->StretchDraw(TRect{600, 600, 600, 900}, pic);  // empty: skipped
        r->NewPage();
        r->SetFont("Arial", 10);
        r->SetLine(1);
        r->PrintLeftInch("no pictures here", 1);
      },
      "images.pdf");
  const Result list = Run("pdfimages -list '" + Path("images.pdf") + "'");
  std::vector<std::string> rows;
  std::istringstream in(list.out);
  for (std::string line; std::getline(in, line);)
    if (line.find("image") != std::string::npos) rows.push_back(line);
  ASSERT_EQ(rows.size(), 3u) << list.out;
  std::vector<std::pair<int, int>> sizes;
  for (const auto& row : rows) {
    std::istringstream f(row);
    std::string page, num, type, w, h, color, comp, bpc, enc;
    f >> page >> num >> type >> w >> h >> color >> comp >> bpc >> enc;
    EXPECT_EQ(page, "1");
    EXPECT_EQ(color, "rgb");
    EXPECT_EQ(comp, "3");
    EXPECT_EQ(bpc, "8");
    EXPECT_EQ(enc, "jpeg");
    sizes.emplace_back(std::stoi(w), std::stoi(h));
  }
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{40, 20}, {300, 150}, {7, 9}}));
  // The second page uses no image and lists none.
  EXPECT_EQ(Count(pdf, "/XObject <<"), 1u);
  // Draw: pixels count as points.
  EXPECT_NE(pdf.find("40.0000 0 0 20.0000 72.0000 700.0000 cm"), std::string::npos);
}

TEST_F(PdfRender, RasterOfLinesBoxesEllipsesArcsAndPies) {
  if (!HaveTools()) return;
  Render(
      [](TestFiler* r) {
        r->SetPen(clBlack, psSolid, -10, pmCopy);  // 0.1 inch
        r->MoveTo(1, 1);
        r->LineTo(7, 1);  // horizontal line at y = 1 in
        r->SetBrush(clBlue, bsSolid, nullptr);
        r->SetPen(clBlack, psClear, 1, pmCopy);
        r->Rectangle(1, 2, 3, 3);  // a blue box
        r->SetPen(clGreen, psSolid, -10, pmCopy);
        r->SetBrush(clWhite, bsClear, nullptr);
        r->Ellipse(4, 2, 7, 4);  // green outline, inside the box
        r->SetPen(clRed, psSolid, -10, pmCopy);
        r->Arc(1, 5, 3, 7, 3, 6, 2, 5);  // upper-right quarter of the circle at (2, 6)
        r->SetBrush(clFuchsia, bsSolid, nullptr);
        r->SetPen(clBlack, psClear, 1, pmCopy);
        r->Pie(4, 5, 6, 7, 6, 6, 5, 7);  // from 0 to 270 degrees: all but the lower right
      },
      "raster.pdf");
  ASSERT_EQ(Run("pdftoppm -r 36 -png -singlefile '" + Path("raster.pdf") + "' '" + Path("raster") + "'").status, 0);
  // 36 pixels per inch. Each probe: x, y (inches), expected colour.
  struct Probe {
    double x, y;
    const char* colour;
  };
  const std::vector<Probe> probes = {
      {4, 1, "black"},    {4, 1.3, "white"},                       // the line
      {2, 2.5, "blue"},   {3.3, 2.5, "white"},                     // the box
      {4.05, 3, "green"}, {6.95, 3, "green"}, {5.5, 2.05, "green"}, {5.5, 3, "white"},  // the ellipse
      {2 + 0.7071, 6 - 0.7071, "red"}, {2 - 0.7071, 6 + 0.7071, "white"}, {3, 5.9, "red"},  // the arc
      {5.5, 5.5, "fuchsia"}, {4.5, 5.5, "fuchsia"}, {4.5, 6.5, "fuchsia"}, {5.5, 6.5, "white"},  // the pie
  };
  std::string args;
  for (const auto& p : probes) args += " " + std::to_string(std::lrint(p.x * 36)) + "," + std::to_string(std::lrint(p.y * 36));
  const std::string script = Path("probe.py");
  std::ofstream(script) << "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
                           "for a in sys.argv[2:]:\n"
                           "    x, y = map(int, a.split(','))\n"
                           "    print(*im.getpixel((x, y)))\n";
  const Result px = Run("/usr/bin/python3 '" + script + "' '" + Path("raster.png") + "'" + args);
  ASSERT_EQ(px.status, 0) << px.out << " (needs python3-pil)";
  std::istringstream in(px.out);
  const std::map<std::string, std::array<int, 3>> colours = {
      {"black", {0, 0, 0}},  {"white", {255, 255, 255}}, {"blue", {0, 0, 255}},
      {"green", {0, 128, 0}}, {"red", {255, 0, 0}},       {"fuchsia", {255, 0, 255}}};
  for (const auto& p : probes) {
    int r = -1, g = -1, b = -1;
    in >> r >> g >> b;
    const auto& want = colours.at(p.colour);
    EXPECT_TRUE(std::abs(r - want[0]) < 60 && std::abs(g - want[1]) < 60 && std::abs(b - want[2]) < 60)
        << p.colour << " at " << p.x << "," << p.y << " is " << r << " " << g << " " << b;
  }
}

// A job past 9,999 pages prints to its end with the default last page; any
// other last page still ends the output there.
TEST_F(PdfRender, TheDefaultLastPageSetsNoBound) {
  if (!HaveTools()) return;
  struct Case {
    int32_t last;
    int pages;
  };
  for (const Case c : {Case{9999, 12000}, Case{3, 3}}) {
    Render(
        [&](TestFiler* r) {
          r->LastPage = c.last;
          for (int p = 1; p <= 12000; ++p) {
            r->PrintLeft("Page " + std::to_string(p), 1);
            if (p < 12000) r->NewPage();
          }
        },
        "long.pdf");
    const Result info = Run("pdfinfo '" + Path("long.pdf") + "'");
    EXPECT_TRUE(std::regex_search(info.out, std::regex("Pages:\\s+" + std::to_string(c.pages) + "\\n")))
        << c.last << ": " << info.out;
    const Result last = Run("pdftotext -f " + std::to_string(c.pages) + " -l " + std::to_string(c.pages) + " '" +
                            Path("long.pdf") + "' -");
    EXPECT_NE(last.out.find("Page " + std::to_string(c.pages)), std::string::npos) << last.out;
  }
}

// ---- Justified, fitted and fractional text ---------------------------------------------

// Words of one page grouped into lines (same baseline within a point), top
// to bottom, each line's words left to right.
std::vector<std::vector<Word>> Lines(std::vector<Word> words) {
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    return std::fabs(a.yMax - b.yMax) > 1 ? a.yMax < b.yMax : a.xMin < b.xMin;
  });
  std::vector<std::vector<Word>> lines;
  for (const Word& w : words) {
    if (lines.empty() || std::fabs(lines.back().front().yMax - w.yMax) > 1) lines.emplace_back();
    lines.back().push_back(w);
  }
  return lines;
}

TEST_F(PdfRender, JustifiedParagraphsEndOnTheMarginInEveryFace) {
  if (!HaveTools()) return;
  // Two paragraphs; only their last words carry a full stop.
  const std::string text =
      "Block justification fills every line of a paragraph from the left margin to the right one by "
      "widening the gaps between its words, so that the same report looks alike on paper and in a "
      "file, with narrow and wide letters mixed in all sorts of ways here end.\n"
      "A second paragraph starts on a new line and its lines are also spread over the whole width "
      "of the column except the very last of them which stays ragged at its end.";
  struct Face {
    const char* name;
    double size;
  };
  // Standard faces, a fractional size, and faces drawn in a scaled standard font.
  const std::vector<Face> faces = {
      {"Arial", 10}, {"Times New Roman", 10.5}, {"Courier New", 9}, {"Nimbus Sans Narrow", 11}, {"DejaVu Serif", 9.5}};
  Render(
      [&](TestFiler* r) {
        double y = 0.8;
        for (const Face& f : faces) {
          r->SetFont(f.name, f.size);
          r->SetLine(y);
          auto memo = MakeOwned<TMemoBuf>();
          memo->BaseReport = r;
          memo->Justification = pjBlock;
          memo->PrintStart = 1;
          memo->PrintEnd = 5;
          memo->SetText(text);
          r->PrintMemo(*memo, 0, false);
          y = r->GetYPos() + 0.4;
        }
        // A line without a blank is letter-spaced to the width.
        r->SetFont("Arial", 10);
        r->SetLine(10);
        r->PrintBlockInch("Letterspaced", 1, 4);
      },
      "block.pdf");
  const auto lines = Lines(Words("block.pdf"));
  int justified = 0, ragged = 0;
  for (const auto& line : lines) {
    const Word& first = line.front();
    const Word& last = line.back();
    if (first.text == "Letterspaced") {
      EXPECT_NEAR(first.xMin, 72, 1);
      // The last letter's spacing may count into its box.
      EXPECT_GT(last.xMax, 359);
      EXPECT_LT(last.xMax, 375);
      continue;
    }
    EXPECT_NEAR(first.xMin, 72, 1.5) << first.text;
    if (last.text.back() == '.') {
      ++ragged;
      EXPECT_LT(last.xMax, 355) << last.text;
    } else {
      ++justified;
      EXPECT_NEAR(last.xMax, 360, 1) << last.text << " at " << first.yMax;
    }
  }
  EXPECT_EQ(ragged, 10);
  EXPECT_GE(justified, 25);
}

// Coded text justified as a block: by the code, by an RTF letter, and in a
// block memo whose text holds codes of any kind. Every line but a
// paragraph's last ends on the margin, with word gaps spread over runs in
// other faces, sizes and styles; the last line keeps its natural gaps.
TEST_F(PdfRender, CodedBlockLinesEndOnTheMargin) {
  if (!HaveTools()) return;
  const std::string words =
      "widening the gaps between its words so that the same report looks alike on paper and in a file "
      "with narrow and wide letters mixed in all sorts of ways";
  struct Case {
    const char* name;
    std::string text;
    bool rtf;
    TPrintJustify justify;
  };
  const std::vector<Case> cases = {
      {"code", Coded("[JB]Justified by its code, [B1]bold runs[B0] and [NTimes New Roman]other faces[NArial] " + words +
                     " end."),
       false, pjLeft},
      {"rtf",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}\\f0\\fs20\\qj An RTF letter with {\\b bold} and "
       "{\\f1\\fs28 larger serif} words " +
           words + " end.\\par}",
       true, pjLeft},
      {"bold", Coded("[B1]Bold[B0] starts this memo " + words + " end."), false, pjBlock},
      {"size", Coded("A memo with a [Z14]larger[Z10] word " + words + " end."), false, pjBlock},
      {"colour", Coded("[C255]Red[C0] words lead this block memo " + words + " end."), false, pjBlock},
  };
  const std::string pdf = Render(
      [&](TestFiler* r) {
        double y = 0.8;
        for (const Case& c : cases) {
          r->SetFont("Arial", 10);
          r->SetLine(y);
          auto memo = MakeOwned<TMemoBuf>();
          memo->BaseReport = r;
          memo->Justification = c.justify;
          memo->PrintStart = 1;
          memo->PrintEnd = 5;
          if (c.rtf) memo->SetRTF(c.text);
          else memo->SetText(c.text);
          r->PrintMemo(*memo, 0, false);
          y = r->GetYPos() + 0.4;
        }
      },
      "coded.pdf");
  const auto lines = Lines(Words("coded.pdf"));
  size_t paragraph = 0;
  int justified = 0;
  for (const auto& line : lines) {
    ASSERT_LT(paragraph, cases.size());
    SCOPED_TRACE(cases[paragraph].name);
    const Word& first = line.front();
    const Word& last = line.back();
    EXPECT_NEAR(first.xMin, 72, 1.5) << first.text;
    // No code byte reaches the page.
    for (const Word& w : line) EXPECT_EQ(w.text.find_first_of("\x01\x02\x04"), std::string::npos) << w.text;
    if (last.text == "end.") {
      EXPECT_LT(last.xMax, 355);
      ++paragraph;
    } else {
      ++justified;
      EXPECT_NEAR(last.xMax, 360, 1) << last.text << " at " << first.yMax;
    }
  }
  EXPECT_EQ(paragraph, cases.size());
  EXPECT_GE(justified, 10);
  // The runs of one line are spread alike: word spacing is set for them.
  EXPECT_GT(Count(pdf, " Tw\r\n"), 20u);
}

TEST_F(PdfRender, OtherFacesAreScaledToTheirLaidOutWidth) {
  if (!HaveTools()) return;
  const std::string text = "Quarterly orders shipped 1,234.56 EUR";
  struct Case {
    const char* face;
    TFontPitch pitch;
    const char* base;  // the standard font drawn: F1 Courier, F5 Helvetica, F9 Times
    // How far the line may end from where it was laid out (fraction): the
    // scale matches the sample text as a whole, and a face whose digits and
    // capitals are proportioned unlike the standard font's is off by more
    // on other texts. Unscaled, the narrow face ran 18% long.
    double tolerance;
  };
  const std::vector<Case> cases = {{"Nimbus Sans Narrow", fpDefault, "F5", 0.02},
                                   {"DejaVu Sans Mono", fpDefault, "F1", 0.02},
                                   // Recorded as fixed pitch though the face is not:
                                   // Courier, and its letters no longer match.
                                   {"Nimbus Sans", fpFixed, "F1", 1},
                                   {"DejaVu Serif", fpDefault, "F9", 0.08},
                                   {"DejaVu Sans", fpDefault, "F5", 0.08}};
  std::vector<double> laidOut;
  const std::string pdf = Render(
      [&](TestFiler* r) {
        double y = 1;
        for (const Case& c : cases) {
          r->SetFont(c.face, 11);
          r->SetFontPitch(c.pitch);
          r->SetLine(y);
          r->PrintLeftInch(text, 1);
          laidOut.push_back(r->XU2I(r->TextWidth(text)) * 72);
          y += 0.5;
        }
      },
      "fitted.pdf");
  const auto lines = Lines(Words("fitted.pdf"));
  ASSERT_EQ(lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const double drawn = lines[i].back().xMax - lines[i].front().xMin;
    EXPECT_NEAR(drawn, laidOut[i], std::max(1.5, laidOut[i] * cases[i].tolerance)) << cases[i].face;
    EXPECT_NEAR(lines[i].front().xMin, 72, 1.5) << cases[i].face;
  }
  // The font each face is drawn in, and every scale reset after its text.
  static const std::regex tf(R"(/(F[0-9]+) [0-9.]+ Tf)");
  std::vector<std::string> used;
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), tf); it != std::sregex_iterator(); ++it)
    used.push_back((*it)[1]);
  ASSERT_EQ(used.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(used[i], cases[i].base) << cases[i].face;
  EXPECT_EQ(Count(pdf, " Tz\r\n") % 2, 0u);
  EXPECT_EQ(Count(pdf, "\n100 Tz\r\n"), Count(pdf, " Tz\r\n") / 2);
}

TEST_F(PdfRender, FractionalSizesAreDrawnAtTheirSize) {
  if (!HaveTools()) return;
  struct Case {
    double size;
    const char* written;
  };
  // 8.25 and 8.4 follow one another in one whole size (8): each is still
  // drawn at its own.
  const std::vector<Case> cases = {{7.5, "/F5 7.5 Tf"},  {10.5, "/F5 10.5 Tf"}, {11.5, "/F5 11.5 Tf"},
                                   {12, "/F5 0012 Tf"}, {8.25, "/F5 8.25 Tf"}, {8.4, "/F5 8.4 Tf"}};
  std::vector<double> laidOut;
  const std::string pdf = Render(
      [&](TestFiler* r) {
        double y = 1;
        for (const Case& c : cases) {
          r->SetFont("Arial", c.size);
          r->SetUnderline(true);
          r->SetLine(y);
          r->PrintRightInch("Measured", 5);
          laidOut.push_back(r->XU2I(r->TextWidth("Measured")) * 72);
          y += 0.5;
        }
      },
      "sizes.pdf");
  const auto lines = Lines(Words("sizes.pdf"));
  ASSERT_EQ(lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_NE(pdf.find(cases[i].written), std::string::npos) << cases[i].written;
    const Word& w = lines[i].front();
    EXPECT_NEAR(w.xMax - w.xMin, laidOut[i], 1) << cases[i].size;
    EXPECT_NEAR(w.xMax, 360, 1) << cases[i].size;
  }
}

// One renderer converting one snapshot after another writes each file as a
// renderer of its own would: nothing chosen for the last document (its
// fonts are gone with it) carries over into the next.
TEST_F(PdfRender, ARendererUsedAgainWritesTheSameFile) {
  const JobBody body = [](TestFiler* r) {
    r->SetFont("Arial", 10);
    r->SetLine(1);
    r->PrintLeftInch("Same text, same font", 1);
    r->SetFont("Courier New", 9);
    r->SetLine(1.5);
    r->PrintRightInch("Another", 4);
    r->SetFont("Arial", 10);
    r->SetLine(2);
    r->PrintCenterInch("Back again", 3);
  };
  auto bytes = [&](const std::string& file) {
    std::ifstream in(Path(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  {
    auto again = MakeOwned<TPKRenderPDF>(nullptr);
    for (const char* file : {"first.pdf", "second.pdf"}) {
      TOwned<TMemoryStream> snap(Snapshot(body));
      again->PrintRender(*snap, Path(file));
    }
    TOwned<TMemoryStream> snap(Snapshot(body));
    MakeOwned<TPKRenderPDF>(nullptr)->PrintRender(*snap, Path("fresh.pdf"));
  }
  const std::string fresh = bytes("fresh.pdf");
  ASSERT_NE(fresh.find("/F5 0010 Tf"), std::string::npos);
  EXPECT_EQ(bytes("first.pdf"), fresh);
  EXPECT_EQ(bytes("second.pdf"), fresh);
}

}  // namespace
}  // namespace zefa
