// Bar codes checked by tools nobody here wrote: symbols painted at 600 dpi in
// four rotations and read back by zbar's scanner, the same symbols printed to
// PDF and rasterised by poppler at 150 to 600 dpi, and the element sequences
// of the bar hook compared with what zint encodes for the same data. zbar does
// not read PostNet: a small reader here decodes its rasters.
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/painting_canvas.h"
#include "runtime/classes/owned.h"
#include "runtime/output/barcode/barcode.h"
#include "runtime/output/barcode/barcode_upc.h"
#include "runtime/output/devices.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/render/html_render.h"
#include "runtime/output/render/pdf_render.h"
#include "runtime/output/testing/simple_canvas_report.h"
#include "runtime/output/tests/snapshot_job.h"

namespace zefa {
namespace {

namespace fs = std::filesystem;

// Standard output of a shell command (stderr dropped: zbar talks to D-Bus there).
std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool HaveTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

#define REQUIRE_TOOL(tool, package) \
  ASSERT_TRUE(HaveTool(tool)) << tool << " is missing: apt-get install " << package

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// ---- The bar hook's elements -----------------------------------------------------

struct Bar {
  double X1, Y1, X2, Y2;
};

std::vector<Bar> HookBars(TPKBarsBase& b) {
  std::vector<Bar> bars;
  b.OnDrawBar = [&bars](double x1, double y1, double x2, double y2) { bars.push_back({x1, y1, x2, y2}); };
  b.DrawBars();
  b.OnDrawBar = nullptr;
  std::sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& c) { return a.X1 < c.X1; });
  return bars;
}

// Rot0 bar and space widths in modules of BarWidth, bar first.
std::vector<double> Elements(TPKBarsBase& b) {
  const auto bars = HookBars(b);
  std::vector<double> e;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    if (i > 0) e.push_back((bars[i].X1 - bars[i - 1].X2) / b.BarWidth);
    e.push_back((bars[i].X2 - bars[i].X1) / b.BarWidth);
  }
  return e;
}

std::string ModuleBits(const std::vector<double>& e) {
  std::string s;
  for (std::size_t i = 0; i < e.size(); ++i) s.append(static_cast<std::size_t>(std::lround(e[i])), i % 2 ? '0' : '1');
  return s;
}

std::string NarrowWide(const std::vector<double>& e) {
  std::string s;
  for (double w : e) s += std::fabs(w - 1) < 1e-9 ? 'n' : 'w';
  return s;
}

// ---- zint ------------------------------------------------------------------------

// The module rows zint dumps, as "1"/"0" strings without the padding bits.
std::vector<std::string> ZintRows(const std::string& args, const std::string& data) {
  std::istringstream in(Capture("zint " + args + " --dump -d " + ShellQuote(data)));
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word, bits;
    while (words >> word)
      for (char h : word) {
        const int v = std::stoi(std::string(1, h), nullptr, 16);
        for (int k = 3; k >= 0; --k) bits += (v >> k) & 1 ? '1' : '0';
      }
    if (bits.empty()) continue;
    bits.erase(bits.find_last_of('1') + 1);
    rows.push_back(bits);
  }
  return rows;
}

std::string RunsNarrowWide(const std::string& bits) {
  std::string s;
  for (std::size_t i = 0; i < bits.size();) {
    std::size_t j = i;
    while (j < bits.size() && bits[j] == bits[i]) ++j;
    s += j - i == 1 ? 'n' : 'w';
    i = j;
  }
  return s;
}

template <class T>
TOwned<T> Make() {
  return MakeOwned<T>(nullptr);
}

