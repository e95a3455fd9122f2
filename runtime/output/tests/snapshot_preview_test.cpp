// The snapshot preview with a fake scroll box: the painted page (outline,
// shadow, rulers, a known box) at several zooms, the fit zooms with and
// without a vertical scroll bar, the zoom limits, page moves, the refusals
// and damaged or missing snapshots.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/painting_canvas.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/streams.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/snapshot/snapshot_preview.h"
#include "runtime/output/text/memo_buffer.h"
#include "printer_fixture.h"
#include "snapshot_builder.h"
#include "snapshot_job.h"

namespace zefa {
namespace {

using testing::CapturedMessages;
using Builder = testing::SnapshotBuilder;

// A scroll box with a 2-pixel frame whose 17-pixel scroll bars appear when
// the content is larger than the room inside the frame.
class FakeScrollBox : public TPreviewScrollBox {
 public:
  FakeScrollBox(int32_t w, int32_t h) : w_(w), h_(h) {}
  static constexpr int32_t kFrame = 2, kBar = 17;
  int32_t Width() override { return w_; }
  int32_t Height() override { return h_; }
  int32_t ClientWidth() override { return w_ - 2 * kFrame - (VertBar() ? kBar : 0); }
  int32_t ClientHeight() override { return h_ - 2 * kFrame - (HorzBar() ? kBar : 0); }
  void SetHorzRange(int32_t r) override { hr_ = r; }
  void SetVertRange(int32_t r) override { vr_ = r; }
  int32_t HorzPosition() override { return hp_; }
  int32_t VertPosition() override { return vp_; }
  void SetHorzPosition(int32_t v) override { hp_ = v; }
  void SetVertPosition(int32_t v) override { vp_ = v; }
  TColor Color() override { return 0x808080; }
  void ShowPage(PaintingCanvas& page, int32_t left, int32_t top, bool) override {
    Image = page.Image() ? page.Image()->copy() : QImage();
    Left = left;
    Top = top;
    ++Shows;
  }
  bool VertBar() const { return vr_ > h_ - 2 * kFrame; }
  bool HorzBar() const { return hr_ > w_ - 2 * kFrame; }

  QImage Image;
  int32_t Left = -1, Top = -1, Shows = 0;

