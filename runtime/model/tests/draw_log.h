// A snapshot writer that also logs the drawing calls a component makes while
// it prints (pen, brush, shapes, lines, pictures), numbers in "%.3f" inches:
// for the tests of the components that draw.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runtime/classes/owned.h"
#include "runtime/classes/streams.h"
#include "runtime/output/snapshot/snapshot_writer.h"

namespace zefa::fakes {

// Writes each drawing call as a line of text and then passes it on to the real snapshot writer, so
// a test can compare calls while the job still runs in full. DrawLog below runs such a job:
// Execute fires OnPrint, which switches recording on only around the caller's drawing. Calls the
// writer makes before or after that stay out of the log.
struct DrawLogFiler : TReportFiler {
  using TReportFiler::TReportFiler;
  std::vector<std::string> log;
  bool recording = false;

  static std::string Nums(std::initializer_list<double> v) {
    std::string s;
    for (double d : v) {
      char b[32];
      // The comma goes in front of every number but the first, so {1, 2.5} gives "1.000,2.500".
      std::snprintf(b, sizeof b, "%s%.3f", s.empty() ? "" : ",", d);
      s += b;
    }
    return s;
  }
  void Add(const std::string& s) {
    if (recording) log.push_back(s);
  }
  void SetPen(TColor C, TPenStyle S, int32_t W, TPenMode M) override {
    char b[64];
    std::snprintf(b, sizeof b, "Pen %06X s%d w%d m%d", static_cast<unsigned>(C), S, W, M);
    Add(b);
    TReportFiler::SetPen(C, S, W, M);
  }
  // Only the colour and style are logged; the bitmap is passed on but leaves no trace in the text.
  void SetBrush(TColor C, TBrushStyle S, const TBitmap* B) override {
    char b[64];
    std::snprintf(b, sizeof b, "Brush %06X s%d", static_cast<unsigned>(C), S);
    Add(b);
    TReportFiler::SetBrush(C, S, B);
  }
  void Rectangle(double X1, double Y1, double X2, double Y2) override {
    Add("Rectangle " + Nums({X1, Y1, X2, Y2}));
    TReportFiler::Rectangle(X1, Y1, X2, Y2);
  }
  void RoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3) override {
    Add("RoundRect " + Nums({X1, Y1, X2, Y2, X3, Y3}));
    TReportFiler::RoundRect(X1, Y1, X2, Y2, X3, Y3);
  }
  void Ellipse(double X1, double Y1, double X2, double Y2) override {
    Add("Ellipse " + Nums({X1, Y1, X2, Y2}));
    TReportFiler::Ellipse(X1, Y1, X2, Y2);
  }
  void MoveTo(double X, double Y) override {
    Add("MoveTo " + Nums({X, Y}));
    TReportFiler::MoveTo(X, Y);
  }
  void LineTo(double X, double Y) override {
    Add("LineTo " + Nums({X, Y}));
    TReportFiler::LineTo(X, Y);
  }
  void PrintBitmapRect(double X1, double Y1, double X2, double Y2, const TBitmap& Bitmap) override {
    Add("Bitmap " + Nums({X1, Y1, X2, Y2}));
    TReportFiler::PrintBitmapRect(X1, Y1, X2, Y2, Bitmap);
  }
  void StretchDraw(const TRect& R, const TGraphic& G) override {
    Add(std::string("StretchDraw ") + G.Kind());
    TReportFiler::StretchDraw(R, G);
  }
};

// Runs one job on a fresh filer; Body draws. Returns the calls Body made.
inline std::vector<std::string> DrawLog(const std::function<void(TBaseReport*)>& Body) {
  // The stream is declared first and so destroyed last, since the filer is handed a plain pointer
  // to it.
  TOwned<TMemoryStream> stream(Create<TMemoryStream>());
  TOwned<DrawLogFiler> filer(Create<DrawLogFiler>(nullptr));
  filer->StreamMode = smUser;
  filer->SetStream(stream.get());
  // Capturing by reference is fine here because the handler runs inside Execute, while the locals
  // still exist.
  filer->OnPrint = [&](TObject*) {
    filer->recording = true;
    Body(filer.get());
    filer->recording = false;
  };
  filer->Execute();
  return filer->log;
}

}  // namespace zefa::fakes
