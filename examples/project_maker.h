// The frame of the example programs that make a project through the object
// model, as the designer would, and save it as a project file: an offscreen
// application, the units started and the "ZFCL" registrations run, a
// project manager named "ZefaProject" for Fill to fill, saved as File. An
// error is printed and gives exit code 1.
#pragma once
#include <QtGui/QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/classes/exceptions.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_page.h"
#include "runtime/units.h"

namespace zefa::examples {

inline int MakeProject(int argc, char** argv, const std::string& File,
                       const std::function<void(TZefaProjectManager& Project)>& Fill) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  InitializeUnits();
  CallRegisters("ZFCL");
  int rc = 0;
  auto* pm = Create<TZefaProjectManager>(nullptr);
  try {
    pm->SetName("ZefaProject");
    Fill(*pm);
    pm->FileName = File;
    pm->Save();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    rc = 1;
  }
  pm->free();
  FinalizeUnits();
  return rc;
}

// The bytes of a file; an error names a file that cannot be opened.
inline std::vector<uint8_t> ReadFileBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw Exception("Cannot open " + Path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A control of class T named Name on the page, placed at Left, Top with the
// given width and, unless it is 0, height (else its class's own).
template <class T>
T* AddControl(TZefaPage* Page, const std::string& Name, double Left, double Top, double Width, double Height = 0) {
  auto* c = Create<T>(Page);
  c->SetParent(Page);
  c->SetName(Name);
  c->SetLeft(Left);
  c->SetTop(Top);
  c->SetWidth(Width);
  if (Height > 0) c->SetHeight(Height);
  return c;
}

// A text six inches wide an inch from the page's left edge.
inline TZefaText* AddText(TZefaPage* Page, const std::string& Name, double Top, const std::string& Text) {
  auto* t = AddControl<TZefaText>(Page, Name, 1, Top, 6);
  t->SetText(Text);
  return t;
}

}  // namespace zefa::examples
