// The face and size in points of the designer's own labels on the page (band
// captions, the rulers); the page designer sets them from the application's
// font. Reset with the other design settings.
#pragma once
#include <cstdint>
#include <string>

namespace zefa {

extern std::string DesignLabelFontName;
extern int32_t DesignLabelFontSize;

}  // namespace zefa
