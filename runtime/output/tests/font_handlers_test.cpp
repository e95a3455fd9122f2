// Font handlers against the font files themselves: widths at a 600-pixel em
// computed by fontTools from hmtx and unitsPerEm (an oracle independent of Qt
// and of this code), for every mapped code point of the three standard faces,
// read from the very file the font service loaded.
#include <gtest/gtest.h>

#include <QtGui/QRawFont>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/file_io.h"
#include "platform/font_service.h"
#include "runtime/classes/text_utils.h"
#include "runtime/output/font_handlers.h"

namespace zefa {
namespace {

TFont MakeFont(const std::string& name, int32_t height, TFontStyles styles = 0, int32_t ppi = 600) {
  TFont f;
  f.SetPixelsPerInch(ppi);
  f.SetName(name);
  f.SetHeight(height);
  f.SetStyle(styles);
  return f;
}

std::string Utf8(char32_t cp) {
  std::string s;
  AppendUtf8(s, cp);
  return s;
}

struct FaceFile {
  std::string path;
  std::string head;  // the file's 'head' table in hex: tells the files of one family apart
  bool fixed = false;
  std::map<char32_t, int32_t> widths;
};

struct FaceWidths {
  std::string family;
  std::vector<FaceFile> files;
};

// Runs the fontTools script; key "face|style".
std::map<std::string, FaceWidths> ReadOracle() {
  std::string out;
  const int fd = platform::MakeTempFile("zf-widths-", ".txt", out);
  if (fd < 0) throw std::runtime_error("no temporary file");
  platform::FileClose(fd);
  const std::string cmd = std::string("/usr/bin/python3 ") + ZF_SOURCE_DIR + "/runtime/output/tests/font_widths.py > " + out;
  const int rc = std::system(cmd.c_str());
  std::ifstream in(out);
  std::map<std::string, FaceWidths> result;
  std::string line;
  FaceWidths* current = nullptr;
  auto fields = [](const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream ss(text);
    for (std::string p; std::getline(ss, p, '|');) parts.push_back(p);
    return parts;
  };
  while (std::getline(in, line)) {
    if (line.rfind("FACE ", 0) == 0) {
      const std::vector<std::string> parts = fields(line.substr(5));
      current = nullptr;
      if (parts.size() != 3) continue;
      current = &result[parts[0] + "|" + parts[1]];
      current->family = parts[2];
    } else if (line.rfind("FILE ", 0) == 0 && current) {
      const std::vector<std::string> parts = fields(line.substr(5));
      if (parts.size() != 3) continue;
      current->files.push_back({parts[0], parts[1], parts[2] == "1", {}});
    } else if (line.rfind("W ", 0) == 0 && current && !current->files.empty()) {
      std::istringstream ws(line.substr(2));
      uint32_t cp = 0;
      int32_t w = 0;
      ws >> cp >> w;
      current->files.back().widths[cp] = w;
    }
  }
  platform::DeleteFile(out);
  if (rc != 0 || result.empty())
    throw std::runtime_error("the width oracle failed (needs /usr/bin/python3 with python3-fonttools and fc-match)");
  return result;
}

// The file the font service loaded for a face: a machine may hold two
// versions of a family (fonts-liberation beside fonts-liberation2), and
// fontconfig's best match need not be the file Qt's font database took.
const FaceFile* LoadedFile(const FaceWidths& face, const platform::FontRequest& request) {
  const std::string head = platform::RawFontFor(request).fontTable("head").toHex().toStdString();
  for (const FaceFile& f : face.files)
    if (f.head == head) return &f;
  return nullptr;
}

TEST(FontHandlers, WidthsMatchTheFontFiles) {
  const std::map<std::string, FaceWidths> oracle = ReadOracle();
  const std::map<std::string, std::string> expectedFamily = {
      {"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"}};
  const std::map<std::string, TFontStyles> styles = {{"regular", 0}, {"bold", fsBold}, {"italic", fsItalic}};
  int compared = 0;
  for (const auto& [key, face] : oracle) {
    const std::string name = key.substr(0, key.find('|'));
    const std::string style = key.substr(key.find('|') + 1);
    ASSERT_EQ(face.family, expectedFamily.at(name))
        << "fontconfig maps \"" << name << "\" to \"" << face.family << "\", not \"" << expectedFamily.at(name)
        << "\": install fonts-liberation2 so the standard faces get their metric-compatible substitutes";
    const TFont font = MakeFont(name, -600, styles.at(style));
    const platform::FontRequest request{name, style == "bold", style == "italic"};
    ASSERT_EQ(platform::FaceMetricsAt(request, 600).resolvedFamily, face.family)
        << "the font service chose another family than fontconfig for " << key;
    const FaceFile* file = LoadedFile(face, request);
    ASSERT_NE(file, nullptr) << "the font service loaded " << key << " from none of the files fontconfig lists for "
                             << face.family;
    TPKBaseFontHandler* h = FontManager().GetHandler(font);
    if (file->fixed)
      EXPECT_NE(dynamic_cast<TPKNonProportionalFontHandler*>(h), nullptr) << key << " should get the fixed-pitch handler";
    else
      EXPECT_NE(dynamic_cast<TPKTrueTypeFontHandler*>(h), nullptr) << key;
    for (const auto& [cp, w] : file->widths) {
      EXPECT_EQ(FontManager().TextWidth(font, Utf8(cp)), w)
          << key << " U+" << std::hex << static_cast<uint32_t>(cp) << " (" << file->path << ")";
      ++compared;
    }
  }
  EXPECT_GT(compared, 1500);
}

TEST(FontHandlers, ScalingKeysAndSharing) {
  TPKFontManager& m = FontManager();
  const TFont arial10 = MakeFont("Arial", -13, 0, 96);
  EXPECT_EQ(m.TextWidth(arial10, ""), 0);
  // Same face at two sizes: one handler; bold: another.
  EXPECT_EQ(m.GetHandler(MakeFont("Arial", -8)), m.GetHandler(MakeFont("Arial", -20)));
  EXPECT_NE(m.GetHandler(MakeFont("Arial", -8)), m.GetHandler(MakeFont("Arial", -8, fsBold)));
  EXPECT_EQ(TPKFontManager::FontKey(MakeFont("Arial", -8, fsBold | fsItalic | fsUnderline)), "Arial|1|B|I");
  TFont fixed = MakeFont("Courier New", -8);
  fixed.SetPitch(fpFixed);
  fixed.SetCharset(0);
  EXPECT_EQ(TPKFontManager::FontKey(fixed), "Courier New|0|F");

  // Width = round(S x h / 600) with S the sum of the 600-pixel widths.
  auto* tt = dynamic_cast<TPKTrueTypeFontHandler*>(m.GetHandler(arial10));
  ASSERT_NE(tt, nullptr);
  const int64_t s = tt->Widths['H'] + tt->Widths['i'] + tt->Widths[0xE9];
  EXPECT_EQ(m.TextWidth(arial10, "Hi\u00e9"), static_cast<int32_t>(std::nearbyint(s * 13 / 600.0)));

  // A fixed-pitch face: n characters are n times "A", whatever they are.
  const TFont mono = MakeFont("Courier New", -600);
  auto* np = dynamic_cast<TPKNonProportionalFontHandler*>(m.GetHandler(mono));
  ASSERT_NE(np, nullptr);
  EXPECT_EQ(m.TextWidth(mono, "iiiii"), 5 * np->CharWidth);
  EXPECT_EQ(m.TextWidth(mono, "\u20ac\u00e9xyz"), 5 * np->CharWidth);
}

TEST(FontHandlers, CodePointsAboveTheTableAreMeasuredWhole) {
  const TFont font = MakeFont("Arial", -600);
  auto* tt = dynamic_cast<TPKTrueTypeFontHandler*>(FontManager().GetHandler(font));
  ASSERT_NE(tt, nullptr);
  const std::string euro = "\u20ac";  // three bytes, one character
  const int32_t expected = static_cast<int32_t>(std::nearbyint(platform::CharAdvance({"Arial"}, 0x20AC, 600)));
  EXPECT_EQ(FontManager().TextWidth(font, euro), expected);
  const int32_t byteWise = tt->Widths[0xE2] + tt->Widths[0x82] + tt->Widths[0xAC];
  EXPECT_NE(expected, byteWise);
  EXPECT_EQ(FontManager().TextWidth(font, euro + euro), 2 * expected);
  // A stray byte counts as one character of its own.
  EXPECT_EQ(FontManager().TextWidth(font, std::string("\xfd", 1)), tt->Widths[0xFD]);
  // ASCII between them, and after a sequence cut short, each by its own width.
  EXPECT_EQ(FontManager().TextWidth(font, "a" + euro + "b\xc3" + "c\u00e9"),
            tt->Widths['a'] + expected + tt->Widths['b'] + tt->Widths[0xC3] + tt->Widths['c'] + tt->Widths[0xE9]);
}

// A manager whose first attempt to make a handler fails.
class FailingOnceManager : public TPKFontManager {
 public:
  int attempts = 0;