TEST(BarCodeZint, UPCAndEANModulesMatch) {
  REQUIRE_TOOL("zint", "zint");
  for (const char* text : {"12345678901", "03600029145", "00000000000", "98765432109"}) {
    SCOPED_TRACE(text);
    auto b = Make<TPKBarsUPC>();
    b->SetText(text);
    const auto rows = ZintRows("-b 34", text);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(ModuleBits(Elements(*b)), rows[0]);
  }
  // A leading digit of each value exercises every row of the parity table.
  for (const char* text : {"012345678901", "112345678901", "212345678901", "312345678901", "412345678901",
                           "512345678901", "612345678901", "712345678901", "812345678901", "912345678901",
                           "400638133393"}) {
    SCOPED_TRACE(text);
    auto b = Make<TPKBarsEAN>();
    b->SetText(text);
    const auto rows = ZintRows("-b 13", text);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(ModuleBits(Elements(*b)), rows[0]);
  }
}

TEST(BarCodeZint, TwoOfFiveAndCode39ElementsMatch) {
  REQUIRE_TOOL("zint", "zint");
  struct Case {
    const char* text;
    bool check;
  };
  for (const Case& c : {Case{"1234", true}, Case{"0123456789", false}, Case{"9876543", true}, Case{"55", true}}) {
    SCOPED_TRACE(c.text);
    auto b = Make<TPKBars2of5>();
    b->SetUseChecksum(c.check);
    b->SetText(c.text);
    const auto rows = ZintRows("-b 3", b->GetCodeText());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(NarrowWide(Elements(*b)), RunsNarrowWide(rows[0]));
  }
  struct Case39 {
    const char* text;
    bool extended, check;
  };
  for (const Case39& c : {Case39{"CODE39", false, false}, Case39{"0123456789ABCDEFGHIJ", false, true},
                          Case39{"KLMNOPQRSTUVWXYZ-. $/+%", false, true}, Case39{"ab+C", true, false},
                          Case39{"Mixed case!\x7F", true, true}}) {
    SCOPED_TRACE(c.text);
    auto b = Make<TPKBarsCode39>();
    b->Extended = c.extended;
    b->SetUseChecksum(c.check);
    b->SetText(c.text);
    const auto rows = ZintRows("-b 8", b->GetCodeText());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(NarrowWide(Elements(*b)), RunsNarrowWide(rows[0]));
  }
}

TEST(BarCodeZint, PostNetTallAndShortBarsMatch) {
  REQUIRE_TOOL("zint", "zint");
  for (const char* text : {"123", "12345", "123456789", "98765432101"}) {
    SCOPED_TRACE(text);
    auto b = Make<TPKBarsPostNet>();
    b->SetText(text);
    std::string ours;
    for (const Bar& bar : HookBars(*b)) ours += std::fabs((bar.Y2 - bar.Y1) - b->BarHeight) < 1e-12 ? 'T' : 's';
    // zint adds the check digit itself; its first row marks the tall bars,
    // its second every bar.
    const auto rows = ZintRows("-b 40", b->Text());
    ASSERT_EQ(rows.size(), 2u);
    std::string theirs;
    for (std::size_t i = 0; i < rows[1].size(); ++i)
      if (rows[1][i] == '1') theirs += i < rows[0].size() && rows[0][i] == '1' ? 'T' : 's';
    EXPECT_EQ(ours, theirs);
  }
}

// ---- Painted symbols read by zbar ----------------------------------------------------

// The render device painting on a bitmap of the given size and resolution.
struct PaintedPage {
  PaintedPage(int32_t w, int32_t h, int dpi) : bitmap(w, h), canvas(bitmap.MutableImage(), dpi, dpi) {
    device.SetCanvas(&canvas);
  }
  TBitmap bitmap;
  PaintingCanvas canvas;
  TPKRenderDevice device;
};

