// Makes a report with two Windows metafile logos, through the object model
// as the designer would: a WMF stored in the project and an EMF printed from
// its file (a file link), each with a caption.
//
//   make_logo_project OUTPUT.zef LOGO.wmf LOGO.emf
#include <cstdio>
#include <string>
#include <vector>

#include "examples/project_maker.h"
#include "runtime/classes/exceptions.h"
#include "runtime/model/image_components.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

using namespace zefa;

namespace {

TZefaMetaFile* AddLogo(TZefaPage* page, const std::string& name, double top) {
  auto* logo = examples::AddControl<TZefaMetaFile>(page, name, 1, top, 3, 2);
  logo->SetMatchSide(msWidth);
  return logo;
}

void AddCaption(TZefaPage* page, const std::string& name, double top, const std::string& text, int size) {
  examples::AddText(page, name, top, text)->GetOwnFont()->SetSize(size);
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
    AddCaption(page, "Heading", 0.6, "Metafile logos", 18);
    AddCaption(page, "WmfCaption", 1.2, "A WMF stored in the project:", 11);
    TZefaMetaFile* wmf = AddLogo(page, "WmfLogo", 1.5);
    const std::vector<uint8_t> bytes = examples::ReadFileBytes(argv[2]);
    wmf->GetImage()->Graphic().LoadFromBytes(bytes);
    if (!wmf->GetImage()->Graphic().Valid()) throw Exception(std::string("Not a readable metafile: ") + argv[2]);
    AddCaption(page, "EmfCaption", 3.2, "An EMF printed from its file:", 11);
    TZefaMetaFile* emf = AddLogo(page, "EmfLogo", 3.5);
    emf->SetFileLink(argv[3]);
  });
}
