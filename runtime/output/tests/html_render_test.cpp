// The HTML renderer on snapshots made by the snapshot writer. Pages are read
// back by Python's own HTML parser, images by Pillow, and the pages are shown
// by a real browser (headless Chromium) whose screenshot is probed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/output/render/html_render.h"
#include "runtime/output/render/pdf_render.h"
#include "runtime/output/render/render_converter.h"
#include "runtime/output/snapshot/snapshot_writer.h"
#include "runtime/output/tests/code_groups.h"
#include "runtime/output/tests/snapshot_job.h"
#include "runtime/output/text/memo_buffer.h"

namespace zefa {
namespace {

namespace fs = std::filesystem;

using testing::JobBody;
using testing::TestFiler;

TMemoryStream* Snapshot(const JobBody& body) { return testing::RecordJob(body, "T", true); }

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

struct Div {
  std::map<std::string, std::string> style;
  std::string text;
  struct Img {
    std::string src, width, height;
  };
  std::vector<Img> imgs;
  std::vector<std::string> tags;
};

struct Page {
  std::vector<Div> divs;
  std::vector<std::string> tags;
  std::string script;
};

class HtmlRender : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("zf_htmlr_" + std::to_string(std::random_device{}()) + "_" + info->name());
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
    std::string text = ReadFile(out);
    fs::remove(out);
    return {status, text};
  }

  // Renders a job through PrintRender; setup adjusts the renderer first.
  void Render(const JobBody& body, const std::string& file, const std::function<void(TPKRenderHTML&)>& setup = {}) {
    TOwned<TMemoryStream> snap(Snapshot(body));
    auto r = MakeOwned<TPKRenderHTML>(nullptr);
    r->SetCacheDir(dir_.string());
    if (setup) setup(*r);
    r->PrintRender(*snap, Path(file));
  }

  // The page as Python's html.parser reads it.
  Page Parse(const std::string& file) {
    const Result r = Run("/usr/bin/python3 '" ZF_SOURCE_DIR "/runtime/output/tests/html_page_parse.py' '" + Path(file) + "'");
    Page p;
    EXPECT_EQ(r.status, 0) << r.out;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    for (const auto& t : o["tags"].toArray()) p.tags.push_back(t.toString().toStdString());
    p.script = o["script"].toString().toStdString();
    for (const auto& dv : o["divs"].toArray()) {
      const QJsonObject d = dv.toObject();
      Div div;
      const QJsonObject st = d["style"].toObject();
      for (auto it = st.begin(); it != st.end(); ++it) div.style[it.key().toStdString()] = it.value().toString().toStdString();
      div.text = d["text"].toString().toStdString();
      for (const auto& iv : d["imgs"].toArray()) {
        const QJsonObject i = iv.toObject();
        div.imgs.push_back({i["src"].toString().toStdString(), i["width"].toString().toStdString(),
                            i["height"].toString().toStdString()});
      }
      for (const auto& t : d["tags"].toArray()) div.tags.push_back(t.toString().toStdString());
      p.divs.push_back(div);
    }
    return p;
  }

  // Pixel size and the colour of pixel (0, 0) of an image, read by Pillow.
  std::string ImageInfo(const std::string& path) {
    const Result r = Run("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                         "print(im.format, im.size[0], im.size[1], im.convert('RGB').getpixel((0, 0)))\" '" + path + "'");
    EXPECT_EQ(r.status, 0) << r.out << " (Pillow: apt-get install python3-pil)";
    return r.out.substr(0, r.out.find('\n'));
  }

