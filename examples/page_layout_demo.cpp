// Lays out three pages of text, tab characters, boxes, lines and a picture
// through the base report on the 600-dpi render device and writes each page
// as a PNG file into the folder given on the command line.
//
//   page_layout_demo OUTPUT_FOLDER
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/painting_canvas.h"
#include "runtime/classes/shades.h"
#include "runtime/output/output_enums.h"
#include "runtime/units.h"
#include "runtime/output/devices.h"
#include "runtime/output/testing/simple_canvas_report.h"

namespace {

using namespace zefa;

// The render device on a page bitmap that is written out as each page ends.
class PngPageDevice : public TPKRenderDevice {
 public:
  PngPageDevice(std::string folder) : folder_(std::move(folder)), page_(5100, 6600, 600, 600) { SetCanvas(&page_); }
  ~PngPageDevice() override { SetCanvas(nullptr); }

  void NextPage(bool StartPage) override {
    if (open_) WritePage();
    page_.ClearPage();
    open_ = StartPage;
  }
  void EndDoc() override {
    if (open_) WritePage();
    open_ = false;
  }
  int Written() const { return written_; }

 private:
  void WritePage() {
    const std::string path = folder_ + "/page" + std::to_string(++written_) + ".png";
    const QImage image = page_.TakeImage();
    if (!image.save(QString::fromStdString(path), "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(1);
    }
    std::printf("wrote %s (%dx%d)\n", path.c_str(), image.width(), image.height());
  }

  std::string folder_;
  PaintingCanvas page_;
  bool open_ = false;
  int written_ = 0;
};

// A small picture: a colour gradient with a frame and a diagonal.
TBitmap MakePicture() {
  QImage image(240, 160, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 240, 160);
  g.setColorAt(0, QColor(30, 90, 200));
  g.setColorAt(1, QColor(250, 200, 40));
  p.fillRect(image.rect(), g);
  p.setPen(QPen(Qt::black, 6));
  p.drawRect(3, 3, 233, 153);
  p.drawLine(0, 160, 240, 0);
  p.end();
  return TBitmap(image);
}

void PrintPage(SimpleCanvasReport& r, const TBitmap& picture) {
  // Title, centred on the page.
  r.SetFont("Arial", 20);
  r.SetBold(true);
  r.PrintCenter("Page layout demo", r.GetPageWidth() / 2);
  r.NewLine();
  r.NewLine();

  r.SetFont("Times New Roman", 11);
  r.PrintLeft("Left-justified text starts at the left margin of one inch.", 1);
  r.NewLine();
  r.PrintRight("Right-justified text ends at the right margin.", r.GetPageWidth() - 1);
  r.NewLine();
  r.PrintCenter("Centred text sits on the middle of the page.", r.GetPageWidth() / 2);
  r.NewLine();
  r.PrintJustify("Block text is spread over the whole width between the margins, its blanks widened.", pjBlock, 1,
                 0, r.GetPageWidth() - 2);
  r.NewLine();
  r.NewLine();

  // Tab characters step by half an inch from the start of the text.
  r.SetFont("Courier New", 10);
  r.PrintLeft("Item\t\tQty\tPrice", 1);
  r.NewLine();
  r.PrintLeft("Apples\t\t12\t3.40", 1);
  r.NewLine();
  r.PrintLeft("Pears\t\t7\t2.15", 1);
  r.NewLine();
  r.NewLine();

  // A grid of boxes drawn with lines: shared edges are merged and drawn once.
  const double top = r.GetLineTop();
  r.SetPen(clBlack, psSolid, -2, pmCopy);  // 0.02 inch
  for (int row = 0; row <= 3; ++row) {
    r.MoveTo(1, top + row * 0.3);
    r.LineTo(5, top + row * 0.3);
  }
  for (int col = 0; col <= 4; ++col) {
    r.MoveTo(1 + col, top);
    r.LineTo(1 + col, top + 0.9);
  }
  r.SetFont("Arial", 10);
  r.SetBold(false);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) {
      r.SetYPos(top + row * 0.3 + 0.2);
      // Built by appending: GCC 12 at -O3 takes "R" + a temporary for an
      // overlapping copy (-Wrestrict).
      std::string cell = "R";
      cell += std::to_string(row + 1);
      cell += 'C';
      cell += std::to_string(col + 1);
      r.PrintCenter(cell, 1.5 + col);
    }

  // Shaded and framed shapes.
  r.SetBrush(clSilver, bsSolid, nullptr);
  r.SetPen(clNavy, psSolid, -3, pmCopy);
  r.Rectangle(5.5, top, 7.5, top + 0.9);
  r.SetBrush(ShadeToColor(clRed, 40), bsSolid, nullptr);
  r.Ellipse(5.7, top + 1.2, 7.3, top + 2.2);
  r.SetBrush(clBlack, bsClear, nullptr);
  r.SetPen(clGreen, psSolid, -1, pmCopy);  // 0.01 inch
  r.MoveTo(1, top + 2.5);
  r.LineTo(4, top + 3.5);  // a diagonal goes out at once

  // The picture, stretched over two by one and a third inches.
  r.PrintBitmapRect(1, top + 1.2, 3, top + 1.2 + 4.0 / 3, picture);

  // Footer with the page number.
  r.SetFont("Arial", 9);
  r.SetYPos(r.GetPageHeight() - 0.6);
  r.PrintCenter("Page " + r.Macro(11) + " of " + r.Macro(10), r.GetPageWidth() / 2);
  r.SetYPos(r.GetPageHeight() - 0.6);
  r.PrintRight("Printed " + r.Macro(0), r.GetPageWidth() - 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  InitializeUnits();
  int rc = 0;
  {
    PngPageDevice device(argv[1]);
    SimpleCanvasReport* report = Create<SimpleCanvasReport>(nullptr);
    report->SetLocalDevice(&device);
    report->SetMarginTop(0.75);
    report->SetMarginBottom(0.75);
    report->TotalPages = 3;
    const TBitmap picture = MakePicture();
    report->OnPrintPage = [&](TObject*, int& page) {
      PrintPage(*report, picture);
      return page < 3;
    };
    try {
      report->Execute();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error: %s\n", e.what());
      rc = 1;
    }
    report->free();
    if (device.Written() != 3) rc = 1;
  }
  FinalizeUnits();
  return rc;
}