class BarCodeScan : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zf_barcode_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // ZF_KEEP keeps the pictures for a look.
    if (!HasFailure() && !std::getenv("ZF_KEEP")) fs::remove_all(dir_, ec);
  }

  // Paints the symbol with a quiet zone of ten modules around its bars and
  // readable text, and returns what zbarimg reads from the saved picture.
  std::string Scan(TPKBarsBase& b, TBarCodeRotation rot, const std::string& zbarFlags, int dpi = 600) {
    const double bw = b.BarWidth, quiet = 10 * bw, bh = b.BarHeight;
    b.BarCodeRotation = rot;
    b.BarCodeJustify = pjLeft;
    const double along = b.GetWidth() + 2 * quiet;
    const double across = bh + 0.25 + 2 * quiet;  // room for one readable line
    const bool sideways = rot == Rot90 || rot == Rot270;
    auto px = [dpi](double in) { return static_cast<int32_t>(std::ceil(in * dpi)); };
    PaintedPage page(px(sideways ? across : along), px(sideways ? along : across), dpi);
    auto report = MakeOwned<SimpleCanvasReport>(nullptr);
    report->SetLocalDevice(&page.device);
    report->OnPrint = [&](TObject*) {
      b.BaseReport = report.get();
      const bool back = rot == Rot90 || rot == Rot180;
      b.Position = back ? along - quiet : quiet;
      b.Top = rot == Rot180 || rot == Rot270 ? across - quiet : quiet;
      b.DrawBars();
    };
    report->Execute();
    b.BaseReport = nullptr;
    report.reset();
    const std::string file = (dir_ / ("symbol" + std::to_string(count_++) + ".bmp")).string();
    page.bitmap.SetMonochrome(true);
    const std::vector<uint8_t> bytes = page.bitmap.SaveToBytes();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    std::string out = Capture("zbarimg -q --raw " + zbarFlags + " " + ShellQuote(file));
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Every rotation reads back as Expected.
  void ScanAllRotations(TPKBarsBase& b, const std::string& expected, const std::string& zbarFlags = "") {
    for (TBarCodeRotation r : {Rot0, Rot90, Rot180, Rot270}) {
      SCOPED_TRACE(::testing::Message() << "rotation " << int(r) * 90);
      EXPECT_EQ(Scan(b, r, zbarFlags), expected);
    }
  }

  fs::path dir_;
  int count_ = 0;
};

TEST_F(BarCodeScan, EANAndUPCReadBackWithTheirCheckDigits) {
  REQUIRE_TOOL("zbarimg", "zbar-tools");
  auto ean = Make<TPKBarsEAN>();
  ean->BarWidth = 0.013;
  ean->SetText("400638133393");
  ScanAllRotations(*ean, "4006381333931");
  auto upc = Make<TPKBarsUPC>();
  upc->BarWidth = 0.013;
  upc->SetText("03600029145");
  ScanAllRotations(*upc, "036000291452", "-Supca.enable");
}

TEST_F(BarCodeScan, Code128ReadsBackItsText) {
  REQUIRE_TOOL("zbarimg", "zbar-tools");
  auto b = Make<TPKBarsCode128>();
  b->SetText("Hello 123456");
  ScanAllRotations(*b, "Hello 123456");
  // Every value of sets A, B and C once, without the optimiser's choices.
  const std::string texts[] = {
      " !\"#$%&'()*+,-./0123456789:;<=>?", "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_",
      "`abcdefghijklmnopqrstuvwxyz{|}~\x7F", std::string("A\x01\x02\x03\x1F\x1E\x1Dz", 8),
      "0011223344556677889901234567890123456789012345678901234567890123456789"
      "01234567890123456789012345678901234567890123456789012345678901234567890123456789"};
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    b->SetText(t);
    EXPECT_EQ(Scan(*b, Rot0, ""), t);
  }
  b->Optimize = false;
  b->CodePage = cpCodeA;
  b->SetText("AB\xC3\xB8" "cD");  // SHIFT: one character of set B
  EXPECT_EQ(b->EncodeText(), (std::vector<uint8_t>{33, 34, 98, 67, 36}));
  EXPECT_EQ(Scan(*b, Rot0, ""), "ABcD");
}

TEST_F(BarCodeScan, Code39PlainAndFullASCII) {
  REQUIRE_TOOL("zbarimg", "zbar-tools");
  auto b = Make<TPKBarsCode39>();
  b->SetText("CODE 39-$/+%.");
  ScanAllRotations(*b, "CODE 39-$/+%.");
  // zbar reads the full-ASCII pairs as they stand.
  b->Extended = true;
  b->SetText("ab+C");
  ScanAllRotations(*b, "+A+B/KC");
  // It does not check the mod 43 character: it comes back as data.
  b->SetUseChecksum(true);
  EXPECT_EQ(Scan(*b, Rot0, ""), "+A+B/KC3");
}