 protected:
  TPKBaseFontHandler* MakeHandler(const TFont& Font) override {
    if (attempts++ == 0) throw std::runtime_error("font not available");
    return TPKFontManager::MakeHandler(Font);
  }
};

TEST(FontHandlers, AFailedHandlerIsNotKept) {
  auto* m = Create<FailingOnceManager>();
  const TFont font = MakeFont("Arial", -20);
  EXPECT_THROW(m->GetHandler(font), std::runtime_error);
  EXPECT_EQ(m->HandlerCount(), 0);
  EXPECT_GT(m->TextWidth(font, "Hello"), 0);
  EXPECT_EQ(m->HandlerCount(), 1);
  EXPECT_EQ(m->attempts, 2);
  m->free();
}

// A manager that counts the handlers it makes.
class CountingManager : public TPKFontManager {
 public:
  int made = 0;

 protected:
  TPKBaseFontHandler* MakeHandler(const TFont& Font) override {
    ++made;
    return TPKFontManager::MakeHandler(Font);
  }
};

// The last font's handler is found again without asking the manager; it
// must still be the measuring manager's own, also after another manager
// measured the same font, and after a manager went and a new one (often at
// the same address) took its place.
TEST(FontHandlers, AManagerMeasuresWithItsOwnHandlers) {
  const TFont font = MakeFont("Arial", -20);
  auto* first = Create<CountingManager>();
  auto* second = Create<CountingManager>();
  const int32_t width = first->TextWidth(font, "Hello");
  EXPECT_EQ(second->TextWidth(font, "Hello"), width);
  EXPECT_EQ(first->TextWidth(font, "Hello"), width);
  EXPECT_EQ(first->made, 1);
  EXPECT_EQ(second->made, 1);
  for (int round = 0; round < 3; ++round) {
    first->free();
    first = Create<CountingManager>();
    EXPECT_EQ(first->TextWidth(font, "Hello"), width);
    EXPECT_EQ(first->made, 1);
    EXPECT_EQ(first->HandlerCount(), 1);
  }
  first->free();
  second->free();
}

}  // namespace
}  // namespace zefa
