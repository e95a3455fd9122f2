// The band display of the band style dialog: the order in which a region's
// bands would print, with three sample rows per iterate band, drawn as one
// 16-pixel line per band print. The edited band is judged by the working
// style, so a change shows before it reaches the band.
#pragma once
#include <string>
#include <vector>

namespace zefa {

class TCanvas;
class TZefaBand;
class TZefaBandStyle;
class TZefaRegion;

struct TBandDisplayLine {
  int Indent = 0;
  std::string Text;
  bool Edited = false;
};

constexpr int kBandDisplayWidth = 400;
constexpr int kBandDisplayLineHeight = 16;
constexpr int kBandDisplayStop = 250;

class TBandDisplay {
 public:
  TBandDisplay(TZefaRegion& Region, TZefaBand& Band, TZefaBandStyle& WorkStyle);

  // "Band Display for <region>: <band>", translated.
  std::string Header() const;
  // The walk without drawing: the lines it would draw (the stop text last
  // when the walk was cut off).
  std::vector<TBandDisplayLine> Measure();
  // The picture's height for a count of lines.
  static int ImageHeight(int Lines) { return Lines * kBandDisplayLineHeight + 5; }
  // The walk drawn onto Canvas (already cleared to white).
  void Draw(TCanvas& Canvas);

 private:
  void Walk(TZefaBand* Controller, int Location, int Indent);
  void Line(TZefaBand* Band, int Location, int Indent);

  TZefaRegion& region_;
  TZefaBand& band_;
  TZefaBandStyle& style_;
  TCanvas* canvas_ = nullptr;
  std::vector<TBandDisplayLine>* lines_ = nullptr;
  std::vector<TZefaBand*> path_;
  std::vector<TZefaBand*> infoBands_;
  std::vector<int> ownColor_, controllerColor_;
  int count_ = 0;
  int y_ = 2;
  int lastTextX_ = 5;
  bool stopped_ = false;
};

}  // namespace zefa