  std::vector<std::string> Files(const std::string& sub = "") {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / sub)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// The DIVs holding an image, in page order.
std::vector<const Div*> Boxes(const Page& p) {
  std::vector<const Div*> out;
  for (const Div& d : p.divs)
    if (!d.imgs.empty()) out.push_back(&d);
  return out;
}

std::string Box(const Div& d) {
  return d.style.at("left") + "," + d.style.at("top") + " " + d.imgs[0].width + "x" + d.imgs[0].height + " " +
         fs::path(d.imgs[0].src).filename().string();
}

// ---- Pages, names and navigation ------------------------------------------------------

TEST_F(HtmlRender, OnePageFilePerPageWithScriptHeadAndFoot) {
  auto job = [](TestFiler* r) {
    for (int page = 1; page <= 3; ++page) {
      if (page > 1) r->NewPage();
      if (page == 3) continue;  // an empty page
      r->SetFont("Arial", 10);
      r->SetLine(2);
      r->PrintLeftInch("Page " + MacroToken(11), 1);
    }
  };
  Render(job, "report.htm");
  EXPECT_EQ(Files(), (std::vector<std::string>{"report1.htm", "report2.htm", "report3.htm"}));
  Render(job, "noext");
  EXPECT_TRUE(fs::exists(Path("noext1.html")));
  fs::create_directories(Path("dot.dir"));
  Render(job, "dot.dir/name.");
  EXPECT_TRUE(fs::exists(Path("dot.dir/name3.html")));

  const std::string raw = ReadFile(Path("report2.htm"));
  // An empty lead line, then the script ahead of the head template, every
  // line ended by CR LF.
  EXPECT_EQ(raw.rfind("\r\n<SCRIPT Language=Javascript>\r\nvar GPageURL = \"report{%PAGENO%}.htm\";\r\n"
                      "var GPageNo = 2;\r\nvar GPageCount = 3;\r\n\r\nfunction GotoPage(APageNo) {\r\n",
                      0),
            0u)
      << raw;
  EXPECT_NE(raw.find("    {window.alert(\"This is the first page.\")}\r\n}\r\n\r\n</SCRIPT>\r\n<HTML><HEAD>\r\n"),
            std::string::npos);
  EXPECT_EQ(raw.substr(raw.size() - 26), "</P></DIV></BODY></HTML>\r\n");
  EXPECT_EQ(Count(raw, "\n"), Count(raw, "\r\n"));

  const Page p2 = Parse("report2.htm");
  EXPECT_NE(p2.script.find("location.href = GPageURL.replace(/{%PAGENO%}/,APageNo);"), std::string::npos);
  ASSERT_EQ(p2.divs.size(), 2u);
  EXPECT_EQ(p2.divs[0].text, "Page 2");
  // The footer: one inch below the lowest DIV, with both links.
  const Div& foot = p2.divs.back();
  const int top = std::stoi(p2.divs[0].style.at("top"));
  EXPECT_EQ(foot.style.at("top"), std::to_string(top + 96) + "px");
  EXPECT_EQ(foot.tags, (std::vector<std::string>{"hr", "p", "a", "a"}));
  EXPECT_NE(raw.find("<A HREF=\"javascript:PrevPage();\">Previous Page</A>\r\n --------- \r\n"
                     "<A HREF=\"javascript:NextPage();\">Next Page</A>"),
            std::string::npos);
  // An empty page still has all of it; its footer sits one inch down.
  const Page p3 = Parse("report3.htm");
  ASSERT_EQ(p3.divs.size(), 1u);
  EXPECT_EQ(p3.divs[0].style.at("top"), "96px");
  EXPECT_NE(p3.script.find("var GPageNo = 3;"), std::string::npos);
}

TEST_F(HtmlRender, TemplateFieldsIgnoreCase) {
  TPKRenderHTML* r = Create<TPKRenderHTML>(nullptr);
  EXPECT_EQ(r->DisplayName(), "Web Page (HTML)");
  EXPECT_EQ(r->FileExtension(), "*.html;*.htm");
  EXPECT_EQ(r->CacheDir(), "");
  EXPECT_FALSE(r->ServerMode());
  for (const char* p : {"Active", "DisplayName", "FileExtension", "CacheDir", "ServerMode"})
    EXPECT_NE(TPKRenderHTML::StaticClass().FindProp(p), nullptr) << p;
  TMemoryStream* snap = Snapshot([](TestFiler* f) {
    f->NewPage();
    f->NewPage();
  });
  TPKConverter* c = Create<TPKConverter>(*snap, *r);
  r->MaxY = 2.5;
  c->Generate(2, 0);
  r->MaxY = 2.5;
  EXPECT_EQ(r->ExpandTemplate("{%pageno%}/{%TOTALPAGES%} {%MaxY%} {%FirstPageURL%} {%LastPageURL%} {%PageNo%}"),
            "2/3 336 javascript:GotoPage(1); javascript:GotoPage(3); 2");
  c->free();
  snap->free();
  r->free();
}

// A damaged header promising more pages than the file holds is refused, as
// printing and the preview refuse it: no page file is written.
TEST_F(HtmlRender, StopsAtAPageAlreadyWritten) {
  TMemoryStream* snap = Snapshot([](TestFiler* f) {
    f->NewPage();
    f->NewPage();
  });
  uint8_t* b = static_cast<uint8_t*>(snap->Memory());
  ASSERT_EQ(b[0], 'Z');
  ASSERT_EQ(b[3], 1);  // the title "T"
  ASSERT_EQ(b[5] | (b[6] << 8), 3);
  b[5] = 0xFF;
  b[6] = 0xFF;
  TPKRenderHTML* r = Create<TPKRenderHTML>(nullptr);
  EXPECT_THROW(r->PrintRender(*snap, Path("many.html")), EPrintwick);
  r->free();
  snap->free();
  EXPECT_TRUE(Files().empty());
}

// ---- Elements ---------------------------------------------------------------------------

TEST_F(HtmlRender, TextDivsEscapedWithNumericReferences) {
  Render(
      [](TestFiler* r) {
        r->SetFont("Arial", 12);
        r->SetLine(2);
        r->PrintLeftInch("<b>&\"'", 1);
        r->SetFont("Times New Roman", 10);
        r->SetFontColor(clRed);
        r->SetBold(true);
        r->SetItalic(true);
        r->SetUnderline(true);
        r->SetLine(3);
        r->PrintCenterInch("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", 4.25);
        r->SetLine(3);
        r->PrintRightInch("Right", 7.5);
      },
      "text.html");
  const std::string raw = ReadFile(Path("text1.html"));
  for (unsigned char c : raw) ASSERT_LT(c, 0x80) << "non-ASCII byte in the page";
  EXPECT_NE(raw.find(">&lt;b&gt;&amp;&quot;&#39;</DIV>"), std::string::npos) << raw;
  EXPECT_NE(raw.find("<P ALIGN=CENTER STYLE=\"margin:0\">caf&#233; &#8364; &#128512;</DIV>"), std::string::npos)
      << raw;
  const Page p = Parse("text1.html");
  ASSERT_EQ(p.divs.size(), 4u);
  const Div &left = p.divs[0], &centre = p.divs[1], &right = p.divs[2];
  EXPECT_EQ(left.text, "<b>&\"'");
  EXPECT_TRUE(left.tags.empty());
  // As wide as the text (Arial 12: about 40 pixels); the same baseline gives a
  // top one pixel lower than the centred text's.
  EXPECT_EQ(left.style.at("left"), "96");
  EXPECT_NEAR(std::stoi(left.style.at("width")), 40, 8);
  EXPECT_EQ(left.style.at("font"), "normal normal 12pt 'Arial'");
  EXPECT_EQ(left.style.at("color"), "#000000");
  EXPECT_EQ(left.style.count("height"), 0u);
  EXPECT_EQ(centre.text, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
  EXPECT_EQ(centre.style.at("left"), "0");
  EXPECT_EQ(centre.style.at("width"), "816");
  EXPECT_EQ(centre.style.at("font"), "italic bold 10pt 'Times New Roman'");
  EXPECT_EQ(centre.style.at("text-decoration"), "underline");
  EXPECT_EQ(centre.style.at("color"), "#FF0000");
  EXPECT_EQ(centre.tags, std::vector<std::string>{"p"});
  EXPECT_EQ(right.style.at("left"), "0");
  EXPECT_EQ(right.style.at("width"), "720");
  EXPECT_EQ(std::stoi(right.style.at("top")), std::stoi(centre.style.at("top")) + 1);
  EXPECT_NE(raw.find("<P ALIGN=RIGHT STYLE=\"margin:0\">Right</DIV>"), std::string::npos);
}

// Runs printed one after another keep the blanks between them; no box is
// wider than its text; the paragraph of a centred or right-aligned text
// adds no margin above it.
TEST_F(HtmlRender, RunsKeepTheirBlanksInBoxesAsWideAsTheirText) {
  double orders = 0;
  Render(
      [&](TestFiler* r) {
        r->SetFont("Arial", 11);
        r->SetLine(2);
        r->PrintLeftInch("orders", 1);
        orders = r->XU2I(r->TextWidth("orders"));
        r->SetBold(true);
        r->PrintLeftInch(" we shipped", 1 + orders);
        r->SetLine(3);
        r->PrintRightInch("1,234.56", 5);
        r->SetLine(4);
        r->PrintCenterInch("centred", 4);
      },
      "runs.html");
  const std::string raw = ReadFile(Path("runs1.html"));
  const Page p = Parse("runs1.html");
  // The four texts, then the page's own closing box.
  ASSERT_EQ(p.divs.size(), 5u);
  EXPECT_EQ(p.divs[1].text, " we shipped");
  for (size_t i = 0; i < 4; ++i) {
    const Div& d = p.divs[i];
    EXPECT_EQ(d.style.at("white-space"), "pre") << d.text;
    // Left text: at most 30 pixels per character, never an inch per
    // character. Right and centred text span from the page's edge.
    if (i < 2) {
      EXPECT_LE(std::stoi(d.style.at("width")), 30 * static_cast<int>(d.text.size())) << d.text;
    }
  }
  EXPECT_NEAR(std::stoi(p.divs[0].style.at("width")), orders * 96, 1);
  EXPECT_NE(raw.find("<P ALIGN=RIGHT STYLE=\"margin:0\">1,234.56</DIV>"), std::string::npos) << raw;
  EXPECT_NE(raw.find("<P ALIGN=CENTER STYLE=\"margin:0\">centred</DIV>"), std::string::npos) << raw;
}

TEST_F(HtmlRender, BoxesLinesAndColourImages) {
  Render(
      [](TestFiler* r) {
        r->SetPen(clBlue, psSolid, 1, pmCopy);
        r->SetBrush(clRed, bsSolid, nullptr);
        r->Rectangle(3, 2, 1, 1);  // corners in any order
        r->MoveTo(1, 2);
        r->LineTo(3, 2);  // horizontal
        r->MoveTo(3, 4);
        r->LineTo(1, 4);  // right to left
        r->MoveTo(2, 5);
        r->LineTo(2, 3);  // upwards
        r->MoveTo(1, 1);
        r->LineTo(2, 2);  // diagonal: nothing
        r->SetBrush(clLime, bsClear, nullptr);
        r->Rectangle(4, 4, 5, 5);  // edges only
        r->SetPen(clBlue, psClear, 1, pmCopy);
        r->SetBrush(clLime, bsSolid, nullptr);
        r->Rectangle(6, 6, 7, 7);  // fill only
      },
      "box.html");
  const Page p = Parse("box1.html");
  std::vector<std::string> got;
  for (const Div* d : Boxes(p)) got.push_back(Box(*d));
  const std::vector<std::string> want = {
      "96,96 192x96 FF0000.gif",  "96,96 1x96 0000FF.gif",    "96,192 192x1 0000FF.gif",
      "288,96 1x96 0000FF.gif",   "96,96 192x1 0000FF.gif",   "96,192 192x1 0000FF.gif",
      "96,384 192x1 0000FF.gif",  "192,288 1x192 0000FF.gif", "384,384 1x96 0000FF.gif",
      "384,480 96x1 0000FF.gif",  "480,384 1x96 0000FF.gif",  "384,384 96x1 0000FF.gif",
      "576,576 96x96 00FF00.gif",
  };
  EXPECT_EQ(got, want);
  // The fill sizes its DIV; a one-pixel edge has no size of its own in the
  // style (only its image has), a zero-height line neither.
  const auto boxes = Boxes(p);
  EXPECT_EQ(boxes[0]->style.at("width"), "192");
  EXPECT_EQ(boxes[0]->style.at("height"), "96");
  EXPECT_EQ(boxes[1]->style.at("width"), "1");
  EXPECT_EQ(boxes[5]->style.count("height"), 0u);
  // The image references are full paths into the cache folder.
  EXPECT_EQ(boxes[0]->imgs[0].src, (dir_ / "FF0000.gif").string());
  // The colour images: 78 bytes, 2 by 2 pixels of the colour.
  for (const char* gif : {"FF0000.gif", "0000FF.gif", "00FF00.gif"}) EXPECT_EQ(fs::file_size(dir_ / gif), 78u);
  EXPECT_EQ(ImageInfo(Path("FF0000.gif")), "GIF 2 2 (255, 0, 0)");
  EXPECT_EQ(ImageInfo(Path("00FF00.gif")), "GIF 2 2 (0, 255, 0)");
  EXPECT_EQ(ColorGif(RGB(1, 2, 3)).substr(13, 4), std::string("\x01\x02\x03\x00", 4));
}

// Runs of different sizes on one line share their baseline in the browser:
// the lowest inked row of capitals at 20 points and of small letters at 8
// points (neither with descenders) is the same, and lies on the line's
// baseline (2 inches: row 192 at 96 pixels per inch).
TEST_F(HtmlRender, RunsOfDifferentSizesShareTheirBaselineInABrowser) {
  if (Run("command -v chromium").status != 0) {
    if (std::getenv("CI")) FAIL() << "chromium is missing";
    GTEST_SKIP() << "chromium is missing: apt-get install chromium";
  }
  Render(
      [](TestFiler* r) {
        r->SetLine(2);
        r->SetFont("Arial", 20);
        r->PrintLeftInch("HIGH", 1);
        r->SetFont("Times New Roman", 8);
        r->PrintLeftInch(" small", 3);
        r->SetFont("Courier New", 14);
        r->PrintRightInch("TEXT", 6);
      },
      "base.html");
  const Result shot = Run("cd '" + dir_.string() +
                          "' && chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
                          "--screenshot=shot.png --window-size=816,400 'file://" +
                          Path("base1.html") + "'");
  const QImage img(QString::fromStdString(Path("shot.png")));
  ASSERT_FALSE(img.isNull()) << shot.out;
  auto lowestInk = [&img](int x0, int x1) {
    int lowest = -1;
    // The line's band only: the page's foot follows further down.
    for (int y = 100; y < 260 && y < img.height(); ++y)
      for (int x = x0; x < x1 && x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 128) lowest = y;
    return lowest;
  };
  const int big = lowestInk(96, 280), small = lowestInk(288, 420), right = lowestInk(440, 576);
  EXPECT_NEAR(big, 191, 1);
  EXPECT_NEAR(small, 191, 1);
  EXPECT_NEAR(right, 191, 1);
}

// The HTML page laid over the PDF page, both at 96 pixels per inch: every
// text's inked box (left, right and bottom edge) lands within 2 pixels.
TEST_F(HtmlRender, PageOverlaysThePdfPageWithinTwoPixels) {
  for (const char* tool : {"chromium", "pdftoppm"})
    if (Run(std::string("command -v ") + tool).status != 0) {
      if (std::getenv("CI")) FAIL() << tool << " is missing";
      GTEST_SKIP() << tool << " is missing: apt-get install chromium poppler-utils";
    }
  const JobBody job = [](TestFiler* r) {
    r->SetFont("Arial", 11);
    r->SetLine(1);
    r->PrintLeftInch("Left aligned", 1);
    r->SetLine(1.5);
    r->PrintRightInch("Right aligned", 7.5);
    r->SetLine(2);
    r->PrintCenterInch("Centred text", 4.25);
    r->SetLine(2.5);
    r->SetFont("Times New Roman", 20);
    r->PrintLeftInch("Big", 1);
    r->SetFont("Arial", 8);
    r->PrintLeftInch(" small", 1.6);
  };
  Render(job, "overlay.html");
  {
    TOwned<TMemoryStream> snap(Snapshot(job));
    auto pdf = MakeOwned<TPKRenderPDF>(nullptr);
    pdf->PrintRender(*snap, Path("overlay.pdf"));
  }
  const Result shot = Run("cd '" + dir_.string() +
                          "' && chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
                          "--screenshot=html.png --window-size=816,400 'file://" +
                          Path("overlay1.html") + "'");
  const Result ras = Run("pdftoppm -r 96 -png -singlefile -f 1 -l 1 '" + Path("overlay.pdf") + "' '" + Path("pdf") + "'");
  const QImage html(QString::fromStdString(Path("html.png")));
  const QImage pdf(QString::fromStdString(Path("pdf.png")));
  ASSERT_FALSE(html.isNull()) << shot.out;
  ASSERT_FALSE(pdf.isNull()) << ras.out;
  struct Ink {
    int left = 10000, right = -1, bottom = -1;
  };
  // Inked box within a band of rows above a baseline.
  auto ink = [](const QImage& img, int y0, int y1, int x0, int x1) {
    Ink k;
    for (int y = y0; y < y1 && y < img.height(); ++y)
      for (int x = x0; x < x1 && x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 128) {
          k.left = std::min(k.left, x);
          k.right = std::max(k.right, x);
          k.bottom = std::max(k.bottom, y);
        }
    return k;
  };
  struct Band {
    const char* what;
    int y0, y1, x0, x1;
  };
  const Band bands[] = {{"left", 80, 100, 0, 816},    {"right", 128, 148, 0, 816}, {"centre", 176, 196, 0, 816},
                        {"big", 216, 244, 0, 150},    {"small", 216, 244, 150, 816}};
  for (const Band& b : bands) {
    const Ink h = ink(html, b.y0, b.y1, b.x0, b.x1), p = ink(pdf, b.y0, b.y1, b.x0, b.x1);
    ASSERT_GE(p.bottom, 0) << b.what;
    EXPECT_NEAR(h.left, p.left, 2) << b.what;
    EXPECT_NEAR(h.right, p.right, 2) << b.what;
    EXPECT_NEAR(h.bottom, p.bottom, 2) << b.what;
  }
}

using zefa::testing::Coded;

// Block text in the browser beside the PDF page (both at 96 pixels per
// inch): every line of a justified memo, plain or coded, ends where the
// PDF's does, on the column's edge (6 inches, pixel 576) but for each
// paragraph's last; a line laid out wider than its column is narrowed to
// it. Runs of one coded line in three sizes (capitals whose every column
// of ink reaches the baseline) sit on one baseline, at 1.5 inches (pixel
// 144).
TEST_F(HtmlRender, BlockLinesFillTheirColumnAndCodedRunsShareTheBaseline) {
  for (const char* tool : {"chromium", "pdftoppm"})
    if (Run(std::string("command -v ") + tool).status != 0) {
      if (std::getenv("CI")) FAIL() << tool << " is missing";
      GTEST_SKIP() << tool << " is missing: apt-get install chromium poppler-utils";
    }
  const std::string words =
      "Block justification fills every line of a paragraph from the left margin to the right one by widening "
      "the gaps between its words, so that the same report looks alike on paper and on the screen.";
  const JobBody job = [&](TestFiler* r) {
    r->SetFont("Arial", 11);
    r->SetLine(1.5);
    r->PrintLeftInch(Coded("[Z24]ELLE [Z8]ZEE [Z14]LIZ"), 1);
    double y = 2;
    for (const std::string& text : {words, Coded("[B1]Bold[B0] words and [Z14]larger[Z11] ones: ") + words}) {
      r->SetLine(y);
      auto memo = MakeOwned<TMemoBuf>();
      memo->BaseReport = r;
      memo->Justification = pjBlock;
      memo->PrintStart = 1;
      memo->PrintEnd = 6;
      memo->SetText(text);
      r->PrintMemo(*memo, 0, false);
      y = r->GetYPos() + 0.3;
    }
    r->SetLine(y + 0.3);
    r->PrintJustify("A line laid out wider than its column is pressed into it by the renderer", pjBlock, 1, 0, 4.5);
  };
  Render(job, "block.html");
  {
    TOwned<TMemoryStream> snap(Snapshot(job));
    auto pdf = MakeOwned<TPKRenderPDF>(nullptr);
    pdf->PrintRender(*snap, Path("block.pdf"));
  }
  const Result shot = Run("cd '" + dir_.string() +
                          "' && chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
                          "--screenshot=html.png --window-size=816,1056 'file://" + Path("block1.html") + "'");
  const Result ras = Run("pdftoppm -r 96 -png -singlefile -f 1 -l 1 '" + Path("block.pdf") + "' '" + Path("pdf") + "'");
  const QImage html(QString::fromStdString(Path("html.png")));
  const QImage pdf(QString::fromStdString(Path("pdf.png")));
  ASSERT_FALSE(html.isNull()) << shot.out;
  ASSERT_FALSE(pdf.isNull()) << ras.out;
  auto inked = [](const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; };
  // The coded line: every 6-pixel slice with ink ends on the baseline.
  int slices = 0;
  for (int x0 = 90; x0 < 500; x0 += 6) {
    int bottom = -1;
    for (int y = 100; y < 160; ++y)
      for (int x = x0; x < x0 + 6; ++x)
        if (inked(html, x, y)) bottom = std::max(bottom, y);
    if (bottom < 0) continue;
    ++slices;
    EXPECT_NEAR(bottom, 143, 1) << "slice at " << x0;
  }
  EXPECT_GT(slices, 20);
  // The block lines: rows of ink on the PDF page below the coded line.
  std::vector<std::pair<int, int>> rows;
  for (int y = 170; y < pdf.height() && y < html.height(); ++y) {
    bool any = false;
    for (int x = 0; x < 700 && !any; ++x) any = inked(pdf, x, y);
    if (!any) continue;
    if (rows.empty() || y > rows.back().second + 2) rows.emplace_back(y, y);
    else rows.back().second = y;
  }
  ASSERT_GE(rows.size(), 7u);
  int flush = 0;
  for (const auto& [y0, y1] : rows) {
    int hRight = -1, pRight = -1, hLeft = 10000;
    for (int y = y0 - 3; y <= y1 + 3; ++y)
      for (int x = 0; x < 700; ++x) {
        if (inked(html, x, y)) hRight = std::max(hRight, x), hLeft = std::min(hLeft, x);
        if (inked(pdf, x, y)) pRight = std::max(pRight, x);
      }
    EXPECT_NEAR(hLeft, 97, 2) << "row " << y0;
    EXPECT_NEAR(hRight, pRight, 2) << "row " << y0;
    EXPECT_LE(hRight, 576) << "row " << y0;
    if (pRight >= 573) ++flush;
  }
  EXPECT_GE(flush, 4);
}

// With a cache folder relative to the working directory, the page in another
// folder still finds its pictures: references go from the page's folder.
TEST_F(HtmlRender, RelativeCacheFolderIsReferencedFromThePage) {
  QImage img(40, 20, QImage::Format_RGB32);
  img.fill(qRgb(200, 30, 30));
  const TBitmap pic(img);
  fs::create_directories(dir_ / "pages");
  fs::create_directories(dir_ / "img");
  const fs::path previous = fs::current_path();
  fs::current_path(dir_);
  TScopeGuard back([&] { fs::current_path(previous); });
  TOwned<TMemoryStream> snap(Snapshot([&](TestFiler* r) {
    r->SetBrush(clRed, bsSolid, nullptr);
    r->SetPen(clRed, psClear, 1, pmCopy);
    r->Rectangle(1, 1, 2, 2);
    r->PrintBitmapRect(1, 3, 3, 4, pic);
  }));
  auto r = MakeOwned<TPKRenderHTML>(nullptr);
  r->SetCacheDir("img");
  r->PrintRender(*snap, "pages/rel.html");
  const Page p = Parse("pages/rel1.html");
  const auto boxes = Boxes(p);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->imgs[0].src, "../img/FF0000.gif");
  for (const Div* d : boxes) {
    const std::string& src = d->imgs[0].src;
    EXPECT_EQ(src.rfind("../img/", 0), 0u) << src;
    EXPECT_TRUE(fs::is_regular_file(dir_ / "pages" / src)) << src;
  }
}

TEST_F(HtmlRender, ServerModeAndPictureCacheFiles) {
  QImage img(40, 20, QImage::Format_RGB32);
  img.fill(qRgb(200, 30, 30));
  const TBitmap pic(img);
  const TBitmap none;
  auto job = [&](TestFiler* r) {
    r->SetBrush(clRed, bsSolid, nullptr);
    r->SetPen(clRed, psClear, 1, pmCopy);
    r->Rectangle(1, 1, 2, 2);
    r->PrintBitmapRect(1, 3, 3, 4, pic);
    r->StretchDraw(TRect{600, 1200, 1200, 1500}, pic);  // see below
    r->StretchDraw(TRect{600, 600, 600, 900}, pic);     // empty: skipped
    r->PrintBitmapRect(1, 3, 3, 4, none);               // no pixels: skipped
  };
  fs::create_directories(Path("cache.d"));
  Render(job, "server.html", [&](TPKRenderHTML& h) {
    h.SetServerMode(true);
    h.SetCacheDir(Path("cache.d"));
  });
  const Page p = Parse("server1.html");
  const auto boxes = Boxes(p);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0]->imgs[0].src, "/Color/FF0000.gif");
  // Pictures keep a unique "jpg....jpg" name in the cache folder, however
  // the folder is named, and no other file is left there.
  const auto cached = Files("cache.d");
  ASSERT_EQ(cached.size(), 2u);
  for (const auto& n : cached) EXPECT_TRUE(std::regex_match(n, std::regex("jpg.{6}\\.jpg"))) << n;
  for (const Div* d : {boxes[1], boxes[2]}) {
    const std::string& src = d->imgs[0].src;
    ASSERT_EQ(src.rfind("/Cache/jpg", 0), 0u) << src;
    EXPECT_TRUE(std::find(cached.begin(), cached.end(), src.substr(7)) != cached.end()) << src;
  }
  EXPECT_EQ(Box(*boxes[1]).substr(0, 14), "96,288 192x96 ");
  // The rectangle is in the report's units; the picture comes out at 300
  // pixels per inch over it.
  const std::string stretched = fs::path(boxes[2]->imgs[0].src).filename().string();
  const std::string rect = fs::path(boxes[1]->imgs[0].src).filename().string();
  EXPECT_EQ(ImageInfo(Path("cache.d/" + rect)).substr(0, 10), "JPEG 40 20");
  const std::string info = ImageInfo(Path("cache.d/" + stretched));
  EXPECT_EQ(info.substr(0, 5), "JPEG ") << info;
  EXPECT_EQ(std::stoi(boxes[2]->imgs[0].width) * 300 / 96, std::stoi(info.substr(5))) << info;
  EXPECT_FALSE(fs::exists(Path("cache.d/FF0000.gif")));
  EXPECT_FALSE(fs::exists(Path("FF0000.gif")));
}

