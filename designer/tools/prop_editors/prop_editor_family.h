// The property editors of the report components: how the property panel
// shows, lists, takes and paints the values of the report components'
// properties, and which editor serves which property.
//
// Editors keep no state of their own beyond the (instance, property) pairs of
// the base; the file-name editor alone remembers the last chosen name. Text
// typed into an editor is outside input: it is converted as a whole and a
// refused text leaves every instance as it was.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/model/property_editors.h"

namespace zefa {

class TZefaPage;
class TZefaProjectManager;

// ---- Tables -------------------------------------------------------------------

struct TPropEditorCursorName {
  int16_t Value;
  const char* Name;
};
// Cursor values -21 to 0 with their names, in ascending value order.
extern const TPropEditorCursorName kCursorNames[22];

struct TPropEditorColorName {
  const char* Name;
  uint32_t Color;
};
// The named colours: the colour picker's 47 first, then the system colours.
constexpr int kPickerColorCount = 47;
constexpr int kNamedColorCount = 74;
extern const std::array<TPropEditorColorName, kNamedColorCount> kNamedColors;

// Font style names in bit order (bold, italic, underline, strike-out).
extern const char* const kFontStyleNames[4];

// ---- Editors specified with their registration -------------------------------

class TZefaCursorPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaCursorPropertyEditor)
 public:
  TZefaCursorPropertyEditor() = default;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
  uint8_t GetAttributes() override { return paMultiSelect | paValueList; }
  void GetValues(TStrings* Strings) override;
};

class TZefaColorPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaColorPropertyEditor)
 public:
  TZefaColorPropertyEditor() = default;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
  uint8_t GetAttributes() override { return paMultiSelect | 4 | paValueList; }
  void GetValues(TStrings* Strings) override;
  void PaintValue(TCanvas& Canvas, const TRect& Rect, const std::string& Value) override;
};
// The colour a text names as the colour editor takes it; false when refused.
bool ColorFromText(const std::string& Text, int32_t& Color);
// The editor's text of one colour: its name, else "$" and eight hex digits.
std::string ColorToText(int32_t Color);

class TZefaPenStylePropertyEditor : public TZefaEnumPropertyEditor {
  ZF_CLASS(TZefaPenStylePropertyEditor)
 public:
  TZefaPenStylePropertyEditor() = default;
  void PaintValue(TCanvas& Canvas, const TRect& Rect, const std::string& Value) override;
};

class TZefaFillStylePropertyEditor : public TZefaEnumPropertyEditor {
  ZF_CLASS(TZefaFillStylePropertyEditor)
 public:
  TZefaFillStylePropertyEditor() = default;
  void PaintValue(TCanvas& Canvas, const TRect& Rect, const std::string& Value) override;
};

class TZefaNamePropertyEditor : public TZefaStringPropertyEditor {
  ZF_CLASS(TZefaNamePropertyEditor)
 public:
  TZefaNamePropertyEditor() = default;
  uint8_t GetAttributes() override { return paRebuild; }
};

class TZefaFontPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaFontPropertyEditor)
 public:
  TZefaFontPropertyEditor() = default;
  std::string GetValue() override;
  uint8_t GetAttributes() override { return paDialog | paMultiSelect | paReadOnly; }
  void Edit() override;
};

class TZefaMirrorPropertyEditor : public TZefaComponentPropertyEditor {
  ZF_CLASS(TZefaMirrorPropertyEditor)
 public:
  TZefaMirrorPropertyEditor() = default;
  uint8_t GetAttributes() override { return paRebuild | 4 | paValueList; }
  bool IncludeComponent(TZefaComponent* Component, const TClassInfo* PropertyClass) override;
};

class TZefaGotoPagePropertyEditor : public TZefaComponentPropertyEditor {
  ZF_CLASS(TZefaGotoPagePropertyEditor)
 public:
  TZefaGotoPagePropertyEditor() = default;
  uint8_t GetAttributes() override { return 4 | paValueList; }
  bool IncludeComponent(TZefaComponent* Component, const TClassInfo* PropertyClass) override;
};

class TZefaLockedPropertyEditor : public TZefaEnumPropertyEditor {
  ZF_CLASS(TZefaLockedPropertyEditor)
 public:
  TZefaLockedPropertyEditor() = default;
  std::string GetValue() override;
  uint8_t GetAttributes() override { return paRebuild | paMultiSelect | paValueList; }
};

class TZefaUnitsPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaUnitsPropertyEditor)
 public:
  TZefaUnitsPropertyEditor() = default;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;

 private:
  double Factor() const;
};

class TZefaPasswordPropertyEditor : public TZefaStringPropertyEditor {
  ZF_CLASS(TZefaPasswordPropertyEditor)
 public:
  TZefaPasswordPropertyEditor() = default;
  uint8_t GetAttributes() override { return TZefaStringPropertyEditor::GetAttributes() | paPassword; }
};

