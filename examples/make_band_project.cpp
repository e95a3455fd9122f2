// Makes a project whose report lays out a region of bands, saved as a
// project file, to run through report_host:
//   make_band_project tall OUTPUT.zef       the only band is taller than the page
//   make_band_project minheight OUTPUT.zef  bands ask for more room than the region has
//   make_band_project keep OUTPUT.zef       a heading that would fit at the foot of the
//                                           page goes over with the band under it
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "examples/project_maker.h"
#include "runtime/model/bands.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_report.h"

using namespace zefa;

namespace {

TZefaBand* AddBand(TZefaPage* page, TZefaRegion* region, const std::string& name, double height) {
  auto* band = Create<TZefaBand>(page);
  band->SetName(name);
  band->SetParent(region);
  band->SetHeight(height);
  auto* text = Create<TZefaText>(page);
  text->SetName(name + "Text");
  text->SetParent(band);
  text->SetLeft(0.1);
  text->SetTop(0.05);
  text->SetWidth(4);
  text->SetText("Band " + name);
  return band;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "tall") != 0 && std::strcmp(argv[1], "minheight") != 0 &&
                    std::strcmp(argv[1], "keep") != 0)) {
    std::fprintf(stderr, "usage: %s tall|minheight|keep OUTPUT.zef\n", argv[0]);
    return 2;
  }
  return examples::MakeProject(argc, argv, argv[2], [&](TZefaProjectManager& Project) {
    TZefaProjectManager* pm = &Project;
    TZefaReport* report = pm->NewReport();
    report->SetFullName("Bands");
    auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
    auto* region = Create<TZefaRegion>(page);
    region->SetName("Region1");
    region->SetParent(page);
    region->SetLeft(1);
    region->SetTop(1);
    region->SetWidth(6);
    region->SetHeight(8);
    if (std::strcmp(argv[1], "tall") == 0) {
      AddBand(page, region, "Tall", 20);
    } else if (std::strcmp(argv[1], "minheight") == 0) {
      for (const char* name : {"First", "Second", "Third"}) AddBand(page, region, name, 0.5)->SetMinHeightLeft(9);
    } else {
      // 7.25 of the region's 8 inches are filled: the heading (0.5) fits,
      // but the band under it (1) would not, so the heading asks for both.
      AddBand(page, region, "Filler", 7.25);
      AddBand(page, region, "Heading", 0.5)->SetMinHeightLeft(1.5);
      AddBand(page, region, "Body", 1);
    }
    report->SetFirstPage(page);
  });
}
