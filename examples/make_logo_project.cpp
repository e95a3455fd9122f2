// Makes a report with two Windows metafile logos, through the object model
// as the designer would: a WMF stored in the project and an EMF printed from
// its file (a file link), each with a caption.
//
//   make_logo_project OUTPUT.zef LOGO.wmf LOGO.emf
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "examples/project_maker.h"
#include "runtime/classes/exceptions.h"
#include "runtime/model/image_components.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

using namespace zefa;

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("Cannot open " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TZefaMetaFile* AddLogo(TZefaPage* page, const std::string& name, double top) {
  auto* logo = Create<TZefaMetaFile>(page);
  logo->SetParent(page);
  logo->SetName(name);
  logo->SetLeft(1);
  logo->SetTop(top);
  logo->SetWidth(3);
  logo->SetHeight(2);
  logo->SetMatchSide(msWidth);
  return logo;
}

void AddText(TZefaPage* page, const std::string& name, double top, const std::string& text, int size) {
  auto* t = Create<TZefaText>(page);
  t->SetParent(page);
  t->SetName(name);
  t->SetLeft(1);
  t->SetTop(top);
  t->SetWidth(6);
  t->SetText(text);
  t->GetOwnFont()->SetSize(size);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUTPUT.zef LOGO.wmf LOGO.emf\n", argv[0]);
    return 2;
  }
  return examples::MakeProject(argc, argv, argv[1], [&](TZefaProjectManager& Project) {
    TZefaReport* report = Project.NewReport();
    report->SetFullName("Logos");
    auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
    AddText(page, "Heading", 0.6, "Metafile logos", 18);
    AddText(page, "WmfCaption", 1.2, "A WMF stored in the project:", 11);
    TZefaMetaFile* wmf = AddLogo(page, "WmfLogo", 1.5);
    const std::vector<uint8_t> bytes = ReadFile(argv[2]);
    wmf->GetImage()->Graphic().LoadFromBytes(bytes);
    if (!wmf->GetImage()->Graphic().Valid()) throw Exception(std::string("Not a readable metafile: ") + argv[2]);
    AddText(page, "EmfCaption", 3.2, "An EMF printed from its file:", 11);
    TZefaMetaFile* emf = AddLogo(page, "EmfLogo", 3.5);
    emf->SetFileLink(argv[3]);
  });
}