 private:
  int32_t w_, h_, hr_ = 0, vr_ = 0, hp_ = 0, vp_ = 0;
};

// A preview of the given bytes, with its own scroll box.
struct Preview {
  TMemoryStream* m = Create<TMemoryStream>();
  TFilePreview* p = Create<TFilePreview>(nullptr);
  FakeScrollBox box;
  Preview(const std::string& bytes, int32_t w = 600, int32_t h = 400) : box(w, h) {
    m->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    p->SetStreamMode(smUser);
    p->SetStream(m);
    p->ScrollBox = &box;
  }
  ~Preview() {
    p->free();
    m->free();
  }
  TFilePreview* operator->() { return p; }
};

// Letter pages, each with a one-inch box whose corner is one inch in from the
// page's corner and its number as text.
std::string BoxPages(uint16_t pages, float width = 8.5f, float height = 11.0f) {
  Builder b;
  b.Header(pages, Builder::Settings(), width, height);
  int32_t prev = 0;
  for (uint16_t n = 1; n <= pages; ++n) {
    const int32_t at = b.Page(n, prev, 0, width, height);
    if (prev) b.PatchInt(static_cast<size_t>(prev) + 5, at);
    b.Byte(18), b.Float(1), b.Float(1), b.Float(2), b.Float(2);
    b.LeftText(1, 3, "Page " + std::to_string(n));
    b.Byte(82);
    prev = at;
  }
  return b.b;
}

bool Dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 64; }
QRgb Rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

TEST(SnapshotPreview, PaintsOutlineShadowRulersAndTheBoxWhereTheZoomPutsThem) {
  for (double zoom : {100.0, 50.0, 150.0}) {
    Preview v(BoxPages(1));
    v->RulerType = rtBothIn;
    v->SetShadowDepth(5);
    v->SetZoomFactor(zoom);
    v->Start();
    ASSERT_TRUE(v->Shown());
    const QImage& img = v.box.Image;
    const int s = 5, L = 20, T = 20;
    const int sheetW = static_cast<int>(std::lrint(816 * zoom / 100));
    const int sheetH = static_cast<int>(std::lrint(1056 * zoom / 100));
    ASSERT_EQ(img.width(), sheetW + s + L) << zoom;
    ASSERT_EQ(img.height(), sheetH + s + T) << zoom;
    const int W = img.width(), H = img.height();
    // The sheet's outline and the white inside, the shadow, the corner.
    EXPECT_TRUE(Dark(img, L, T + 50) && Dark(img, W - s - 1, T + 50) && Dark(img, L + 50, H - s - 1)) << zoom;
    EXPECT_EQ(Rgb(img, L + 5, T + 5), 0xFFFFFFu) << zoom;
    EXPECT_TRUE(Dark(img, W - 2, H - 2) && Dark(img, W - 2, T + 20)) << zoom;
    EXPECT_EQ(Rgb(img, W - 2, 1), 0x808080u) << zoom;
    EXPECT_EQ(Rgb(img, 5, 5), 0xC0C0C0u) << zoom;
    // The box: one inch in, one inch across.
    const double in = 96 * zoom / 100;
    const int x1 = L + static_cast<int>(std::lrint(in)), x2 = L + static_cast<int>(std::lrint(2 * in));
    const int mid = T + static_cast<int>(std::lrint(1.5 * in));
    EXPECT_TRUE(Dark(img, x1, mid)) << zoom;
    EXPECT_TRUE(Dark(img, x2, mid)) << zoom;  // the frame mode keeps both edges on the box
    EXPECT_FALSE(Dark(img, x1 - 2, mid)) << zoom;
    EXPECT_FALSE(Dark(img, x2 + 2, mid)) << zoom;
    EXPECT_FALSE(Dark(img, (x1 + x2) / 2, mid)) << zoom;
    // Ruler ticks every eighth of an inch on the light yellow ruler.
    const double tick = in / 8;
    for (int k = 1; k <= 16; ++k) {
      const int x = L + static_cast<int>(std::lrint(k * tick));
      EXPECT_TRUE(Dark(img, x, T - 3)) << zoom << " tick " << k;
      const int y = T + static_cast<int>(std::lrint(k * tick));
      EXPECT_TRUE(Dark(img, L - 3, y)) << zoom << " left tick " << k;
    }
    EXPECT_EQ(Rgb(img, L + static_cast<int>(std::lrint(tick / 2)), T - 3), 0xFFFF80u) << zoom;
    // The inch number "1" ends one pixel left of the inch tick, at the top.
    bool number = false;
    for (int x = L + static_cast<int>(in) - 8; x < L + static_cast<int>(in) - 1; ++x)
      for (int y = 0; y < 10; ++y) number = number || Dark(img, x, y);
    EXPECT_TRUE(number) << zoom;
    v->Finish();
    EXPECT_FALSE(v->Shown());
  }
}

TEST(SnapshotPreview, ZoomIsClampedAndFitsTheBox) {
  Preview v(BoxPages(1));
  int zoomChanges = 0;
  v->Start();
  // Letter at 96 dpi is 816 by 1056 pixels; the box is 600 by 400 with a
  // frame of 2 and scroll bars of 17.
  const double fitPage = std::min(596.0 / 816, 396.0 / 1056) * 100;
  const double fitWidth = (600.0 - 4 - 17) / 816 * 100;  // the page needs a vertical bar
  v->OnZoomChange = [&](TObject*) { ++zoomChanges; };
  struct Case {
    double set, expect;
  };
  for (const Case& c : std::vector<Case>{{5, 10}, {0, 10}, {250, 200}, {10, 10}, {123, 123}, {-1, fitPage}, {-2, fitWidth}}) {
    v->SetZoomFactor(c.set);
    EXPECT_NEAR(v->ZoomFactor(), c.expect, 1e-9) << c.set;
  }
  EXPECT_EQ(zoomChanges, 7);
  // A handler shows the page itself; without one the preview does.
  v->OnZoomChange = nullptr;
  const int shows = v.box.Shows;
  v->SetZoomFactor(-2);
  EXPECT_EQ(v.box.Shows, shows + 1);
  // At the width zoom the page fills the room left of the vertical bar.
  EXPECT_EQ(v.box.Image.width(), static_cast<int>(std::lrint(816 * fitWidth / 100)));
  EXPECT_TRUE(v.box.VertBar());
  EXPECT_LE(v.box.Image.width(), v.box.ClientWidth());
  // Steps.
  v->SetZoomFactor(10);
  v->ZoomOutStep();
  EXPECT_EQ(v->ZoomFactor(), 10);
  v->ZoomInStep();
  EXPECT_EQ(v->ZoomFactor(), 20);
}

TEST(SnapshotPreview, FitZoomsStayAtTenInABoxTooSmallForTheMargins) {
  for (TMarginMethod method : {mmFixed, mmScaled}) {
    Preview v(BoxPages(1), 30, 30);
    v->MarginMethod = method;
    v->MarginPercent = 20;
    v->RulerType = rtBothCm;
    v->Start();
    for (double z : {-1.0, -2.0}) {
      v->SetZoomFactor(z);
      EXPECT_EQ(v->ZoomFactor(), 10) << z;
      EXPECT_GT(v.box.Image.width(), 0);
    }
  }
}

TEST(SnapshotPreview, ShowsPagesByMovesAndNumbers) {
  Preview v(BoxPages(4));
  std::vector<int32_t> shown;
  v->OnPageChange = [&](TObject*) { shown.push_back(v->CurrentPage()); };
  v->Start();
  v->PageInc = 2;
  v->ShowNextPage();   // 3
  v->ShowNextPage();   // 4 (5 is past the end)
  v->ShowNextPage();   // nothing on the last page
  v->PageInc = 5;
  v->ShowPreviousPage();  // 1
  v->PlayPage(9);         // the last
  v->RefreshPage();
  EXPECT_EQ(shown, (std::vector<int32_t>{1, 3, 4, 1, 4, 4}));
}

TEST(SnapshotPreview, MonochromeAndShadowRefuseEachOther) {
  CapturedMessages messages;
  auto* p = Create<TFilePreview>(nullptr);
  p->SetShadowDepth(4);
  p->SetMonochrome(true);
  EXPECT_FALSE(p->Monochrome());
  p->SetShadowDepth(0);
  p->SetMonochrome(true);
  p->SetShadowDepth(3);
  EXPECT_EQ(p->ShadowDepth(), 0);
  EXPECT_EQ(messages.Texts(),
            (std::vector<std::string>{"Monochrome not allowed while shadows are in effect.\rChange ShadowDepth to 0 first",
                                      "Shadows not allowed while monochrome in effect.\rChange Monochrome to false first"}));
  try {
    p->Start();
    ADD_FAILURE() << "no error";
  } catch (const EPrintwick& e) {
    EXPECT_STREQ(e.what(), "ScrollBox must be assigned for FilePreview component");
  }
  EXPECT_THROW(p->FitPageZoom(), EPrintwick);  // only while shown
  p->free();
}

TEST(SnapshotPreview, AbsurdPageSizesFallBackToLetter) {
  for (float side : {0.0f, -3.0f, NAN, 1e30f}) {
    Preview v(BoxPages(1, side, side));
    v->Start();
    EXPECT_EQ(v.box.Image.width(), 816) << side;
    EXPECT_EQ(v.box.Image.height(), 1056) << side;
  }
}

TEST(SnapshotPreview, MissingOrDamagedSnapshotsShowNothing) {
  {
    CapturedMessages messages;
    auto* p = Create<TFilePreview>(nullptr);
    FakeScrollBox box(600, 400);
    p->ScrollBox = &box;
    p->FileName = "/nonexistent/zf/preview.qdr";
    EXPECT_NO_THROW(p->Start());
    EXPECT_FALSE(p->Shown());
    EXPECT_EQ(box.Shows, 0);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Error initializing input stream \"/nonexistent/zf/preview.qdr\". No such file or directory"});
    p->free();
  }
  Builder cyclic;
  cyclic.Header(5);
  const int32_t p1 = cyclic.Page(1);
  cyclic.Byte(82);
  const int32_t p2 = cyclic.Page(2, p1, p1);
  cyclic.Byte(82);
  cyclic.PatchInt(p1 + 1, p2);
  cyclic.PatchInt(p1 + 5, p2);
  Builder huge;
  huge.Header(1);
  huge.Page(1);
  huge.Byte(36), huge.Int(0x7FFFFFFF);
  Builder looping;  // a value that refers to itself, shown on the page
  looping.Header(1);
  looping.Page(1);
  looping.Byte(37), looping.Str("Self");
  const int32_t self = static_cast<int32_t>(looping.b.size());
  looping.Byte(4), looping.Byte(254), looping.Int(self);
  looping.LeftText(1, 1, std::string("[\xFD$PKCV\xFC") + "Self" + "\xFB]");
  looping.Byte(82);
  for (const auto& [bytes, message] : std::vector<std::pair<std::string, std::string>>{
           {cyclic.b, TFilePrinter::kBrokenPages},
           {huge.b, "Stream read error"},
           {looping.b, "Unexpected code found in report file."}}) {
    Preview v(bytes);
    try {
      v->Start();
      ADD_FAILURE() << message << ": no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), message);
    }
    EXPECT_FALSE(v->Shown());
  }
}

