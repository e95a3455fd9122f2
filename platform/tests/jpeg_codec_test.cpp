// JPEG encoding: three components whatever the source, quality honoured,
// alpha laid over white, and failures returned instead of ending the process.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QtGui/QImage>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/jpeg_codec.h"

using namespace zefa;

namespace {

struct Frame {
  int width = -1, height = -1, components = -1, precision = -1;
  bool baseline = false;
};

// The first start-of-frame segment (SOF0 baseline, SOF1/SOF2 otherwise).
Frame ReadFrame(const std::vector<uint8_t>& jpg) {
  Frame f;
  if (jpg.size() < 4 || jpg[0] != 0xFF || jpg[1] != 0xD8) return f;
  std::size_t p = 2;
  while (p + 4 <= jpg.size() && jpg[p] == 0xFF) {
    const uint8_t marker = jpg[p + 1];
    const std::size_t len = (jpg[p + 2] << 8) | jpg[p + 3];
    if (marker >= 0xC0 && marker <= 0xC2 && p + 10 <= jpg.size()) {
      f.baseline = marker == 0xC0;
      f.precision = jpg[p + 4];
      f.height = (jpg[p + 5] << 8) | jpg[p + 6];
      f.width = (jpg[p + 7] << 8) | jpg[p + 8];
      f.components = jpg[p + 9];
      return f;
    }
    p += 2 + len;
  }
  return f;
}

QImage Decode(const std::vector<uint8_t>& jpg) {
  return QImage::fromData(jpg.data(), static_cast<int>(jpg.size()), "JPG");
}

bool Near(QRgb c, int r, int g, int b, int tolerance = 6) {
  return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance &&
         std::abs(qBlue(c) - b) <= tolerance;
}

TEST(JpegCodec, EverySourceFormatBecomesThreeComponentBaseline) {
  const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_Grayscale8,
                                    QImage::Format_Mono, QImage::Format_Indexed8, QImage::Format_RGB888};
  for (QImage::Format format : formats) {
    QImage src(37, 21, QImage::Format_RGB32);
    src.fill(qRgb(40, 160, 90));
    src = src.convertToFormat(format);
    std::vector<uint8_t> jpg;
    std::string error;
    ASSERT_TRUE(platform::EncodeJpeg(src, 90, jpg, error)) << format << ": " << error;
    const Frame f = ReadFrame(jpg);
    EXPECT_TRUE(f.baseline) << format;
    EXPECT_EQ(f.components, 3) << format;
    EXPECT_EQ(f.precision, 8) << format;
    EXPECT_EQ(f.width, 37) << format;
    EXPECT_EQ(f.height, 21) << format;
    EXPECT_EQ(jpg[jpg.size() - 2], 0xFF);
    EXPECT_EQ(jpg.back(), 0xD9);  // end of image
  }
}

TEST(JpegCodec, ColoursSurviveAndAlphaIsLaidOverWhite) {
  QImage src(32, 16, QImage::Format_ARGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x)
      src.setPixel(x, y, x < 16 ? qRgba(200, 30, 30, 255) : qRgba(0, 0, 0, 0));
  std::vector<uint8_t> jpg;
  std::string error;
  ASSERT_TRUE(platform::EncodeJpeg(src, 95, jpg, error)) << error;
  const QImage back = Decode(jpg);
  ASSERT_FALSE(back.isNull());
  EXPECT_TRUE(Near(back.pixel(4, 8), 200, 30, 30)) << std::hex << back.pixel(4, 8);
  EXPECT_TRUE(Near(back.pixel(27, 8), 255, 255, 255)) << std::hex << back.pixel(27, 8);
}

TEST(JpegCodec, QualityTradesSizeForFidelity) {
  QImage src(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) src.setPixel(x, y, qRgb((x * 37) & 255, (y * 53) & 255, ((x ^ y) * 11) & 255));
  std::vector<uint8_t> low, high, clamped;
  std::string error;
  ASSERT_TRUE(platform::EncodeJpeg(src, 10, low, error));
  ASSERT_TRUE(platform::EncodeJpeg(src, 100, high, error));
  EXPECT_LT(low.size() * 2, high.size());
  ASSERT_TRUE(platform::EncodeJpeg(src, 500, clamped, error));  // taken as 100
  EXPECT_EQ(clamped, high);
  ASSERT_TRUE(platform::EncodeJpeg(src, -3, clamped, error));  // taken as 1
  EXPECT_LT(clamped.size(), low.size());
}

TEST(JpegCodec, FailuresAreReportedNotFatal) {
  std::vector<uint8_t> jpg{1, 2, 3};
  std::string error;
  EXPECT_FALSE(platform::EncodeJpeg(QImage(), 90, jpg, error));
  EXPECT_TRUE(jpg.empty());
  EXPECT_FALSE(error.empty());
  TBitmap empty;
  EXPECT_FALSE(platform::EncodeJpeg(empty, 90, jpg, error));
  // Wider than the format allows: libjpeg itself refuses, through our handler.
  std::vector<uint8_t> row(70000 * 3, 128);
  error.clear();
  EXPECT_FALSE(platform::EncodeJpegRgb(row.data(), 70000, 1, row.size(), 90, jpg, error));
  EXPECT_NE(error.find("65500"), std::string::npos) << error;
  EXPECT_FALSE(platform::EncodeJpegRgb(row.data(), 10, 1, 29, 90, jpg, error));  // stride too short
  // The encoder is usable again after a failure.
  EXPECT_TRUE(platform::EncodeJpegRgb(row.data(), 100, 2, 300, 90, jpg, error)) << error;
  EXPECT_EQ(ReadFrame(jpg).width, 100);
}

// libjpeg is loaded by the first picture coded, not with the library: a
// process that codes none does without it. Checked in a fresh process, as
// the other tests code pictures (and Qt's own JPEG reader loads it too).
// In the child: whether libjpeg was absent before a picture was coded and
// present after, the picture coded both ways.
[[noreturn]] void CodeOnePictureAndExit() {
  const auto loaded = [] { return dlopen(ZF_TEST_JPEG_SONAME, RTLD_NOW | RTLD_NOLOAD) != nullptr; };
  const bool before = loaded();
  std::vector<uint8_t> rgb(8 * 8 * 3, 200);
  std::vector<uint8_t> jpg;
  std::string error;
  const bool encoded = platform::EncodeJpegRgb(rgb.data(), 8, 8, 24, 90, jpg, error);
  QImage back;
  const bool decoded = encoded && platform::DecodeJpeg(jpg.data(), jpg.size(), back, error) && back.width() == 8 &&
                       Near(back.pixel(3, 3), 200, 200, 200);
  std::fprintf(stderr, "before %d encoded %d decoded %d after %d %s\n", before, encoded, decoded, loaded(),
               error.c_str());
  std::_Exit(!before && encoded && decoded && loaded() ? 0 : 1);
}

TEST(JpegCodec, TheLibraryIsLoadedOnlyOnceAPictureIsCoded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CodeOnePictureAndExit(), ::testing::ExitedWithCode(0), "");
}

TEST(JpegCodec, BitmapsEncodeThroughTheirImage) {
  TBitmap bitmap(12, 7);
  std::vector<uint8_t> jpg;
  std::string error;
  ASSERT_TRUE(platform::EncodeJpeg(bitmap, 90, jpg, error)) << error;
  EXPECT_EQ(ReadFrame(jpg).width, 12);
  EXPECT_EQ(ReadFrame(jpg).height, 7);
}

}  // namespace
