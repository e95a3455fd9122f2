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
#include <functional>
#include <string>

#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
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

}  // namespace zefa::examples
