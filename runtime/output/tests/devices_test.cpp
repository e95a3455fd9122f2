/*
 * Checks what output devices answer about resolution, page size, paper and text width. The first
 * test sets a bare device on a 96-dpi canvas beside the render device, which answers 600 dpi
 * without being given a canvas. The other two drive the render device alone, through a table of
 * paper choices and then through swaps of its canvas, with text widths compared against the shared
 * FontManager.
 */
#include <gtest/gtest.h>

#include "platform/painting_canvas.h"
#include "platform/recording_canvas.h"
#include "runtime/output/devices.h"
#include "runtime/output/font_handlers.h"
#include "runtime/output/output_enums.h"

namespace zefa {
namespace {

// Overrides nothing but GetCanvas, so the other answers come from the base class. The canvas is a
// member and lives exactly as long as the device.
struct PlainDevice : TPKBaseDevice {
  RecordingCanvas canvas{96, 96};
  TCanvas* GetCanvas() override { return &canvas; }
};

TEST(Devices, NeutralAnswers) {
  auto* base = Create<PlainDevice>();
  EXPECT_EQ(base->XDPI(), 96);
  // Letter at 96 dpi: 8.5 x 96 = 816 and 11 x 96 = 1056.
  EXPECT_EQ(base->PageWidth(), 816);
  EXPECT_EQ(base->PageHeight(), 1056);
  EXPECT_FALSE(base->Printing);
  EXPECT_EQ(base->TextWidth("abc"), 0);
  base->SetOrientation(poLandScape);
  EXPECT_EQ(base->GetOrientation(), poLandScape);
  EXPECT_EQ(base->PageWidth(), 816);  // orientation never swaps the page
  EXPECT_TRUE(base->SelectBin("Tray 2", true));
  EXPECT_EQ(base->Bin, "Tray 2");
  base->free();

  auto* dev = Create<TPKRenderDevice>();
  EXPECT_TRUE(dev->Printing);
  EXPECT_EQ(dev->XDPI(), 600);
  EXPECT_EQ(dev->YDPI(), 600);
  EXPECT_EQ(dev->PageWidth(), 5100);
  EXPECT_EQ(dev->PageHeight(), 6600);
  // Starts non-zero, so the zero sum below shows that GetWaste overwrote the fields.
  TWasteRect w{1, 2, 3, 4};
  dev->GetWaste(w);
  EXPECT_EQ(w.Left + w.Top + w.Right + w.Bottom, 0);
  EXPECT_EQ(dev->MaxCopies(), 1);
  EXPECT_EQ(dev->GetOrientation(), poPortrait);
  EXPECT_TRUE(dev->CanOrientation() && dev->CanDuplex() && dev->CanCollate() && dev->SupportsBin(7) && dev->SupportsPaper(9));
  EXPECT_EQ(dev->Bins(), nullptr);
  dev->free();
}

TEST(Devices, PaperSizes) {
  struct Case {
    int32_t paper, width, height;
    int32_t pageW, pageH;
  };
  // Custom sides are in tenths of a millimetre: 2100 is 210 mm, and 210 / 25.4 x 600 = 4960.6,
  // rounded to 4961.
  const Case cases[] = {
      {9, 0, 0, 4961, 7016},        // A4
      {0, 2100, 2970, 4961, 7016},  // A4 as a custom size
      {9, 2100, 0, 4961, 7016},     // one custom side alone: the paper number rules
      {5, 0, 0, 5100, 8400},        // Legal
      {1234, 0, 0, 5100, 6600},     // unknown number: Letter
      {256, 0, 0, 0, 0},            // "Custom" without a size
      {-1, 0, 0, 0, 0},             // "Default"
      {29, 0, 0, 7654, 10819},      // C3 envelope, 324 x 458 mm
  };
  // One device serves all cases, so each call must replace the size the previous one left: the
  // unknown number after Legal gives 6600, not 8400.
  auto* dev = Create<TPKRenderDevice>();
  for (const Case& c : cases) {
    EXPECT_TRUE(dev->SetPaperSize(c.paper, c.width, c.height));
    EXPECT_EQ(dev->PageWidth(), c.pageW) << c.paper << " " << c.width << "x" << c.height;
    EXPECT_EQ(dev->PageHeight(), c.pageH) << c.paper << " " << c.width << "x" << c.height;
  }
  dev->free();
}

TEST(Devices, RenderCanvasAndMeasuring) {
  auto* dev = Create<TPKRenderDevice>();
  ASSERT_TRUE(dev->OwnsCanvas());
  auto* own = dynamic_cast<PaintingCanvas*>(dev->GetCanvas());
  ASSERT_NE(own, nullptr);
  // Measuring costs no page bitmap.
  own->Font().SetName("Arial");
  own->Font().SetHeight(-100);
  EXPECT_EQ(dev->TextWidth(""), 0);
  EXPECT_EQ(dev->TextWidth("Hello"), FontManager().TextWidth(own->Font(), "Hello"));
  EXPECT_GT(dev->TextWidth("Hello"), 0);
  EXPECT_EQ(own->TextExtent("Hello").cx, dev->TextWidth("Hello"));
  EXPECT_FALSE(own->Allocated());

  // A given canvas replaces the own one and is not freed; none brings an own one back.
  RecordingCanvas given;
  // The device holds a pointer to this local, which therefore has to outlive its use there.
  dev->SetCanvas(&given);
  EXPECT_EQ(dev->GetCanvas(), &given);
  EXPECT_FALSE(dev->OwnsCanvas());
  dev->SetCanvas(nullptr);
  EXPECT_TRUE(dev->OwnsCanvas());
  TCanvas* second = dev->GetCanvas();
  EXPECT_NE(second, &given);
  // Passing null while the device already owns its canvas keeps that canvas instead of making
  // another.
  dev->SetCanvas(nullptr);
  EXPECT_EQ(dev->GetCanvas(), second);
  given.MoveTo(1, 1);  // still alive
  dev->free();
}

}  // namespace
}  // namespace zefa