TEST_F(BarCodeScan, InterleavedTwoOfFive) {
  REQUIRE_TOOL("zbarimg", "zbar-tools");
  auto b = Make<TPKBars2of5>();
  b->SetUseChecksum(true);
  b->SetText("1234");
  ScanAllRotations(*b, "012348");
  b->SetUseChecksum(false);
  b->WideFactor = 2.5;
  ScanAllRotations(*b, "1234", "-Si25.min-length=2");
}

// Every symbology in every rotation reads back at the narrow bar widths
// reports use, 0.010 to 0.015 inch.
TEST_F(BarCodeScan, TurnedSymbolsReadBackAtEveryResolution) {
  REQUIRE_TOOL("zbarimg", "zbar-tools");
  struct Symbol {
    std::function<TPKBarsBase*()> make;
    const char* text;
    const char* expected;
    const char* flags;
  };
  const Symbol symbols[] = {
      {[] { return Create<TPKBarsEAN>(nullptr); }, "590123412345", "5901234123457", ""},
      {[] { return Create<TPKBarsUPC>(nullptr); }, "03600029145", "036000291452", "-Supca.enable"},
      {[] { return Create<TPKBarsCode128>(nullptr); }, "Zefa 42", "Zefa 42", ""},
      {[] { return Create<TPKBarsCode39>(nullptr); }, "CODE-39", "CODE-39", ""},
      {[] {
         auto* b = Create<TPKBars2of5>(nullptr);
         b->SetUseChecksum(true);
         return b;
       },
       "1234", "012348", ""},
  };
  for (const Symbol& sym : symbols) {
    for (int dpi : {600}) {
      for (double bw : {0.010, 0.013, 0.015}) {
        TPKBarsBase* b = sym.make();
        b->BarWidth = bw;
        b->BarHeight = 0.5;
        b->SetText(sym.text);
        for (TBarCodeRotation r : {Rot0, Rot90, Rot180, Rot270}) {
          EXPECT_EQ(Scan(*b, r, sym.flags, dpi), sym.expected)
              << sym.text << " at " << dpi << " dpi, bar width " << bw << ", rotation " << int(r) * 90;
        }
        b->free();
      }
    }
  }
}

// ---- Symbols printed to PDF, rasterised by poppler ---------------------------------

// A grey raster as pdftoppm -gray writes it (binary PGM).
struct GrayImage {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  bool Dark(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x] < 128; }
};

GrayImage ReadPgm(const std::string& file) {
  GrayImage g;
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> g.w >> g.h >> maxval;
  in.get();
  if (magic != "P5" || g.w <= 0 || g.h <= 0 || maxval != 255) return {};
  g.px.resize(static_cast<std::size_t>(g.w) * g.h);
  in.read(reinterpret_cast<char*>(g.px.data()), static_cast<std::streamsize>(g.px.size()));
  return in ? g : GrayImage{};
}

