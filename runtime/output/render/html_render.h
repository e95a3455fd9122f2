// The HTML renderer: one web page per snapshot page. Text becomes absolutely
// positioned DIVs at 96 pixels per inch, rectangles, fills and straight
// lines become scaled one-colour GIFs, pictures become JPEG files in a cache
// folder. The pages carry no DOCTYPE and unitless lengths on purpose: they
// are laid out in the browsers' quirks mode.
//
// The pages declare no character set: every character outside ASCII is
// written as a numeric reference, and text and attribute values are escaped,
// so report data can never become markup.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/output/render/render.h"

namespace zefa {

class TPKRenderHTML : public TPKRenderStream {
  ZF_CLASS(TPKRenderHTML)
 public:
  explicit TPKRenderHTML(TComponent* AOwner);

  // ---- Published ----
  // Folder of picture files and colour images; empty for the current directory.
  const std::string& CacheDir() const { return cacheDir_; }
  void SetCacheDir(const std::string& Value) { cacheDir_ = Value; }
  // References for a web server: "/Color/RRGGBB.gif" (no GIF written) and
  // "/Cache/<name>" instead of file paths.
  bool ServerMode() const { return serverMode_; }
  void SetServerMode(bool Value) { serverMode_ = Value; }

  // File-name pattern of the pages, "{%PAGENO%}" where the number goes.
  std::string PageURL;
  // Inches: the lowest bottom edge of any DIV on the current page.
  double MaxY = 0;
  std::string LeadTemplate;
  std::string HeadTemplate;
  std::string FootTemplate;

  // A new, empty, uniquely named file in the cache folder whose name starts
  // with Prefix and ends with Suffix; returns its full name. Raises
  // Exception "NewCacheFile error." when none can be made.
  std::string NewCacheFile(const std::string& Prefix, const std::string& Suffix = "");
  // The template with its fields ({%PageNo%}, {%MaxY%}, ...) filled in.
  std::string ExpandTemplate(std::string_view Template) const;

  // ---- Render events ----
  void PageBegin() override;
  void PageEnd() override;
  void LeftText(const std::string& Text, double X, double Y) override;
  void PrintBlock(const std::string& Text, double X, double Y, double Width) override;
  void CenterText(const std::string& Text, double X, double Y) override;
  void RightText(const std::string& Text, double X, double Y) override;
  void Rectangle(double X1, double Y1, double X2, double Y2) override;
  void FillRect(const TRect& Rect) override;
  void LineTo(double X, double Y) override;
  void PrintBitmapRect(double X1, double Y1, double X2, double Y2, TBitmap& Bitmap) override;
  void StretchDraw(const TRect& Rect, TGraphic& Graphic) override;
  // Writes Name1.ext, Name2.ext, ... one file per page (".html" when the
  // name has no extension).
  void PrintRender(TStream& Stream, const std::string& FileName) override;

  // Largest bitmap (pixels) a StretchDraw picture is rasterised into; a
  // larger one is scaled down to fit.
  static constexpr int64_t kMaxStretchPixels = int64_t{1} << 25;
  // Resolution of StretchDraw pictures.
  static constexpr int32_t kStretchDPI = 300;
  // Quality of the JPEG cache files.
  static constexpr int32_t kJpegQuality = 90;

 private:
  // One line "<DIV STYLE=...>Content</DIV>"; Content is markup already.
  // Text divs keep their blanks and never wrap.
  // TextStyle: more of the style of a text div (after its line height).
  void WriteDiv(std::string_view Content, double Left, double Top, double Width, double Height, bool Text = false,
                std::string_view TextStyle = {});
  void ColorBox(TColor Color, double Left, double Top, double Width, double Height);
  void ExactBox(TColor Color, double Left, double Top, double Width, double Height);
  void TextDiv(const std::string& Text, std::string_view Prefix, double Left, double Top, double Width);
  // Saves the JPEG bytes as a new cache file and shows it in (X1, Y1)-(X2, Y2).
  void PictureDiv(const std::vector<uint8_t>& Jpeg, double X1, double Y1, double X2, double Y2);
  // CacheDir, or the current directory, ending in a separator.
  std::string CacheFolder() const;
  // How the page refers to a file (relative paths from the page's folder).
  std::string PageRef(const std::string& Path) const;
  std::string FontStyle() const;

  std::string cacheDir_;
  bool serverMode_ = false;
  // Set on the page renderers that PrintRender makes: the file to open at
  // PageBegin, and the pages and colour-box GIFs written so far, shared by
  // all of them (each GIF is written once per conversion).
  std::string pageFile_;
  std::set<int32_t>* writtenPages_ = nullptr;
  std::set<std::string>* writtenGifs_ = nullptr;
};

// The characters of a UTF-8 text as HTML: "&<>\"'" escaped, everything
// outside ASCII as a decimal numeric reference.
std::string HTMLEscape(std::string_view Text);
// The 78-byte GIF of 2 by 2 pixels of one colour (an RGB value).
std::string ColorGif(uint32_t RGB);

void DefineHTMLRenderProps();

}  // namespace zefa
