// The font of report components: a platform font that streams as Charset,
// Color, Name, Pitch, Size and Style (Height is not stored).
#pragma once
#include <string>

#include "platform/graphics.h"
#include "runtime/classes/object.h"
#include "runtime/classes/type_registry.h"

namespace zefa {

class TZefaFont : public TPersistent, public TFont {
  ZF_CLASS(TZefaFont)
 public:
  TZefaFont() = default;
  // Another TZefaFont; a plain platform font goes through AssignFont.
  void Assign(TPersistent* Source) override;
  void AssignFont(const TFont& Source) { TFont::Assign(Source); }

  int64_t GetCharset() const { return Charset(); }
  void SetCharsetValue(int64_t V) { SetCharset(static_cast<uint8_t>(V)); }
  TColor GetColor() const { return Color(); }
  void SetColorValue(TColor V) { SetColor(V); }
  int32_t GetHeight() const { return Height(); }
  void SetHeightValue(int32_t V) { SetHeight(V); }
  std::string GetName() const { return Name(); }
  void SetNameValue(const std::string& V) { SetName(V); }
  TFontPitch GetPitch() const { return Pitch(); }
  void SetPitchValue(TFontPitch V) { SetPitch(V); }
  int32_t GetSize() const { return Size(); }
  void SetSizeValue(int32_t V) { SetSize(V); }
  TFontStyles GetStyle() const { return Style(); }
  void SetStyleValue(TFontStyles V) { SetStyle(V); }
};

const TTypeInfo* TypeInfoFontCharset();
void DefineZefaFontProps();

}  // namespace zefa
