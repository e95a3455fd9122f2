// The converter: reads a snapshot through the shared decoder and calls a
// renderer's events, keeping the drawing state (font, brush, pen, position,
// post-initialize variables), expanding macro and variable tokens and
// splitting text with embedded formatting codes into plain segments.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/graphics.h"
#include "runtime/classes/format_settings.h"
#include "runtime/classes/object.h"
#include "runtime/classes/string_list.h"
#include "runtime/output/snapshot/snapshot_reader.h"
#include "runtime/output/snapshot/snapshot_state.h"

namespace zefa {

class TStream;
class TPKRender;

class TPKConverter : public TObject {
  // The record state; first, as fields below refer into it.
  TSnapshotState state_;

 public:
  // Keeps both references; neither is owned.
  TPKConverter(TStream& Stream, TPKRender& Renderer);
  ~TPKConverter() override;

  // PageNo 0 converts every page; otherwise page PageNo alone (a number
  // beyond either end gives the last or the first page). TotalPages 0
  // takes the header's total. The renderer's DocEnd runs whatever happens
  // after the header was read; a failure then propagates.
  virtual void Generate(int32_t PageNo, int32_t TotalPages);

  // Texts of macros 13, 14 and 15.
  virtual void DeviceName(std::string& Text) { Text = "Render"; }
  virtual void DriverName(std::string& Text) { Text = "Render"; }
  virtual void PortName(std::string& Text) { Text = "Render"; }

  // A picture from a graphic record: kinds 1 (bitmap) and 3 (icon) load
  // into a bitmap and an icon, kind 2 into a metafile, drawn in vectors; a
  // picture whose bytes cannot be read is empty or not valid, and renderers
  // skip it. Null for kind 4, whose class the record does not name: such
  // records are skipped.
  virtual std::unique_ptr<TGraphic> MakeGraphic(const TSnapshotGraphic& Graphic);

  // ---- Drawing state, readable by renderers ----
  // The font, brush, pen and rotation as this converter applies the
  // records (and the code groups of texts) to them.
  TFont Font;
  TBrush Brush;
  TPen Pen;
  int32_t Rotation = 0;  // degrees
  // As the records store them.
  const double& FontHeight = state_.Font.Height;  // inches
  // The font as the last font records left it (before any code group of a
  // text): its sample width tells how wide the writer's face set the text.
  const TSnapshotFont& RecordedFont = state_.Font;
  const uint8_t& Superscript = state_.Font.Superscript;
  const uint8_t& Subscript = state_.Font.Subscript;
  const double& CurrentX = state_.CurrentX;  // inches
  const double& CurrentY = state_.CurrentY;
  const double& MoveToX = state_.MoveToX;
  const double& MoveToY = state_.MoveToY;
  int32_t PageNo = 0;
  int32_t TotalPages = 0;
  int32_t FirstPage = 0, LastPage = 0;
  std::string Title;
  uint16_t Version = 0;
  TDateTime JobDate = 0;
  // Name, with a TPKStringObject value each (owned).
  TStringList& PIVars() { return *piVars_; }

  // The value of a post-initialize variable (names ignore case); empty when none.
  std::string GetPIVar(std::string_view Name) const;
  void SetPIVar(const std::string& Name, const std::string& Value);
  // Text with its macro and variable tokens expanded (token_expansion.h),
  // with the converter's macro table and variables.
  std::string ExpandText(std::string_view Text);
  std::string MacroText(int32_t Id);
  // Width in inches of a plain text in the current font, measured at 1248
  // pixels per inch.
  double TextWidth(std::string_view Text);

 protected:
  TSnapshotReader& Reader() { return reader_; }

 private:
  void ReadHeader();
  void ConvertPage();
  void ConvertRecord(const TSnapshotRecord& R);
  void ConvertState(uint32_t Changes);
  // Text itself when it holds no token (no copy), else its expansion, kept
  // until the next call.
  const std::string& Expanded(const std::string& Text);
  void DrawText(uint8_t Code, const std::string& Text, double X, double Y);
  void DrawCodedText(char Align, const std::string& Text, double X, double Y);
  double CodedTextWidth(const std::string& Text);
  void DrawCodedBlock(const std::string& Text, double X, double Y, double Width);
  void ApplyCodes(std::string_view Codes);
  void ClearPIVars();

  TSnapshotReader reader_;
  TPKRender& renderer_;
  TStringList* piVars_ = nullptr;
  std::string expanded_;
};

}  // namespace zefa
