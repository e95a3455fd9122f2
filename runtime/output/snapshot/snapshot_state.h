// The drawing state that the records of a snapshot page set: pen, brush,
// font and position, decoded in one place for both readers that act on
// records (the player, which draws them on a canvas report, and the
// converter, which hands them to a renderer). Each reader takes every
// record here first and then does its own thing with what changed.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/graphics.h"
#include "runtime/output/snapshot/snapshot_reader.h"

namespace zefa {

struct TSnapshotFont {
  std::string Name;
  TColor Color = 0;
  uint8_t Pitch = 0, Charset = 1, Align = 0;
  double Height = 0;  // inches
  // The width (inches) the sample text had in the writer's font; infinite
  // when the record stores none.
  double SampleWidth = INFINITY;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  uint8_t Superscript = 0, Subscript = 0;
  int32_t Rotation = 0;  // degrees
};

struct TSnapshotPen {
  TColor Color = 0;
  TPenMode Mode = pmCopy;
  TPenStyle Style = psSolid;
  double Width = 0;  // inches
};

struct TSnapshotBrush {
  TColor Color = 0;
  TBrushStyle Style = bsSolid;
  TBitmap Pattern;  // the last pattern a record stored
};

class TSnapshotState {
 public:
  // What a record changed, one bit a field.
  enum : uint32_t {
    chFontName = 1u << 0,
    chFontColor = 1u << 1,
    chFontPitch = 1u << 2,
    chFontCharset = 1u << 3,
    chFontHeight = 1u << 4,
    chFontBold = 1u << 5,
    chFontItalic = 1u << 6,
    chFontUnderline = 1u << 7,
    chFontStrikeOut = 1u << 8,
    chFontSuperscript = 1u << 9,
    chFontSubscript = 1u << 10,
    chFontRotation = 1u << 11,
    chFontAlign = 1u << 12,
    chFullFont = 1u << 13,  // the whole font in one record (50)
    chPenColor = 1u << 14,
    chPenMode = 1u << 15,
    chPenStyle = 1u << 16,
    chPenWidth = 1u << 17,
    chFullPen = 1u << 18,  // the whole pen in one record (70)
    chBrushColor = 1u << 19,
    chBrushStyle = 1u << 20,
    chBrushPattern = 1u << 21,       // a pattern was stored
    chBrushPatternDropped = 1u << 22,  // the colour record drops the pattern first
    chStateRecord = 1u << 23,  // set for every pen, brush and font record
  };
  static constexpr uint32_t kFontChanges = (chFullFont << 1) - 1;
  static constexpr uint32_t kPenChanges = chPenColor | chPenMode | chPenStyle | chPenWidth | chFullPen;
  static constexpr uint32_t kBrushChanges = chBrushColor | chBrushStyle | chBrushPattern | chBrushPatternDropped;

  // Takes a record into the state and returns what it changed, with
  // chStateRecord, for a pen, brush or font record; 0 for any other.
  uint32_t Take(const TSnapshotRecord& R);
  // Takes the position a drawing record leaves (LineTo, MoveTo). Called
  // once the record is drawn: while it draws, the position is the one
  // before it (where a line starts).
  void TakePosition(const TSnapshotRecord& R);

  // Brush and pen records act alike on any brush and pen: the brush takes
  // every brush change, the pen its colour, mode and style (what a pen
  // width means is the reader's own).
  void ApplyBrush(uint32_t Changes, TBrush& Brush) const;
  void ApplyPen(uint32_t Changes, TPen& Pen) const;

  TSnapshotFont Font;
  TSnapshotPen Pen;
  TSnapshotBrush Brush;
  // The current drawing position and the point of the last MoveTo record, inches.
  double CurrentX = 0, CurrentY = 0;
  double MoveToX = 0, MoveToY = 0;

 private:
  uint32_t TakeFields(const TSnapshotRecord& R);
};

}  // namespace zefa