// A snapshot file cut short in its page names the file as damaged, with the
// reader's words after it.
TEST(SnapshotPreview, CutShortFileIsNamedAsDamaged) {
  Builder b;
  b.Header(1);
  b.Page(1);
  b.LeftText(1, 1, "a line cut short");
  b.Byte(82);
  const std::string path = ::testing::TempDir() + "zf preview 100%s cut.qdr";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(b.b.data(), static_cast<std::streamsize>(b.b.size() - 6));
  }
  auto* p = Create<TFilePreview>(nullptr);
  FakeScrollBox box(600, 400);
  p->ScrollBox = &box;
  p->SetStreamMode(smFile);
  p->FileName = path;
  try {
    p->Start();
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "The file \"" + path + "\" is damaged or incomplete: Stream read error.");
  }
  EXPECT_FALSE(p->Shown());
  p->free();
  std::remove(path.c_str());
}

TEST(SnapshotPreview, OversizedPagesAreRefused) {
  {
    // 100 inches square at 100 % is 9,600 pixels a side: beyond the bitmap cap.
    Preview v(BoxPages(2, 100, 100));
    try {
      v->Start();
      ADD_FAILURE() << "no error";
    } catch (const EPrintwick& e) {
      EXPECT_STREQ(e.what(), "The page is too large to be shown.");
    }
    EXPECT_FALSE(v->Shown());
    v->SetZoomFactor(10);  // 960 pixels a side
    v->Start();
    EXPECT_EQ(v.box.Image.width(), 960);
  }
}