class TZefaCategoryPropertyEditor : public TZefaStringPropertyEditor {
  ZF_CLASS(TZefaCategoryPropertyEditor)
 public:
  TZefaCategoryPropertyEditor() = default;
  uint8_t GetAttributes() override { return paValueList; }
  void GetValues(TStrings* Strings) override;
};

// A report's first page.
class TZefaPagePropertyEditor : public TZefaComponentPropertyEditor {
  ZF_CLASS(TZefaPagePropertyEditor)
 public:
  TZefaPagePropertyEditor() = default;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
  uint8_t GetAttributes() override { return paValueList; }
  void GetValues(TStrings* Strings) override;
};

class TZefaPaperSizePropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaPaperSizePropertyEditor)
 public:
  TZefaPaperSizePropertyEditor() = default;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
  uint8_t GetAttributes() override { return paReadOnly | paMultiSelect | 4 | paValueList; }
  void GetValues(TStrings* Strings) override;
};

class TZefaBinPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaBinPropertyEditor)
 public:
  TZefaBinPropertyEditor() = default;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
  uint8_t GetAttributes() override { return paReadOnly | paMultiSelect | 4 | paValueList; }
  void GetValues(TStrings* Strings) override;
};

class TZefaSecurityPropertyEditor : public TZefaComponentPropertyEditor {
  ZF_CLASS(TZefaSecurityPropertyEditor)
 public:
  TZefaSecurityPropertyEditor() = default;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
  uint8_t GetAttributes() override { return paValueList; }
  void GetValues(TStrings* Strings) override;
};

class TZefaTextPropertyEditor : public TZefaStringPropertyEditor {
  ZF_CLASS(TZefaTextPropertyEditor)
 public:
  TZefaTextPropertyEditor() = default;
  uint8_t GetAttributes() override { return TZefaStringPropertyEditor::GetAttributes() | paAutoUpdate; }
};

class TZefaControllerPropertyEditor : public TZefaComponentPropertyEditor {
  ZF_CLASS(TZefaControllerPropertyEditor)
 public:
  TZefaControllerPropertyEditor() = default;
  bool IncludeComponent(TZefaComponent* Component, const TClassInfo* PropertyClass) override;
};

class TZefaInitializerPropertyEditor : public TZefaComponentPropertyEditor {
  ZF_CLASS(TZefaInitializerPropertyEditor)
 public:
  TZefaInitializerPropertyEditor() = default;
  bool IncludeComponent(TZefaComponent* Component, const TClassInfo* PropertyClass) override;
};

class TZefaCalcVarPropertyEditor : public TZefaComponentPropertyEditor {
  ZF_CLASS(TZefaCalcVarPropertyEditor)
 public:
  TZefaCalcVarPropertyEditor() = default;
  uint8_t GetAttributes() override {
    return TZefaComponentPropertyEditor::GetAttributes() & static_cast<uint8_t>(~paMultiSelect);
  }
  bool IncludeComponent(TZefaComponent* Component, const TClassInfo* PropertyClass) override;
};

class TZefaDestParamPropertyEditor : public TZefaStringPropertyEditor {
  ZF_CLASS(TZefaDestParamPropertyEditor)
 public:
  TZefaDestParamPropertyEditor() = default;
  uint8_t GetAttributes() override { return paMultiSelect | paValueList; }
  void GetValues(TStrings* Strings) override;
};

class TZefaDestPIVarPropertyEditor : public TZefaStringPropertyEditor {
  ZF_CLASS(TZefaDestPIVarPropertyEditor)
 public:
  TZefaDestPIVarPropertyEditor() = default;
  uint8_t GetAttributes() override { return paMultiSelect | paValueList; }
  void GetValues(TStrings* Strings) override;
};

// ---- Editors with dialogs of their own ---------------------------------------

class TZefaAnchorPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaAnchorPropertyEditor)
 public:
  TZefaAnchorPropertyEditor() = default;
  std::string GetValue() override;
  uint8_t GetAttributes() override { return paDialog | paMultiSelect | paReadOnly; }
  void Edit() override;
};
// "(" vertical " / " horizontal ")" of an anchor value, translated.
std::string AnchorText(int Value);

class TZefaDatabasePropertyEditor : public TZefaComponentPropertyEditor {
  ZF_CLASS(TZefaDatabasePropertyEditor)
 public:
  TZefaDatabasePropertyEditor() = default;
  void SetValue(const std::string& Value) override;
  void GetValues(TStrings* Strings) override;
};

class TZefaDataViewPropertyEditor : public TZefaComponentPropertyEditor {
  ZF_CLASS(TZefaDataViewPropertyEditor)
 public:
  TZefaDataViewPropertyEditor() = default;
  void SetValue(const std::string& Value) override;
  void GetValues(TStrings* Strings) override;
};

