// Font metrics from the system's fonts (fontconfig through Qt), as design
// metrics: a face is loaded at a pixel size equal to its units per em and its
// advances are scaled in double to the size wanted. Nothing here allocates a
// page bitmap. Needs the application object (unit start-up does not call it).
#pragma once
#include <cstdint>
#include <string>

namespace zefa::platform {

struct FontRequest {
  std::string face;
  bool bold = false;
  bool italic = false;
  bool operator==(const FontRequest&) const = default;
};

struct FaceMetrics {
  double ascent = 0, descent = 0, internalLeading = 0;  // at the em size asked
  bool fixedPitch = false;
  std::string resolvedFamily;  // the family fontconfig chose (e.g. "Liberation Sans")
  bool symbol = false;         // a symbol-encoded face (character set 2)
};

// Advance of one code point at an em height of emPixels, in (fractional) pixels.
double CharAdvance(const FontRequest& font, char32_t cp, double emPixels);
FaceMetrics FaceMetricsAt(const FontRequest& font, double emPixels);

}  // namespace zefa::platform