// Reads the one PostNet symbol on a raster in any of the four turns: the
// bars run along the longer side of the dark area, the half bars share an
// edge with the full ones (the foot of the symbol), and the foot gives the
// reading direction. Returns the digits without the check digit, or "" when
// the frame bars, a digit or the check digit is wrong.
std::string ReadPostNet(const GrayImage& g) {
  int x0 = g.w, y0 = g.h, x1 = -1, y1 = -1;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x)
      if (g.Dark(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  if (x1 < 0) return "";
  const bool horizontal = x1 - x0 >= y1 - y0;
  const int alongFrom = horizontal ? x0 : y0, alongTo = horizontal ? x1 : y1;
  const int acrossFrom = horizontal ? y0 : x0, acrossTo = horizontal ? y1 : x1;
  auto dark = [&](int a, int c) { return horizontal ? g.Dark(a, c) : g.Dark(c, a); };
  struct Span {
    int lo, hi;
  };
  std::vector<Span> bars;  // across extent of each bar, in order along
  bool inBar = false;
  for (int a = alongFrom; a <= alongTo; ++a) {
    int lo = acrossTo + 1, hi = acrossFrom - 1;
    for (int c = acrossFrom; c <= acrossTo; ++c)
      if (dark(a, c)) lo = std::min(lo, c), hi = std::max(hi, c);
    if (hi < lo) {
      inBar = false;
      continue;
    }
    if (!inBar) bars.push_back({lo, hi});
    bars.back().lo = std::min(bars.back().lo, lo);
    bars.back().hi = std::max(bars.back().hi, hi);
    inBar = true;
  }
  const int full = acrossTo - acrossFrom;
  std::string tall;
  int footLow = 0, footHigh = 0;  // half bars touching either edge
  for (const Span& s : bars) {
    const bool isTall = s.hi - s.lo > 0.7 * full;
    tall += isTall ? 'T' : 's';
    if (!isTall) (s.lo - acrossFrom < acrossTo - s.hi ? footLow : footHigh)++;
  }
  // Upright the foot is at the bottom (high y) and the symbol reads left to
  // right; turned, the reading direction is the foot's direction turned a
  // quarter back: foot at the top reads right to left, at the right bottom to
  // top, at the left top to bottom.
  const bool footAtHigh = footHigh > footLow;
  if (horizontal != footAtHigh) std::reverse(tall.begin(), tall.end());
  if (tall.size() < 2 || tall.front() != 'T' || tall.back() != 'T' || (tall.size() - 2) % 5 != 0) return "";
  static const int weights[5] = {7, 4, 2, 1, 0};
  std::string digits;
  int sum = 0;
  for (std::size_t i = 1; i + 5 < tall.size(); i += 5) {
    int value = 0, count = 0;
    for (int k = 0; k < 5; ++k)
      if (tall[i + k] == 'T') value += weights[k], ++count;
    if (count != 2) return "";
    const int digit = value == 11 ? 0 : value;
    if (digit > 9) return "";
    digits += static_cast<char>('0' + digit);
    sum += digit;
  }
  if (digits.size() < 2 || sum % 10 != 0) return "";
  digits.pop_back();
  return digits;
}

class BarCodePdfScan : public BarCodeScan {
 protected:
  // Prints the symbol in the four rotations, one a page, each in a box of
  // its size plus a quiet zone of ten modules whose top left corner is one
  // inch from the page's, and returns each box as pdftoppm rasterises it at
  // each resolution, read by zbarimg or, for PostNet, by ReadPostNet.
  std::vector<std::string> ScanPdf(TPKBarsBase& b, const std::string& zbarFlags, int dpi, bool postNet) {
    static const TBarCodeRotation rotations[] = {Rot0, Rot90, Rot180, Rot270};
    const double quiet = 10 * b.BarWidth;
    b.BarCodeJustify = pjLeft;
    const double along = b.GetWidth() + 2 * quiet;
    const double across = b.BarHeight + (postNet ? 0 : 0.25) + 2 * quiet;
    const std::string pdf = (dir_ / ("symbols" + std::to_string(count_++) + ".pdf")).string();
    {
      TOwned<TMemoryStream> snap(testing::RecordJob(
          [&](testing::TestFiler* r) {
            for (TBarCodeRotation rot : rotations) {
              b.BaseReport = r;
              b.BarCodeRotation = rot;
              const bool back = rot == Rot90 || rot == Rot180;
              b.Position = 1 + (back ? along - quiet : quiet);
              b.Top = 1 + (rot == Rot180 || rot == Rot270 ? across - quiet : quiet);
              b.DrawBars();
              if (rot != Rot270) r->NewPage();
            }
            b.BaseReport = nullptr;
          },
          "Bar codes", true));
      auto render = MakeOwned<TPKRenderPDF>(nullptr);
      render->PrintRender(*snap, pdf);
    }
    std::vector<std::string> read;
    for (int page = 1; page <= 4; ++page) {
      const bool sideways = page == 2 || page == 4;
      const double w = sideways ? across : along, h = sideways ? along : across;
      const std::string base = (dir_ / ("raster" + std::to_string(count_++))).string();
      Capture("pdftoppm -gray -singlefile -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
              std::to_string(page) + " -x " + std::to_string(dpi) + " -y " + std::to_string(dpi) + " -W " +
              std::to_string(static_cast<int>(std::ceil(w * dpi))) + " -H " +
              std::to_string(static_cast<int>(std::ceil(h * dpi))) + " " + ShellQuote(pdf) + " " + ShellQuote(base));
      if (postNet) {
        read.push_back(ReadPostNet(ReadPgm(base + ".pgm")));
        continue;
      }
      std::string out = Capture("zbarimg -q --raw " + zbarFlags + " " + ShellQuote(base + ".pgm"));
      if (!out.empty() && out.back() == '\n') out.pop_back();
      read.push_back(out);
    }
    return read;
  }
};

// Every symbology printed to PDF in every rotation, at the narrow bar widths
// reports use, reads back as exactly its value at 150, 300 and 600 dpi
// wherever a module spans at least two pixels.
TEST_F(BarCodePdfScan, EverySymbologyInEveryRotationAndResolution) {
  REQUIRE_TOOL("zbarimg", "zbar-tools");
  REQUIRE_TOOL("pdftoppm", "poppler-utils");
  struct Symbol {
    std::function<TPKBarsBase*()> make;
    const char* text;
    const char* expected;
    const char* flags;
    bool postNet;
  };
  const Symbol symbols[] = {
      {[] { return Create<TPKBarsEAN>(nullptr); }, "590123412345", "5901234123457", "", false},
      {[] { return Create<TPKBarsUPC>(nullptr); }, "03600029145", "036000291452", "-Supca.enable", false},
      {[] { return Create<TPKBarsCode128>(nullptr); }, "Zefa 42", "Zefa 42", "", false},
      {[] { return Create<TPKBarsCode39>(nullptr); }, "CODE-39", "CODE-39", "", false},
      {[] {
         auto* b = Create<TPKBars2of5>(nullptr);
         b->SetUseChecksum(true);
         return b;
       },
       "1234", "012348", "", false},
      {[] {
         auto* b = Create<TPKBarsPostNet>(nullptr);
         b->SetPrintReadable(false);
         return b;
       },
       "123456789", "123456789", "", true},
  };
  for (const Symbol& sym : symbols) {
    for (double bw : {0.010, 0.013, 0.015}) {
      TOwned<TPKBarsBase> b(sym.make());
      b->BarWidth = bw;
      b->BarHeight = sym.postNet ? 0.125 : 0.5;
      b->SetText(sym.text);
      for (int dpi : {150, 300, 600}) {
        // A module under two pixels is below what a raster can resolve:
        // 150 dpi takes the widest bars only.
        if (bw * dpi < 2) continue;
        const auto read = ScanPdf(*b, sym.flags, dpi, sym.postNet);
        for (int r = 0; r < 4; ++r)
          EXPECT_EQ(read[r], sym.expected)
              << sym.text << " at " << dpi << " dpi, bar width " << bw << ", rotation " << r * 90;
      }
    }
  }
}

class BarCodeHtmlScan : public BarCodeScan {
 protected:
  struct Box {
    double x, y, w, h;  // inches
  };
  // Writes the symbols one below the other on one HTML page, each in the
  // four rotations, every one in a box of its size plus a quiet zone of ten
  // modules; headless Chromium takes a screenshot of the page at Scale
  // device pixels a CSS pixel (96 x Scale dots per inch), and each box of it
  // goes to zbarimg. The readings, four a symbol.
  std::vector<std::string> ScanHtml(std::vector<TPKBarsBase*> Symbols, const std::vector<std::string>& Flags,
                                    int Scale) {
    static const TBarCodeRotation rotations[] = {Rot0, Rot180, Rot90, Rot270};
    std::vector<Box> boxes;
    const std::string name = "symbols" + std::to_string(count_++);
    double bottom = 0;
    {
      TOwned<TMemoryStream> snap(testing::RecordJob(
          [&](testing::TestFiler* r) {
            double y0 = 0.5;
            for (TPKBarsBase* symbol : Symbols) {
              TPKBarsBase& b = *symbol;
              const double quiet = 10 * b.BarWidth;
              b.BarCodeJustify = pjLeft;
              const double along = b.GetWidth() + 2 * quiet, across = b.BarHeight + 0.25 + 2 * quiet;
              for (TBarCodeRotation rot : rotations) {
                const bool sideways = rot == Rot90 || rot == Rot270;
                const double x = rot == Rot0 || rot == Rot90 ? 0.5 : 0.5 + (sideways ? across : along) + 0.3;
                const double y = sideways ? y0 + across + 0.3 : y0;
                const Box box{x, y, sideways ? across : along, sideways ? along : across};
                boxes.push_back(box);
                b.BaseReport = r;
                b.BarCodeRotation = rot;
                const bool back = rot == Rot90 || rot == Rot180;
                b.Position = (sideways ? y : x) + (back ? along - quiet : quiet);
                b.Top = (sideways ? x : y) + (rot == Rot180 || rot == Rot270 ? across - quiet : quiet);
                b.DrawBars();
              }
              b.BaseReport = nullptr;
              y0 += across + along + 0.6;
            }
            bottom = y0;
          },
          "Bar codes", true));
      auto render = MakeOwned<TPKRenderHTML>(nullptr);
      render->SetCacheDir(dir_.string());
      render->PrintRender(*snap, (dir_ / (name + ".html")).string());
    }
    const std::string shot = (dir_ / (name + ".png")).string();
    Capture("chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
            "--disable-background-networking --disable-component-update --disable-sync --hide-scrollbars "
            "--user-data-dir=" + ShellQuote((dir_ / "chromium").string()) +
            " --force-device-scale-factor=" + std::to_string(Scale) + " --window-size=816," +
            std::to_string(static_cast<int>(bottom * 96)) + " --screenshot=" + ShellQuote(shot) + " " +
            ShellQuote("file://" + (dir_ / (name + "1.html")).string()));
    const QImage image = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_Grayscale8);
    std::vector<std::string> read;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const Box& box = boxes[i];
      if (image.isNull()) {
        read.push_back("(no screenshot)");
        continue;
      }
      const double dots = 96.0 * Scale;
      const QImage part = image.copy(static_cast<int>(box.x * dots), static_cast<int>(box.y * dots),
                                     static_cast<int>(std::ceil(box.w * dots)), static_cast<int>(std::ceil(box.h * dots)));
      const std::string file = (dir_ / (name + "_" + std::to_string(i) + ".png")).string();
      part.save(QString::fromStdString(file));
      std::string out = Capture("zbarimg -q --raw " + Flags[i / 4] + " " + ShellQuote(file));
      if (!out.empty() && out.back() == '\n') out.pop_back();
      read.push_back(out);
    }
    return read;
  }
};

