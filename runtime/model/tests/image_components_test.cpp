// The picture components: the rectangle each MatchSide gives, where the
// picture comes from (file, data field bytes or file name, stored picture),
// the placeholder, nothing for a null field, the graphic error for broken
// bytes, metafiles (read, or the placeholder), and design painting.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/recording_canvas.h"
#include "platform/services.h"
#include "runtime/model/data_objects.h"
#include "runtime/model/image_components.h"
#include "runtime/model/tests/draw_log.h"
#include "runtime/model/tests/model_fakes.h"

using namespace zefa;
using namespace zefa::fakes;

namespace {

std::string Picture(const std::string& Name) { return std::string(ZF_TEST_DATA) + "/pictures/" + Name; }

std::vector<uint8_t> PictureBytes(const std::string& Name) {
  std::ifstream in(Picture(Name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<std::string> kPlaceholder = {
    "Pen 808080 s0 w1 m4",       "Brush FFFFFF s1",           "Rectangle 0.000,0.000,3.000,3.000",
    "MoveTo 0.000,0.000",        "LineTo 3.000,3.000",        "MoveTo 0.000,3.000",
    "LineTo 3.000,0.000"};

struct ImageTest : ::testing::Test {
  void SetUp() override {
    page = Create<FakePage>(nullptr);
    page->surface = &designer;
    CurrentDesigner = &designer;
    view = Create<TZefaDataView>(nullptr);
  }
  void TearDown() override {
    ImageFieldProc = nullptr;
    CurrentDesigner = nullptr;
    page->free();
    view->free();
  }
  template <class T = TZefaBitmap>
  T* Image(TMatchSide side = msWidth) {
    auto* i = Create<T>(page);
    i->SetParent(page);
    i->SetMatchSide(side);
    return i;
  }
  TZefaHookScope hooks;
  FakeDesigner designer;
  FakePage* page = nullptr;
  TZefaDataView* view = nullptr;
};

TEST_F(ImageTest, MatchSideSizesThePicture) {
  struct Case {
    const char* file;
    TMatchSide side;
    const char* rect;
  } cases[] = {
      {"wide.png", msWidth, "Bitmap 0.000,0.000,3.000,1.500"},  {"wide.png", msHeight, "Bitmap 0.000,0.000,6.000,3.000"},
      {"wide.png", msBoth, "Bitmap 0.000,0.000,3.000,3.000"},   {"wide.png", msInside, "Bitmap 0.000,0.000,3.000,1.500"},
      {"tall.png", msInside, "Bitmap 0.000,0.000,1.500,3.000"}, {"wide.jpg", msWidth, "Bitmap 0.000,0.000,3.000,1.500"},
      {"wide.bmp", msWidth, "Bitmap 0.000,0.000,3.000,1.500"},
  };
  for (const Case& c : cases) {
    auto* img = Image(c.side);
    ASSERT_TRUE(img->GetImage()->Graphic().LoadFromBytes(PictureBytes(c.file))) << c.file;
    EXPECT_EQ(DrawLog([&](TBaseReport* r) { img->Print(r); }), std::vector<std::string>{c.rect}) << c.file;
    img->free();
  }
}

TEST_F(ImageTest, PictureSources) {
  auto* img = Image();
  // No picture at all, or a file that is not there: the placeholder.
  EXPECT_EQ(DrawLog([&](TBaseReport* r) { img->Print(r); }), kPlaceholder);
  img->SetFileLink("  " + Picture("missing.png") + " ");
  EXPECT_EQ(img->GetFileLink(), Picture("missing.png"));
  EXPECT_EQ(DrawLog([&](TBaseReport* r) { img->Print(r); }), kPlaceholder);
  // The file wins over the stored picture, which prints when the file is missing.
  img->GetImage()->Graphic().LoadFromBytes(PictureBytes("tall.png"));
  EXPECT_EQ(DrawLog([&](TBaseReport* r) { img->Print(r); }), std::vector<std::string>{"Bitmap 0.000,0.000,3.000,6.000"});
  img->SetFileLink(Picture("wide.jpg"));
  EXPECT_EQ(DrawLog([&](TBaseReport* r) { img->Print(r); }), std::vector<std::string>{"Bitmap 0.000,0.000,3.000,1.500"});
  EXPECT_EQ(img->ImageWidth(), 100);  // the loaded picture lives for one print only

  // A data field: its bytes, or the file its text names; nothing for null;
  // the placeholder when the view has no such field.
  img->SetDataView(view);
  img->SetDataField("Photo");
  TImageFieldValue value;
  ImageFieldProc = [&](TZefaBaseDataView* v, const std::string& name) {
    EXPECT_EQ(v, view);
    EXPECT_EQ(name, "Photo");
    return value;
  };
  EXPECT_EQ(DrawLog([&](TBaseReport* r) { img->Print(r); }), kPlaceholder);
  value.Found = true;
  value.Null = true;
  EXPECT_TRUE(DrawLog([&](TBaseReport* r) { img->Print(r); }).empty());
  value.Null = false;
  value.Bytes = PictureBytes("wide.bmp");
  EXPECT_EQ(DrawLog([&](TBaseReport* r) { img->Print(r); }), std::vector<std::string>{"Bitmap 0.000,0.000,3.000,1.500"});
  value.IsString = true;
  value.Text = Picture("wide.png");
  EXPECT_EQ(DrawLog([&](TBaseReport* r) { img->Print(r); }), std::vector<std::string>{"Bitmap 0.000,0.000,3.000,1.500"});
  // Broken picture bytes end the print with the graphic error; the picture
  // loaded for it is gone afterwards.
  value.IsString = false;
  value.Bytes = PictureBytes("wide.png");
  value.Bytes.resize(60);
  EXPECT_THROW(DrawLog([&](TBaseReport* r) { img->Print(r); }), EInvalidGraphic);
  EXPECT_EQ(img->ImageWidth(), 100);  // the stored picture again
}

TEST_F(ImageTest, MetafilesKeepTheirBytesAndPrintThePlaceholder) {
  auto* mf = Image<TZefaMetaFile>();
  const std::vector<uint8_t> emf = {1, 0, 0, 0, 0x6C, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(mf->GetImage()->Graphic().LoadFromBytes(emf));
  EXPECT_EQ(DrawLog([&](TBaseReport* r) { mf->Print(r); }), kPlaceholder);
  EXPECT_EQ(mf->GetImage()->Graphic().SaveToBytes(), emf);
  // Assigning keeps the bytes; a bitmap cannot take them.
  auto* other = Image<TZefaMetaFile>();
  other->SetImage(mf->GetImage());
  EXPECT_EQ(other->GetImage()->Graphic().SaveToBytes(), emf);
  auto* bmp = Image<TZefaBitmap>();
  EXPECT_THROW(bmp->SetImage(mf->GetImage()), EConvertError);
  EXPECT_EQ(mf->ImageFilter(), "MetaFile Files(*.emf;*.wmf)|*.emf;*.wmf");
  EXPECT_EQ(bmp->ImageFilter(), "Bitmap Files (*.bmp)|*.bmp");
}

// Metafiles that can be read print as pictures, sized by their own size,
// whether stored, linked or from a data field; damaged bytes from a field
// print the placeholder (not the graphic error: the bytes are a metafile's).
TEST_F(ImageTest, ReadableMetafilesPrintStretched) {
  const std::string dir = std::string(ZF_SOURCE_DIR) + "/platform/tests/data/metafiles/";
  auto bytes = [&](const char* name) {
    std::ifstream in(dir + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::vector<std::string> printed = {"StretchDraw Metafile"};
  auto* mf = Image<TZefaMetaFile>();
  ASSERT_TRUE(mf->GetImage()->Graphic().LoadFromBytes(bytes("logo.emf")));
  EXPECT_TRUE(mf->IsValid());
  EXPECT_EQ(mf->ImageWidth(), 214);
  EXPECT_EQ(mf->ImageHeight(), 100);
  EXPECT_EQ(DrawLog([&](TBaseReport* r) { mf->Print(r); }), printed);
  auto* linked = Image<TZefaMetaFile>();
  linked->SetFileLink(dir + "logo.wmf");
  EXPECT_EQ(DrawLog([&](TBaseReport* r) { linked->Print(r); }), printed);
  auto* field = Image<TZefaMetaFile>();
  field->SetDataView(view);
  field->SetDataField("Logo");
  TImageFieldValue value;
  value.Found = true;
  ImageFieldProc = [&](TZefaBaseDataView*, const std::string&) { return value; };
  value.Bytes = bytes("logo.wmf");
  EXPECT_EQ(DrawLog([&](TBaseReport* r) { field->Print(r); }), printed);
  // Damaged bytes: the placeholder, and a word of why, once for as long as
  // the reason stays the same (not on every page).
  struct Boxes : platform::UiServices {
    std::vector<std::string> Texts;
    int MessageBox(platform::MsgKind, const std::string& Text, platform::MsgButtons, int Default) override {
      Texts.push_back(Text);
      return Default;
    }
  };
  auto boxes = std::make_unique<Boxes>();
  Boxes* said = boxes.get();
  auto previous = platform::InstallServices(std::move(boxes));
  field->SetName("Logo1");
  value.Bytes.resize(value.Bytes.size() / 2);
  EXPECT_EQ(DrawLog([&](TBaseReport* r) { field->Print(r); }), kPlaceholder);
  EXPECT_EQ(DrawLog([&](TBaseReport* r) { field->Print(r); }), kPlaceholder);
  ASSERT_EQ(said->Texts.size(), 1u);
  EXPECT_EQ(said->Texts[0], "The picture of Logo1 cannot be shown: a record of the metafile has a wrong size.");
  platform::InstallServices(std::move(previous));
}

TEST_F(ImageTest, DesignPaintingLoadsOnlyTheFileLink) {
  auto* img = Image(msInside);
  img->SetLeft(1);
  RecordingCanvas canvas(100, 100);
  img->PaintDesignFront(canvas);
  ASSERT_EQ(canvas.Calls.size(), 5u);  // dashed frame and two solid diagonals
  EXPECT_EQ(canvas.Calls[0].Op, TCanvasOp::Rectangle);
  EXPECT_EQ(canvas.Calls[0].Pen.Style, psDash);
  EXPECT_EQ(canvas.Calls[2].Op, TCanvasOp::LineTo);
  EXPECT_EQ(canvas.Calls[2].Pen.Style, psSolid);
  canvas.Clear();
  img->SetFileLink(Picture("wide.png"));
  img->PaintDesignFront(canvas);
  ASSERT_EQ(canvas.Calls.size(), 1u);
  EXPECT_EQ(canvas.Calls[0].Op, TCanvasOp::StretchDraw);
  EXPECT_EQ(canvas.Calls[0].Args, (std::vector<int32_t>{110, 10, 410, 160}));
  EXPECT_EQ(img->ImageWidth(), 0);  // nothing kept after painting
}

}  // namespace