TEST_F(HtmlRender, FailuresKeepThePagesWrittenBefore) {
  QImage img(4, 4, QImage::Format_RGB32);
  img.fill(Qt::blue);
  const TBitmap pic(img);
  auto job = [&](TestFiler* r) {
    r->SetFont("Arial", 10);
    r->SetLine(1);
    r->PrintLeftInch("first", 1);
    r->NewPage();
    r->PrintLeftInch("second", 1);
    r->PrintBitmapRect(1, 3, 3, 4, pic);
    r->PrintLeftInch("never", 1);
  };
  try {
    Render(job, "fail.html", [&](TPKRenderHTML& h) {
      h.SetServerMode(true);
      h.SetCacheDir(Path("missing"));
    });
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "NewCacheFile error.");
  }
  EXPECT_NE(ReadFile(Path("fail1.html")).find("</HTML>"), std::string::npos);
  const std::string second = ReadFile(Path("fail2.html"));
  EXPECT_NE(second.find("second"), std::string::npos);
  EXPECT_EQ(second.find("never"), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("fail3.html")));
  // A page file that cannot be made.
  EXPECT_THROW(Render(job, "no/such/folder/x.html"), Exception);
}

// ---- In a browser ---------------------------------------------------------------------------

class HtmlInBrowser : public HtmlRender {
 protected:
  bool HaveBrowser() {
    if (Run("command -v chromium").status != 0) {
      ADD_FAILURE() << "chromium is missing: apt-get install chromium";
      return false;
    }
    return true;
  }
  Result Chromium(const std::string& args, const std::string& page) {
    return Run("timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
               "--user-data-dir='" + Path("profile") + "' " + args + " 'file://" + Path(page) + "'");
  }
};