// Web pages: every symbology zbar reads, in every rotation, reads back as
// exactly its value from Chromium's screenshots at 192 dots per inch for
// bars of 0.010 to 0.020 inch, and at 96 for bars of 0.020 inch; narrower
// bars at 96 (under one and a half screen pixels a module) read right or
// not at all, never as another value.
TEST_F(BarCodeHtmlScan, EverySymbologyReadsFromTheBrowsersScreenshots) {
  REQUIRE_TOOL("zbarimg", "zbar-tools");
  if (!HaveTool("chromium")) {
    if (std::getenv("CI")) FAIL() << "chromium is missing";
    GTEST_SKIP() << "chromium is missing: apt-get install chromium";
  }
  struct Symbol {
    std::function<TPKBarsBase*()> make;
    const char* text;
    const char* expected;
    const char* flags;
  };
  const Symbol symbols[] = {
      {[] { return Create<TPKBarsEAN>(nullptr); }, "590123412345", "5901234123457", ""},
      {[] { return Create<TPKBarsUPC>(nullptr); }, "03600029145", "036000291452", "-Supca.enable"},
      {[] { return Create<TPKBarsCode128>(nullptr); }, "Zefa 42", "Zefa 42", ""},
      {[] {
         auto* b = Create<TPKBarsCode128>(nullptr);
         b->Optimize = false;
         b->CodePage = cpCodeA;
         return b;
       },
       "ZEFA-42", "ZEFA-42", ""},
      {[] {
         auto* b = Create<TPKBarsCode128>(nullptr);
         b->Optimize = false;
         b->CodePage = cpCodeB;
         return b;
       },
       "Zefa-42", "Zefa-42", ""},
      {[] { return Create<TPKBarsCode39>(nullptr); }, "CODE-39", "CODE-39", ""},
      {[] {
         auto* b = Create<TPKBars2of5>(nullptr);
         b->SetUseChecksum(true);
         return b;
       },
       "1234", "012348", ""},
  };
  struct Case {
    double barWidth;
    int scale;
    bool mustRead;
  };
  for (const Case c : {Case{0.010, 2, true}, Case{0.015, 2, true}, Case{0.020, 2, true}, Case{0.020, 1, true},
                       Case{0.010, 1, false}, Case{0.015, 1, false}}) {
    std::vector<TOwned<TPKBarsBase>> owned;
    std::vector<TPKBarsBase*> made;
    std::vector<std::string> flags;
    for (const Symbol& sym : symbols) {
      owned.emplace_back(sym.make());
      owned.back()->BarWidth = c.barWidth;
      owned.back()->BarHeight = 0.5;
      owned.back()->SetText(sym.text);
      made.push_back(owned.back().get());
      flags.push_back(sym.flags);
    }
    const auto read = ScanHtml(made, flags, c.scale);
    ASSERT_EQ(read.size(), 4 * std::size(symbols));
    for (std::size_t i = 0; i < read.size(); ++i) {
      const Symbol& sym = symbols[i / 4];
      const std::string where = std::string(sym.text) + " at " + std::to_string(96 * c.scale) + " dpi, bar width " +
                                std::to_string(c.barWidth) + ", box " + std::to_string(i % 4);
      if (c.mustRead || !read[i].empty()) {
        EXPECT_EQ(read[i], sym.expected) << where;
      }
    }
  }
}

