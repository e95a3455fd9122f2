/*
 * Gives report components a platform font that can be assigned between objects and published as
 * properties, each reading and writing the underlying TFont.
 */
#include "runtime/model/zefa_font.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaFont, TPersistent, "zefa_font")

void TZefaFont::Assign(TPersistent* Source) {
  // The qualified call copies the platform font's state; any other Source, null included, is left
  // to TPersistent.
  if (auto* f = dynamic_cast<TZefaFont*>(Source)) return TFont::Assign(*f);
  TPersistent::Assign(Source);
}

// A byte-sized ordinal, 0 to 255, matching the uint8_t that SetCharsetValue casts to.
const TTypeInfo* TypeInfoFontCharset() {
  static const TTypeInfo* t = DefineOrdinalType("TFontCharset", tkInteger, otUByte, 0, 255);
  return t;
}

void DefineZefaFontProps() {
  auto& ci = const_cast<TClassInfo&>(TZefaFont::StaticClass());
  // The list is filled once; without this check a second call would add the properties again.
  if (!ci.OwnProps().empty()) return;
  // The platform font's published list, Height redeclared as not stored.
  ci.AddProp(MakeProp<&TZefaFont::GetCharset, &TZefaFont::SetCharsetValue>("Charset", TypeInfoFontCharset()));
  ci.AddProp(MakeProp<&TZefaFont::GetColor, &TZefaFont::SetColorValue>("Color", TypeInfoColor()));
  ci.AddProp(MakeProp<&TZefaFont::GetHeight, &TZefaFont::SetHeightValue>("Height", TypeInfoInteger())).StoredKind =
      TStoredKind::Never;
  ci.AddProp(MakeProp<&TZefaFont::GetName, &TZefaFont::SetNameValue>("Name", TypeInfoString()));
  ci.AddProp(MakeProp<&TZefaFont::GetPitch, &TZefaFont::SetPitchValue>("Pitch", TypeInfoFontPitch())).Default =
      fpDefault;
  ci.AddProp(MakeProp<&TZefaFont::GetSize, &TZefaFont::SetSizeValue>("Size", TypeInfoInteger()));
  ci.AddProp(MakeProp<&TZefaFont::GetStyle, &TZefaFont::SetStyleValue>("Style", TypeInfoFontStyles()));
}

}  // namespace zefa
