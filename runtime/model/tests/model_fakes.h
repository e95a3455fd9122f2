// Recording fakes for the object-model tests: a design surface, a page and a
// project that answer the component base's questions, a container control,
// a box that publishes its geometry, and a report that records where output
// was allowed.
#pragma once
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/recording_canvas.h"
#include "runtime/model/design_surface.h"
#include "runtime/model/zefa_control.h"
#include "runtime/output/testing/simple_canvas_report.h"

namespace zefa::fakes {

// Pip calls become lines of text, so a test can compare both their order and their arguments;
// Invalidate is only counted.
struct FakeDesigner : TZefaDesigner {
  std::vector<std::string> log;
  int invalidates = 0;
  void Invalidate() override { ++invalidates; }
  void CreatePip(uint8_t Index, TZefaControl* Control, int16_t Cursor, double X, double Y) override {
    // Index 3, cursor -1 at 0.5, 2 logs "create 3 -1 0.5,2"; to_string promotes the uint8_t, so it
    // prints as a number and not as a character.
    log.push_back("create " + std::to_string(Index) + " " + std::to_string(Cursor) + " " + Num(X) + "," + Num(Y));
  }
  void MovePip(uint8_t Index, TZefaControl*, double X, double Y) override {
    log.push_back("move " + std::to_string(Index) + " " + Num(X) + "," + Num(Y));
  }
  void SwapPip(TZefaPip* Pip, uint8_t NewIndex) override { log.push_back("swap " + std::to_string(NewIndex)); }
  // 100 pixels per inch, origin 10.
  int32_t XU2I(double X) override { return static_cast<int32_t>(std::lrint(X * 100)) + 10; }
  int32_t YU2I(double Y) override { return static_cast<int32_t>(std::lrint(Y * 100)) + 10; }
  // Undoes YU2I only to the nearest pixel: 1.234 becomes 133, which comes back as 1.23.
  double YI2U(int32_t Y) override { return (Y - 10) / 100.0; }
  bool HandleAllocated() const override { return true; }
  bool IsSelected(TZefaControl*) override { return false; }
  void ClearSelection() override {}
  void Refresh() override {}
  static std::string Num(double v) {
    char b[32];
    // %g keeps six significant digits and drops trailing zeros, so 1.50 logs as "1.5"; expected
    // strings must be written that way. The longest such output fits well within 32 bytes.
    std::snprintf(b, sizeof b, "%g", v);
    return b;
  }
};

// Children kept in a list, as the containers do.
template <class Base>
struct WithChildren : Base {
  explicit WithChildren(TComponent* Owner) : Base(Owner) { this->SetAcceptsChildren(true); }
  std::vector<TZefaComponent*> children;
  void AddChild(TZefaComponent* C) override { children.push_back(C); }
  // Erases by pointer value, so a child added twice loses both entries, and one not in the list is
  // ignored. The child itself is not freed.
  void RemoveChild(TZefaComponent* C) override { std::erase(children, C); }
  // A negative index turns into a huge size_t, so at() throws for it just as for one past the end.
  TZefaComponent* Child(int I) const override { return children.at(static_cast<size_t>(I)); }
  int ChildCount() const override { return static_cast<int>(children.size()); }
};

struct FakePage : WithChildren<TZefaComponent> {
  using WithChildren::WithChildren;
  // Stays null until a test assigns a designer; the page does not own it.
  TZefaDesigner* surface = nullptr;
  uint8_t ZefaRoles() const override { return zrPage | zrProjectItem; }
  TZefaDesigner* PageDesigner() const override { return surface; }
};

struct FakeProject : WithChildren<TZefaComponent> {
  using WithChildren::WithChildren;
  double factor = 1.0;
  std::vector<std::string> uniqueCalls;
  uint8_t ZefaRoles() const override { return zrProjectManager | zrProjectItem; }
  double ProjectUnitsPerInch() const override { return factor; }
  std::string UniqueName(const std::string& Candidate, TComponent* Container, bool TryNameFirst) override {
    // Logged before the name is worked out, so the list holds what was asked for and not the
    // result: "Text1" with TryNameFirst logs "Text1 first".
    uniqueCalls.push_back(Candidate + (TryNameFirst ? " first" : ""));
    return ZefaUniqueName(Candidate, Container, TryNameFirst);
  }
};

struct TZefaTestSection : WithChildren<TZefaControl> {
  ZF_CLASS(TZefaTestSection)
 public:
  using WithChildren::WithChildren;
  // Null means printing leaves no trace. The test owns the vector, and may give the same one to
  // sections and boxes to see their order of printing.
  std::vector<std::string>* printLog = nullptr;
  void Print(TBaseReport*) override {
    if (printLog) printLog->push_back(Name());
  }
};

// Publishes its geometry in the alphabetical order of component classes.
struct TZefaTestBox : TZefaControl {
  ZF_CLASS(TZefaTestBox)
 public:
  using TZefaControl::TZefaControl;
  std::vector<std::string>* printLog = nullptr;
  // Matches the Default that DefineTestClasses gives ForeColor; change both together, or a new box
  // no longer starts at its declared default.
  TColor color = clBlack;
  TColor GetForeColor() const override { return color; }
  void SetForeColor(TColor c) override { color = c; }
  void Print(TBaseReport*) override {
    // A box named Box1 at page position 1, 2.5 logs "Box1@1,2.5", so the position on the page is
    // checked, not the one within the parent.
    if (printLog) printLog->push_back(Name() + "@" + FakeDesigner::Num(PageLeft()) + "," + FakeDesigner::Num(PageTop()));
  }
};

struct TZefaTestText : TZefaTestBox {
  ZF_CLASS(TZefaTestText)
 public:
  using TZefaTestBox::TZefaTestBox;
};

// Where output was allowed, per call.
struct RecordingReport : SimpleCanvasReport {
  using SimpleCanvasReport::SimpleCanvasReport;
  std::vector<std::string> allowed;
  void AllowAll() override { allowed.push_back("all"); }
  void AllowPreviewOnly() override { allowed.push_back("preview"); }
  void AllowPrinterOnly() override { allowed.push_back("printer"); }
};

// A recording canvas that also clips.
struct ClipCanvas : RecordingCanvas, IZefaClipCanvas {
  // A stack whose last entry is the clip in force. The huge first rectangle stands for no clipping
  // and keeps back() valid before the first save.
  std::vector<TRect> clips{TRect{-100000, -100000, 100000, 100000}};
  std::vector<std::string> clipLog;
  int SaveClip() override {
    clips.push_back(clips.back());
    // The token is the stack's size before the push: the first save returns 1 and leaves two
    // entries.
    return static_cast<int>(clips.size()) - 1;
  }
  void IntersectClipRect(const TRect& R) override {
    TRect& c = clips.back();
    // Narrows only the top entry, so saved clips keep their size. 0,0,100,100 cut with
    // 50,20,200,80 gives 50,20,100,80. Rectangles that do not meet leave Left beyond Right or Top
    // beyond Bottom, which is logged as it is.
    c = TRect{std::max(c.Left, R.Left), std::max(c.Top, R.Top), std::min(c.Right, R.Right), std::min(c.Bottom, R.Bottom)};
    clipLog.push_back("clip " + std::to_string(c.Left) + "," + std::to_string(c.Top) + "," + std::to_string(c.Right) +
                      "," + std::to_string(c.Bottom));
  }
  void RestoreClip(int Token) override {
    // Shrinking to the token drops that save and those nested in it: after tokens 1 and 2,
    // restoring 1 leaves just the first rectangle.
    clips.resize(static_cast<size_t>(Token));
    clipLog.push_back("restore");
  }
};

// Registers the test classes and their properties once.
void DefineTestClasses();

}  // namespace zefa::fakes