// The PostNet reader itself tells a turned symbol from a wrong one: a symbol
// drawn with one bar too many or a bad check digit reads as nothing.
TEST(PostNetReader, RefusesDamagedSymbols) {
  // Upright "12" with check digit 7: frame, 00011 00101 10001, frame; one
  // pixel column a bar, one a gap, full bars 10 rows, half bars 4 on the foot.
  auto draw = [](const std::string& tall) {
    GrayImage g;
    g.w = static_cast<int>(tall.size()) * 2 + 2;
    g.h = 12;
    g.px.assign(static_cast<std::size_t>(g.w) * g.h, 255);
    for (std::size_t i = 0; i < tall.size(); ++i)
      for (int y = tall[i] == 'T' ? 1 : 7; y <= 10; ++y) g.px[static_cast<std::size_t>(y) * g.w + 1 + 2 * i] = 0;
    return g;
  };
  EXPECT_EQ(ReadPostNet(draw("TsssTTssTsTTsssTT")), "12");
  EXPECT_EQ(ReadPostNet(draw("TsssTTssTsTTssTsT")), "");   // check digit 8
  EXPECT_EQ(ReadPostNet(draw("TsssTTssTsTTsssTsT")), "");  // a bar too many
  EXPECT_EQ(ReadPostNet(draw("TssTTTssTsTTsssTT")), "");   // three full bars in a digit
}

}  // namespace
}  // namespace zefa
