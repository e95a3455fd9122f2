#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <cstring>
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