// Justified lines end on their margin on the screen at any zoom: each line's
// rightmost ink lies where its last word's does when that word alone is
// printed right-aligned at the margin, within half a point, in a face whose
// widths round differently at each size and in a fixed-pitch one.

// The rightmost dark pixel of a preview's picture between Top and Bottom and
// between Left and Right (inches; PerInch pixels an inch); -1 for none.
int RightmostInk(const QImage& Img, double PerInch, double Top, double Bottom, double Left, double Right) {
  int right = -1;
  const int y0 = static_cast<int>(Top * PerInch), y1 = static_cast<int>(Bottom * PerInch);
  for (int row = std::max(0, y0); row <= y1 && row < Img.height(); ++row)
    for (int x = static_cast<int>(Left * PerInch); x < static_cast<int>(Right * PerInch) && x < Img.width(); ++x)
      if (qGray(Img.pixel(x, row)) < 128) right = std::max(right, x);
  return right;
}

TEST(SnapshotPreview, JustifiedLinesEndOnTheMarginAtEveryZoom) {
  struct Face {
    const char* name;
    double size;
  };
  const Face faces[] = {{"Times New Roman", 12}, {"Times New Roman", 9}, {"Courier New", 10}, {"Arial", 11}};
  const char* lines[] = {"The quick brown fox jumps over the lazy dog and runs far away",
                         "Pack my box with five dozen liquor jugs, said the wizard",
                         "Sphinx of black quartz, judge my vow; waltz, nymph, for quick jigs"};
  constexpr double kLeft = 1, kWidth = 5.5, kStep = 0.3;
  TOwned<TMemoryStream> snap(testing::RecordJob(
      [&](testing::TestFiler* r) {
        double y = 1;
        for (const Face& f : faces) {
          r->SetFont(f.name, f.size);
          for (const char* line : lines) {
            const std::string text(line);
            r->SetLine(y);
            r->PrintBlockInch(text, kLeft, kWidth);
            r->SetLine(y + kStep);
            r->PrintRightInch(text.substr(text.rfind(' ') + 1), kLeft + kWidth);
            y += 2 * kStep;
          }
        }
      },
      "Justified"));
  std::string bytes(static_cast<size_t>(snap->Size()), '\0');
  snap->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  for (double zoom : {100.0, 200.0}) {
    Preview v(bytes, 2000, 2000);
    v->SetZoomFactor(zoom);
    v->Start();
    ASSERT_TRUE(v->Shown());
    const QImage& img = v.box.Image;
    const double perInch = 96 * zoom / 100;
    // The rightmost ink in the band of a line whose baseline is at y inches.
    auto rightmost = [&](double y) {
      return RightmostInk(img, perInch, y - 0.15, y + 0.04, kLeft, kLeft + kWidth + 0.5);
    };
    const double halfPoint = perInch / 144;
    double y = 1;
    for (const Face& f : faces)
      for (const char* line : lines) {
        const int justified = rightmost(y), reference = rightmost(y + kStep);
        ASSERT_GT(reference, 0) << f.name << " " << line;
        EXPECT_LE(std::abs(justified - reference), std::max(1.0, halfPoint))
            << f.name << " " << f.size << " pt at zoom " << zoom << ": " << line << " ends " << (justified - reference) / perInch * 72
            << " pt off";
        y += 2 * kStep;
      }
    v->Finish();
  }
}

