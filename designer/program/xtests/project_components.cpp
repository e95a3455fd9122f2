// The components of a project file, one a line, for the X tests to read what
// the designer saved: class, name, left edge (inches) and the text, its
// bytes outside printable ASCII written as \xNN.
//
//   zf_project_components PROJECT.zef
#include <QtGui/QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "runtime/classes/owned.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_control.h"
#include "runtime/units.h"

using namespace zefa;

namespace {

std::string Escaped(const std::string& Text) {
  std::string out;
  for (unsigned char c : Text) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

void List(const TComponent& Owner) {
  for (int i = 0; i < Owner.ComponentCount(); ++i) {
    const TComponent* c = Owner.Components(i);
    if (!c) continue;
    std::printf("%s %s", c->ClassName().c_str(), c->Name().c_str());
    if (auto* control = dynamic_cast<const TZefaControl*>(c))
      std::printf(" %.4f \"%s\"", control->GetLeft(), Escaped(control->GetText()).c_str());
    std::printf("\n");
    List(*c);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROJECT.zef\n", argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  InitializeUnits();
  CallRegisters("ZFCL");
  int rc = 0;
  {
    auto pm = MakeOwned<TZefaProjectManager>(nullptr);
    try {
      pm->SetName("ZefaProject");
      pm->FileName = argv[1];
      pm->Load();
      List(*pm);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "error: %s\n", e.what());
      rc = 1;
    }
  }
  FinalizeUnits();
  return rc;
}
