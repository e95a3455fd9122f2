#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>

#include "platform/file_io.h"
#include "platform/graphics.h"

namespace zefa {
namespace {

TEST(Graphics, FontSizeAndHeightRoundHalfToEven) {
  struct Case {
    int32_t ppi, height, size;
  };
  // size = -height x 72 / ppi; halves go to the even neighbour.
  const Case toSize[] = {{96, -13, 10}, {96, -14, 10} /* 10.5 */, {96, -18, 14} /* 13.5 */, {96, -12, 9},
                         {600, -100, 12}, {600, -75, 9}, {96, 13, -10}};
  for (const Case& c : toSize) {
    TFont f;
    f.SetPixelsPerInch(c.ppi);
    f.SetHeight(c.height);
    EXPECT_EQ(f.Size(), c.size) << c.ppi << " " << c.height;
  }
  // height = -size x ppi / 72
  const Case toHeight[] = {{96, -13, 10}, {96, -12, 9}, {100, -14, 10} /* 13.89 */, {144, -20, 10},
                           {120, -10, 6} /* 10 */, {60, -10, 12}, {30, -10, 24}, {30, -2, 5} /* 2.08 */, {180, -22, 9} /* 22.5 */};
  for (const Case& c : toHeight) {
    TFont f;
    f.SetPixelsPerInch(c.ppi);
    f.SetSize(c.size);
    EXPECT_EQ(f.Height(), c.height) << c.ppi << " " << c.size;
  }
}

TEST(Graphics, ObjectsNotifyRealChangesOnce) {
  int changes = 0;
  TFont f;
  f.OnChange = [&](TGraphicsObject*) { ++changes; };
  f.SetName("Arial");  // already
  f.SetHeight(-13);    // already
  EXPECT_EQ(changes, 0);
  f.SetName("Courier New");
  f.SetStyle(fsBold);
  EXPECT_EQ(changes, 2);
  TFont other;
  other.SetPixelsPerInch(600);
  other.SetHeight(-100);  // 12 points
  f.Assign(other);        // one notification for the whole copy
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(f.Height(), -16);  // the point size carries over to 96 pixels per inch
  EXPECT_EQ(f.Name(), "Arial");

  int penChanges = 0;
  TPen p;
  p.OnChange = [&](TGraphicsObject*) { ++penChanges; };
  p.SetWidth(-5);
  EXPECT_EQ(p.Width(), 0);
  p.SetWidth(0);
  EXPECT_EQ(penChanges, 1);

  TBrush b;
  b.SetStyle(bsClear);
  b.SetColor(clRed);  // a colour makes a clear brush solid again
  EXPECT_EQ(b.Style(), bsSolid);
}

TEST(Graphics, SystemColours) {
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
  EXPECT_EQ(ColorToRGB(clBtnFace), RGB(212, 208, 200));
  EXPECT_EQ(ColorToRGB(clWindow), RGB(255, 255, 255));
  EXPECT_EQ(ColorToRGB(clWindowText), 0u);
  EXPECT_EQ(ColorToRGB(clHighlight), RGB(10, 36, 106));
  EXPECT_EQ(ColorToRGB(clSystemColor | 200), 0u);
}

// A BMP file header claiming w x h pixels, 24 bits, with no pixel data.
std::vector<uint8_t> BmpHeader(int32_t w, int32_t h) {
  std::vector<uint8_t> b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  auto put32 = [&](int at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  put32(2, 54);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  return b;
}

TEST(Graphics, BitmapFileImages) {
  TBitmap bmp(3, 2);
  bmp.MutableImage()->setPixel(1, 1, qRgb(255, 0, 0));
  const std::vector<uint8_t> bytes = bmp.SaveToBytes();
  ASSERT_GT(bytes.size(), 54u);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  TBitmap back;
  ASSERT_TRUE(back.LoadFromBytes(bytes));
  EXPECT_EQ(back.Width(), 3);
  EXPECT_EQ(back.Height(), 2);
  EXPECT_EQ(back.Image()->pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(back.Image()->pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);

  TBitmap bad;
  EXPECT_FALSE(bad.LoadFromBytes({'B', 'M', 1, 2, 3}));
  EXPECT_TRUE(bad.Empty());
  // Refused from the header alone, before anything is allocated.
  EXPECT_FALSE(bad.LoadFromBytes(BmpHeader(100000, 100000)));
  EXPECT_FALSE(bad.LoadFromBytes(BmpHeader(30000, 30000)));
  // Within the bounds but with its pixel rows missing: refused too.
  EXPECT_FALSE(bad.LoadFromBytes(BmpHeader(4000, 2000)));
  std::vector<uint8_t> short1 = BmpHeader(2, 2);  // 2 rows of 8 bytes needed, 15 given
  short1.resize(54 + 15);
  EXPECT_FALSE(bad.LoadFromBytes(short1));
  short1.resize(54 + 16);
  EXPECT_TRUE(bad.LoadFromBytes(short1));
  EXPECT_EQ(bad.Width(), 2);
  bad = TBitmap();
  EXPECT_TRUE(bad.Empty());
  EXPECT_THROW(bad.SetSize(kMaxImageSide + 1, 1), std::length_error);
}

// An icon file of one 2 x 2 image, 32 bits, laid out by hand: rows bottom
// up, blue-green-red-alpha, then the AND mask. The top left pixel is red,
// the others blue.
std::vector<uint8_t> Ico2x2() {
  std::vector<uint8_t> b = {0, 0, 1, 0, 1, 0,                      // directory: an icon, one image
                            2, 2, 0, 0, 1, 0, 32, 0, 64, 0, 0, 0, 22, 0, 0, 0};  // 2 x 2, 64 bytes at 22
  std::vector<uint8_t> header(40, 0);
  header[0] = 40, header[4] = 2, header[8] = 4, header[12] = 1, header[14] = 32;
  b.insert(b.end(), header.begin(), header.end());
  const uint8_t blue[4] = {255, 0, 0, 255}, red[4] = {0, 0, 255, 255};
  for (const uint8_t* px : {blue, blue, red, blue}) b.insert(b.end(), px, px + 4);  // bottom row first
  b.insert(b.end(), 8, 0);                                                         // AND mask: all shown
  return b;
}

TEST(Graphics, IconFileImages) {
  const std::vector<uint8_t> file = Ico2x2();
  TIcon icon;
  EXPECT_TRUE(icon.Empty());
  ASSERT_TRUE(icon.LoadFromBytes(file));
  EXPECT_STREQ(icon.Kind(), "Icon");
  EXPECT_EQ(icon.Width(), 2);
  EXPECT_EQ(icon.Height(), 2);
  EXPECT_EQ(icon.Image()->pixel(0, 0), qRgba(255, 0, 0, 255));
  EXPECT_EQ(icon.Image()->pixel(1, 1), qRgba(0, 0, 255, 255));
  EXPECT_EQ(icon.SaveToBytes(), file);  // the file image as loaded
  EXPECT_EQ(icon.Clone()->SaveToBytes(), file);

  // One made from an image saves as an icon file image that loads again.
  QImage img(3, 5, QImage::Format_ARGB32);
  img.fill(qRgba(0, 128, 0, 255));
  const TIcon made(img);
  TIcon again;
  ASSERT_TRUE(again.LoadFromBytes(made.SaveToBytes()));
  EXPECT_EQ(again.Width(), 3);
  EXPECT_EQ(again.Height(), 5);
  EXPECT_EQ(again.Image()->pixel(2, 4), qRgba(0, 128, 0, 255));
  EXPECT_TRUE(TIcon(QImage(257, 1, QImage::Format_ARGB32)).Empty());

  // An image stored as PNG inside the icon file loads too.
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  ASSERT_TRUE(img.save(&buf, "PNG"));
  std::vector<uint8_t> withPng(file.begin(), file.begin() + 22);
  withPng[6] = 3, withPng[7] = 5;
  const uint32_t n = static_cast<uint32_t>(png.size());
  std::memcpy(&withPng[14], &n, 4);
  withPng.insert(withPng.end(), png.begin(), png.end());
  TIcon fromPng;
  ASSERT_TRUE(fromPng.LoadFromBytes(withPng));
  EXPECT_EQ(fromPng.Height(), 5);

  // Damaged files are refused and leave the icon as it was.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"no images", [](auto& b) { b[4] = 0; }},
      {"a cursor", [](auto& b) { b[2] = 2; }},
      {"directory cut short", [](auto& b) { b.resize(20); }},
      {"image beyond the end", [](auto& b) { b[14] = 65; }},
      {"image before the directory ends", [](auto& b) { b[18] = 21; }},
      {"pixel rows missing", [](auto& b) { b.pop_back(), b[14] = 63; }},
      {"wider than an icon", [](auto& b) { b[22 + 4] = 0x2C, b[22 + 5] = 1; }},
      {"compressed", [](auto& b) { b[22 + 16] = 1; }},
      {"a bitmap file", [](auto& b) { b = TBitmap(2, 2).SaveToBytes(); }},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = file;
    c.damage(bad);
    TIcon kept = icon;
    EXPECT_FALSE(kept.LoadFromBytes(bad)) << c.what;
    EXPECT_EQ(kept.SaveToBytes(), file) << c.what;
    EXPECT_EQ(kept.Width(), 2) << c.what;
  }
  EXPECT_TRUE(icon.LoadFromBytes({}));
  EXPECT_TRUE(icon.Empty());
  EXPECT_TRUE(icon.SaveToBytes().empty());
}

std::vector<uint8_t> DataFile(const std::string& Name) {
  std::ifstream in(std::string(ZF_TEST_DATA) + "/" + Name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files made with ImageMagick: a grey one, a progressive colour one and a
// CMYK one (stored inverted with the Adobe marker).
TEST(Graphics, JpegFileImages) {
  struct Case {
    const char* file;
    QRgb topLeft;
  } cases[] = {{"gray.jpg", qRgb(128, 128, 128)}, {"progressive.jpg", qRgb(255, 0, 0)}, {"cmyk.jpg", qRgb(255, 0, 0)}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = DataFile(c.file);
    ASSERT_FALSE(file.empty()) << c.file;
    TBitmap bmp;
    ASSERT_TRUE(bmp.LoadFromBytes(file)) << c.file;
    EXPECT_EQ(bmp.Width(), 40) << c.file;
    EXPECT_EQ(bmp.Height(), 30) << c.file;
    const QRgb px = bmp.Image()->pixel(0, 0);
    EXPECT_NEAR(qRed(px), qRed(c.topLeft), 12) << c.file;
    EXPECT_NEAR(qGreen(px), qGreen(c.topLeft), 12) << c.file;
    EXPECT_NEAR(qBlue(px), qBlue(c.topLeft), 12) << c.file;
  }
  // Damaged files are refused without a word on the terminal; a frame
  // header claiming a huge picture is refused before anything is decoded.
  std::vector<uint8_t> file = DataFile("gray.jpg");
  TBitmap bmp;
  EXPECT_FALSE(bmp.LoadFromBytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x12}));
  std::vector<uint8_t> garbage(file.begin(), file.begin() + 20);
  garbage.insert(garbage.end(), 200, 0x5A);
  EXPECT_FALSE(bmp.LoadFromBytes(garbage));
  for (size_t i = 0; i + 8 < file.size(); ++i)
    if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
      file[i + 5] = 0x75, file[i + 6] = 0x30;  // height 30000
      file[i + 7] = 0x75, file[i + 8] = 0x30;  // width 30000
      break;
    }
  EXPECT_FALSE(bmp.LoadFromBytes(file));
  EXPECT_TRUE(bmp.Empty());
}

TEST(Graphics, MetafilesKeepTheirBytesAndDrawNothing) {
  const std::vector<uint8_t> bytes = {1, 0, 0, 0, 0x6C, 0, 0, 0, 0xFF, 0x20, 0x45, 0x4D, 0x46};
  TMetafile mf;
  EXPECT_TRUE(mf.Empty());
  EXPECT_TRUE(mf.LoadFromBytes(bytes));
  EXPECT_FALSE(mf.Empty());
  EXPECT_FALSE(mf.Valid());
  EXPECT_EQ(mf.Image(), nullptr);
  EXPECT_EQ(mf.Clone()->SaveToBytes(), bytes);
  EXPECT_STREQ(mf.Clone()->Kind(), "Metafile");
}

TEST(Graphics, TemporaryFiles) {
  std::string a, b;
  const int fa = platform::MakeTempFile("PK", ".tmp", a);
  const int fb = platform::MakeTempFile("PK", ".tmp", b);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fb, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(platform::TempDirectory() + "/PK", 0), 0u);
  EXPECT_EQ(a.substr(a.size() - 4), ".tmp");
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(platform::FileWrite(fa, "abc", 3), 3);
  platform::FileClose(fa);
  platform::FileClose(fb);
  EXPECT_TRUE(platform::DeleteFile(a));
  EXPECT_TRUE(platform::DeleteFile(b));
  EXPECT_FALSE(platform::FileExists(a));
  std::string c;
  EXPECT_EQ(platform::MakeTempFile("../PK", "", c), -1);
}

}  // namespace
}  // namespace zefa