TEST_F(HtmlInBrowser, BoxAndTextWhereThePageSaysAndMarkupShownLiterally) {
  if (!HaveBrowser()) return;
  Render(
      [](TestFiler* r) {
        r->SetPen(clBlack, psClear, 1, pmCopy);
        r->SetBrush(clRed, bsSolid, nullptr);
        r->Rectangle(1, 1, 2, 1.5);
        r->SetFont("Arial", 20);
        r->SetLine(3);
        r->PrintLeftInch("<b>&amp; HHHH", 1);
      },
      "shot.html");
  const Result dom = Chromium("--dump-dom", "shot1.html");
  ASSERT_EQ(dom.status, 0) << dom.out;
  EXPECT_NE(dom.out.find("&lt;b&gt;&amp;amp; HHHH"), std::string::npos) << dom.out;
  EXPECT_EQ(dom.out.find("<b>"), std::string::npos) << dom.out;
  const Result shot = Chromium("--screenshot='" + Path("shot.png") + "' --window-size=816,600", "shot1.html");
  ASSERT_EQ(shot.status, 0) << shot.out;
  // Probe with Pillow: the box covers (96..192, 96..144); the text's dark
  // pixels lie in its line (above the footer), starting at one inch.
  const Result probe = Run(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
      "print(im.getpixel((100, 100)), im.getpixel((188, 140)), im.getpixel((196, 120)), im.getpixel((150, 150))); "
      "d = [(x, y) for x in range(0, 816) for y in range(150, 340) if sum(im.getpixel((x, y))) < 200]; "
      "print(min(p[0] for p in d), max(p[0] for p in d), min(p[1] for p in d), max(p[1] for p in d))\" '" +
      Path("shot.png") + "'");
  ASSERT_EQ(probe.status, 0) << probe.out;
  std::istringstream lines(probe.out);
  std::string colours, extent;
  std::getline(lines, colours);
  std::getline(lines, extent);
  EXPECT_EQ(colours, "(255, 0, 0) (255, 0, 0) (255, 255, 255) (255, 255, 255)");
  int x0, x1, y0, y1;
  std::istringstream(extent) >> x0 >> x1 >> y0 >> y1;
  EXPECT_GE(x0, 96);
  EXPECT_LT(x0, 104);
  EXPECT_GT(x1, 200);
  // The baseline is at three inches (288 px); the DIV starts one font height
  // above it.
  EXPECT_GT(y0, 288 - 30);
  EXPECT_LT(y1, 288 + 10);
}

}  // namespace
}  // namespace zefa
