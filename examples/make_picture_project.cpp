// Makes a project whose page holds stored pictures, through the object model
// as the designer would: a bitmap from a BMP file, one from a JPEG file, and
// a metafile whose bytes are kept as they are. Its file seeds the project
// reader's fuzz corpus with picture data.
//
//   make_picture_project OUTPUT.zef PICTURE.bmp PICTURE.jpg
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "examples/project_maker.h"
#include "runtime/classes/exceptions.h"
#include "runtime/model/image_components.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

using namespace zefa;

namespace {

template <class T>
T* AddPicture(TZefaPage* page, const std::string& name, double top, const std::vector<uint8_t>& bytes) {
  auto* p = examples::AddControl<T>(page, name, 1, top, 2, 1);
  // A metafile keeps its bytes whatever they hold (these cannot be read).
  if (!p->GetImage()->Graphic().LoadFromBytes(bytes) && std::is_same_v<T, TZefaBitmap>)
    throw Exception("Not a picture: " + name);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUTPUT.zef PICTURE.bmp PICTURE.jpg\n", argv[0]);
    return 2;
  }
  return examples::MakeProject(argc, argv, argv[1], [&](TZefaProjectManager& Project) {
    TZefaReport* report = Project.NewReport();
    report->SetFullName("Pictures");
    auto* page = dynamic_cast<TZefaPage*>(report->Child(0));
    AddPicture<TZefaBitmap>(page, "FromBmp", 1, examples::ReadFileBytes(argv[2]))->SetMatchSide(msInside);
    AddPicture<TZefaBitmap>(page, "FromJpeg", 2.5, examples::ReadFileBytes(argv[3]))->SetMatchSide(msHeight);
    // The opening of an enhanced metafile record (type 1, size 108) and a
    // few bytes after it.
    const std::vector<uint8_t> emf = {1, 0, 0, 0, 0x6C, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x45, 0x4D, 0x46};
    AddPicture<TZefaMetaFile>(page, "Chart", 4, emf)->SetMatchSide(msWidth);
  });
}