class TZefaDataFieldPropertyEditor : public TZefaStringPropertyEditor {
  ZF_CLASS(TZefaDataFieldPropertyEditor)
 public:
  TZefaDataFieldPropertyEditor() = default;
  uint8_t GetAttributes() override;
  void GetValues(TStrings* Strings) override;
  void Edit() override;
};
// The name of the data view property that serves a field property.
std::string DataViewPropertyFor(const std::string& FieldProperty);

class TZefaMemoPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaMemoPropertyEditor)
 public:
  TZefaMemoPropertyEditor() = default;
  std::string GetValue() override;
  uint8_t GetAttributes() override { return paDialog | paMultiSelect | paReadOnly; }
  void Edit() override;
};

class TZefaStringsPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaStringsPropertyEditor)
 public:
  TZefaStringsPropertyEditor() = default;
  std::string GetValue() override;
  uint8_t GetAttributes() override { return paDialog | paMultiSelect | paReadOnly; }
  void Edit() override;
};

class TZefaPageListPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaPageListPropertyEditor)
 public:
  TZefaPageListPropertyEditor() = default;
  std::string GetValue() override;
  uint8_t GetAttributes() override { return paDialog | paReadOnly; }
  void Edit() override;
};

class TZefaGraphicPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaGraphicPropertyEditor)
 public:
  TZefaGraphicPropertyEditor() = default;
  std::string GetValue() override;
  uint8_t GetAttributes() override { return paDialog | paMultiSelect | paReadOnly; }
  void Edit() override;
};

class TZefaFileNamePropertyEditor : public TZefaStringPropertyEditor {
  ZF_CLASS(TZefaFileNamePropertyEditor)
 public:
  TZefaFileNamePropertyEditor() = default;
  uint8_t GetAttributes() override { return paDialog | paMultiSelect; }
  void Edit() override;
  virtual void GetDialogTexts(std::string& Title, std::string& Filter);
  // Whether the file dialog shows pictures (with a preview where it can).
  virtual bool PictureDialog() const { return false; }

  // The last file name chosen through this editor.
  std::string LastFileName;
};

class TZefaFileLinkPropertyEditor : public TZefaFileNamePropertyEditor {
  ZF_CLASS(TZefaFileLinkPropertyEditor)
 public:
  TZefaFileLinkPropertyEditor() = default;
  void GetDialogTexts(std::string& Title, std::string& Filter) override;
  bool PictureDialog() const override;
};

class TZefaMailMergePropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaMailMergePropertyEditor)
 public:
  TZefaMailMergePropertyEditor() = default;
  std::string GetValue() override;
  uint8_t GetAttributes() override { return paDialog | paReadOnly; }
  void Edit() override;
};

class TZefaBandStylePropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaBandStylePropertyEditor)
 public:
  TZefaBandStylePropertyEditor() = default;
  std::string GetValue() override;
  uint8_t GetAttributes() override { return paDialog | paReadOnly; }
  void Edit() override;
};

class TZefaControllerBandPropertyEditor : public TZefaComponentPropertyEditor {
  ZF_CLASS(TZefaControllerBandPropertyEditor)
 public:
  TZefaControllerBandPropertyEditor() = default;
  uint8_t GetAttributes() override { return paMultiSelect | paValueList; }
  bool IncludeComponent(TZefaComponent* Component, const TClassInfo* PropertyClass) override;
};

class TZefaReprintLocsPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaReprintLocsPropertyEditor)
 public:
  TZefaReprintLocsPropertyEditor() = default;
  std::string GetValue() override;
  uint8_t GetAttributes() override { return paDialog | paMultiSelect | paReadOnly; }
  void Edit() override;
};
// "(" letters ")" of a print location set; "(All)" and "(None)" translated.
std::string ReprintLocsText(uint8_t Locs);

class TZefaDataMirrorPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaDataMirrorPropertyEditor)
 public:
  TZefaDataMirrorPropertyEditor() = default;
  std::string GetValue() override;
  uint8_t GetAttributes() override { return paDialog | paReadOnly; }
  void Edit() override;
};

// ---- Registration ---------------------------------------------------------------

// One registration: property type, component class (null: any), property
// name (empty: any) and editor class; functions because the records are made
// on first use.
struct TPropEditorReg {
  const char* Unit;
  const TTypeInfo* (*PropertyType)();
  const TClassInfo* (*ComponentClass)();
  const char* PropertyName;
  const TClassInfo& (*EditorClass)();
};
extern const TPropEditorReg kPropEditorRegs[43];

// Queues each editor unit's register procedure under "ZFCL", in unit order,
// once per process however often it is called.
void InitPropEditorUnits();
// Registers the rows of one unit (what its queued procedure does).
void RegisterPropEditorUnit(const std::string& Unit);

}  // namespace zefa
