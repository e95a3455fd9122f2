// A project with one report page shown on a 96-dpi canvas, for the page
// designer's tests.
#pragma once
#include <QImage>
#include <memory>

#include "designer/pages/page_designer_canvas.h"
#include "designer/pages/page_settings.h"
#include "designer/pages/property_panel.h"
#include "runtime/classes/owned.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace zefa::testing {

// Puts red in the lowest byte and blue in the third, the reverse of QRgb, and drops alpha. Pure
// red, 0xFFFF0000 as QRgb, becomes 0x0000FF, and opaque black becomes 0.
inline TColor PixelColor(const QImage& Image, int X, int Y) {
  const QRgb p = Image.pixel(X, Y);
  return static_cast<TColor>(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16));
}

struct PageFixture {
  PageFixture(int Width = 900, int Height = 700) {
    CallRegisters("ZFCL");
    // The settings are global, so each fixture starts from the defaults whatever an earlier test
    // changed.
    PageDesignerSettings() = TPageDesignerSettings{};
    project.reset(Create<TZefaProjectManager>(nullptr));
    ProjectManager = project.get();
    report = project->NewReport();
    page = dynamic_cast<TZefaPage*>(report->Child(0));
    page->SetPageWidth(8.5);
    page->SetPageHeight(11);
    page->SetGridSpacing(0.1);
    page->SetGridLines(10);
    canvas = std::make_unique<TZIDEDesigner>(page, nullptr, 96);
    canvas->resize(Width, Height);
    // At 75 % of 96 dpi one inch is 72 pixels.
    canvas->SetZoomFactor(75);
  }
  // The order matters: the panel lets go of the components first, then the canvas goes while its
  // page still exists, and the project is freed last, as a member. The global is cleared only if
  // it still points to this project.
  ~PageFixture() {
    PropertyPanel().ClearSelection();
    canvas.reset();
    if (ProjectManager == project.get()) ProjectManager = nullptr;
  }

  // The page owns the new component even when Parent is a section inside it.
  template <class T = TZefaText>
  T* Add(TZefaComponent* Parent, double Left, double Top, double Width = 1, double Height = 0.25) {
    auto* c = Create<T>(page);
    c->SetParent(Parent);
    c->SetName(UniqueComponentName(*c));
    c->SetLeft(Left);
    c->SetTop(Top);
    c->SetWidth(Width);
    c->SetHeight(Height);
    return c;
  }

  QImage Paint() { return canvas->PaintImage(); }

  TOwned<TZefaProjectManager> project;
  TZefaReport* report = nullptr;
  TZefaPage* page = nullptr;
  std::unique_ptr<TZIDEDesigner> canvas;
};

}  // namespace zefa::testing