// Right-aligned RTF lines end on their margin on the screen at any zoom, as
// in the PDF, also when their runs change face, size and weight: each line's
// rightmost ink lies where that of its last word does when the word alone,
// in the same font, is printed right-aligned at the margin, within half a
// point. Runs placed by the face's design widths ended up to 3 pt off.
TEST(SnapshotPreview, RightAlignedRtfLinesEndOnTheMarginAtEveryZoom) {
  struct Paragraph {
    const char* rtf;  // ends with "ends" in the face and size given
    const char* face;
    double size;
  };
  const Paragraph paragraphs[] = {
      {"\\f0\\fs24 A right-aligned RTF line ends", "Arial", 12},
      {"\\f1\\fs20 Serif words {\\b in bold} then ends", "Times New Roman", 10},
      {"\\f0\\fs22 {\\f1\\fs32 Larger} serif, {\\i italic} and plain ends", "Arial", 11},
      {"\\f1\\fs18 {\\f0\\b Bold sans} and small serif ends", "Times New Roman", 9},
  };
  constexpr double kLeft = 1, kRight = 6, kStep = 0.5;
  // Each paragraph's baseline, and its reference word's.
  std::vector<std::pair<double, double>> baselines;
  TOwned<TMemoryStream> snap(testing::RecordJob(
      [&](testing::TestFiler* r) {
        double y = 1;
        for (const Paragraph& p : paragraphs) {
          r->SetFont("Arial", 10);
          r->SetLine(y);
          auto memo = MakeOwned<TMemoBuf>();
          memo->BaseReport = r;
          memo->PrintStart = kLeft;
          memo->PrintEnd = kRight;
          memo->SetRTF(std::string("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}\\qr ") + p.rtf + "\\par}");
          r->PrintMemo(*memo, 0, false);
          const double line = r->GetYPos();
          r->SetFont(p.face, p.size);
          r->SetLine(line + kStep);
          r->PrintRightInch("ends", kRight);
          baselines.emplace_back(line, line + kStep);
          y = line + 2 * kStep;
        }
      },
      "Right"));
  std::string bytes(static_cast<size_t>(snap->Size()), '\0');
  snap->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  for (double zoom : {100.0, 200.0}) {
    Preview v(bytes, 2000, 2000);
    v->SetZoomFactor(zoom);
    v->Start();
    ASSERT_TRUE(v->Shown());
    const QImage& img = v.box.Image;
    const double perInch = 96 * zoom / 100;
    // The rightmost ink in the band of a line whose baseline is at y inches
    // (the band holds no other line).
    auto rightmost = [&](double y) { return RightmostInk(img, perInch, y - 0.3, y + 0.08, kLeft, kRight + 0.5); };
    const double halfPoint = perInch / 144;
    for (size_t i = 0; i < baselines.size(); ++i) {
      const int line = rightmost(baselines[i].first), reference = rightmost(baselines[i].second);
      ASSERT_GT(reference, 0) << paragraphs[i].rtf;
      EXPECT_LE(std::abs(line - reference), std::max(1.0, halfPoint))
          << paragraphs[i].rtf << " at zoom " << zoom << " ends " << (line - reference) / perInch * 72 << " pt off";
    }
    v->Finish();
  }
}

// Writes a previewed page for a person to look at (ZF_PREVIEW_PNG names the file).
TEST(SnapshotPreview, SavesAPageForInspection) {
  const char* out = std::getenv("ZF_PREVIEW_PNG");
  if (!out || !*out) GTEST_SKIP() << "set ZF_PREVIEW_PNG to a file name to write the page";
  Preview v(BoxPages(2), 900, 700);
  v->RulerType = rtBothCm;
  v->SetShadowDepth(6);
  v->GridHoriz = 1;
  v->GridVert = 1;
  v->GridPen().SetColor(0xC0C0C0);
  v->MarginPercent = 3;
  v->SetZoomFactor(75);
  v->Start();
  EXPECT_TRUE(v.box.Image.save(out));
}

}  // namespace
}  // namespace zefa
