// Text widths without a printer: a font handler holds the advances of one
// font at a character height of 600 pixels and scales them to the size
// wanted; the font manager keeps one handler per face, character set, bold,
// italic and pitch for the life of the process, so each font is measured on
// the system once.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/graphics.h"
#include "runtime/classes/object.h"
#include "runtime/classes/string_list.h"

namespace zefa {

class TPKBaseFontHandler : public TObject {
 public:
  // Width of Text in pixels at PointSize points and PixelsPerInch.
  virtual int32_t TextWidth(std::string_view Text, int32_t PixelsPerInch, double PointSize) = 0;
};

// Per-character advances at 600 pixels: a table for the code points 0-255;
// any other code point is measured on first use and kept.
class TPKTrueTypeFontHandler : public TPKBaseFontHandler {
 public:
  explicit TPKTrueTypeFontHandler(const TFont& Font);
  int32_t TextWidth(std::string_view Text, int32_t PixelsPerInch, double PointSize) override;
  int32_t Width(char32_t CodePoint);
  int32_t Widths[256] = {};

 private:
  TFont font_;
  std::unordered_map<char32_t, int32_t> others_;
};

// A fixed-pitch font: every character as wide as "A" at 600 pixels.
class TPKNonProportionalFontHandler : public TPKBaseFontHandler {
 public:
  explicit TPKNonProportionalFontHandler(const TFont& Font);
  int32_t TextWidth(std::string_view Text, int32_t PixelsPerInch, double PointSize) override;
  int32_t CharWidth = 0;
};

class TPKFontManager : public TObject {
 public:
  TPKFontManager();
  void beforeDestruction() override;

  // Face name, "|", character set, then "|B", "|I" and "|V" or "|F" as they apply.
  static std::string FontKey(const TFont& Font);
  // The handler for the font's key, made on first request. When making it
  // fails, the error passes to the caller and nothing is kept, so the next
  // request tries again.
  TPKBaseFontHandler* GetHandler(const TFont& Font);
  // Width of Text in pixels in Font at its height and pixels per inch.
  int32_t TextWidth(const TFont& Font, std::string_view Text);
  int HandlerCount() const { return list_.Count(); }

 protected:
  // Measures the font on the system and makes the handler that suits its pitch.
  virtual TPKBaseFontHandler* MakeHandler(const TFont& Font);

 private:
  TStringList list_;  // sorted keys, each owning its handler
  std::mutex lock_;
};

// The process-wide manager (made when the unit starts).
TPKFontManager& FontManager();

}  // namespace zefa
