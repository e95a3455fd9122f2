// Property editors: what the designer's property panel uses to show and
// change one published property of the selected components.
//
// An editor holds (instance, property) pairs, the first being the reference
// instance. Values are changed only through the Set...Value operations, so
// every change reaches all instances in pair order, is copied to the mirrors
// of each control, and ends in exactly one Modified. Text typed by the user
// that does not convert is refused with a message box, and nothing is set.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "runtime/classes/type_registry.h"

namespace zefa {

class TCanvas;
class TStrings;
class TZefaComponent;

// Attribute bits: what the property panel offers for the property.
enum TZefaPropAttribute : uint8_t {
  paDialog = 1,        // an ellipsis button that calls Edit
  paValueList = 2,     // a drop-down list filled by GetValues
  paMultiSelect = 8,   // may serve several selected components at once
  paAutoUpdate = 16,   // every keystroke goes to SetValue
  paReadOnly = 32,     // the value text cannot be typed into
  paRebuild = 64,      // a change rebuilds every editor of the panel
  paPassword = 128,    // the value shows as "*"s
};

struct TZefaInstProp {
  TObject* Instance = nullptr;
  const TPropInfo* PropInfo = nullptr;
};

class TZefaPropertyEditor : public TObject {
  ZF_CLASS(TZefaPropertyEditor)
 public:
  TZefaPropertyEditor() = default;

  // "(unknown)", translated.
  virtual std::string GetValue();
  virtual void SetValue(const std::string& Value) {}
  virtual uint8_t GetAttributes() { return paMultiSelect; }
  // Clears Strings.
  virtual void GetValues(TStrings* Strings);
  virtual void Edit() {}
  // Value at Rect's left + 1 and top + 1, clipped to Rect.
  virtual void PaintValue(TCanvas& Canvas, const TRect& Rect, const std::string& Value);

  void AddInst(TObject* Instance, const TPropInfo* PropInfo);
  int InstCount() const { return static_cast<int>(insts_.size()); }
  // The property's name, from the first pair.
  std::string GetName() const;
  TObject* GetInstance(int Index) const { return insts_.at(static_cast<size_t>(Index)).Instance; }
  const TPropInfo* GetPropInfo(int Index) const { return insts_.at(static_cast<size_t>(Index)).PropInfo; }

  int64_t GetOrdValue(int Index) const;
  double GetFloatValue(int Index) const;
  std::string GetStrValue(int Index) const;
  TVariant GetVariantValue(int Index) const;
  void SetOrdValue(int64_t Value);
  void SetFloatValue(double Value);
  void SetStrValue(const std::string& Value);
  void SetVariantValue(const TVariant& Value);

  // Asks the designer to repaint, or with paRebuild to rebuild, the panel.
  void Modified();
  // Whether the text GetValue gives for Instance in place of the reference
  // instance is exactly Value. The pairs are left as they were.
  bool SameValue(TObject* Instance, const std::string& Value);

 protected:
  // Shows the refusal of Text: Message is a format text with one "%s".
  void ShowInvalid(const char* Message, const std::string& Text) const;

 private:
  template <class F>
  void SetEach(F&& Set);
  std::vector<TZefaInstProp> insts_;
};

class TZefaIntegerPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaIntegerPropertyEditor)
 public:
  TZefaIntegerPropertyEditor() = default;
  std::string GetValue() override;
  // Decimal or "$" hexadecimal, within the property type's range.
  void SetValue(const std::string& Value) override;
};

class TZefaFloatPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaFloatPropertyEditor)
 public:
  TZefaFloatPropertyEditor() = default;
  std::string GetValue() override;
  // A finite number only.
  void SetValue(const std::string& Value) override;
};

class TZefaStringPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaStringPropertyEditor)
 public:
  TZefaStringPropertyEditor() = default;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override { SetStrValue(Value); }
};

class TZefaVariantPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaVariantPropertyEditor)
 public:
  TZefaVariantPropertyEditor() = default;
  std::string GetValue() override;
  // Sets the text as a string variant.
  void SetValue(const std::string& Value) override { SetVariantValue(TVariant(Value)); }
};

class TZefaEnumPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaEnumPropertyEditor)
 public:
  TZefaEnumPropertyEditor() = default;
  std::string GetValue() override;
  // A value name of the property's type (case ignored).
  void SetValue(const std::string& Value) override;
  uint8_t GetAttributes() override { return paMultiSelect | paValueList; }
  // The value names in ordinal order.
  void GetValues(TStrings* Strings) override;
};

// Edits a property that refers to a component, shown by name: the bare name
// for a component of the instance's own page (or of the project), else
// "Page.Name".
class TZefaComponentPropertyEditor : public TZefaPropertyEditor {
  ZF_CLASS(TZefaComponentPropertyEditor)
 public:
  TZefaComponentPropertyEditor() = default;
  std::string GetValue() override;
  // Empty: nil on every instance. Otherwise the component of that name seen
  // from the first instance, when IncludeComponent accepts it.
  void SetValue(const std::string& Value) override;
  uint8_t GetAttributes() override { return paMultiSelect | 4 | paValueList; }
  // The designer's names of the components the property may refer to.
  void GetValues(TStrings* Strings) override;
  // Whether Component may be the property's value; descendants narrow it.
  virtual bool IncludeComponent(TZefaComponent* Component, const TClassInfo* PropertyClass);

 private:
  std::string TextOf(int Index) const;
  const TClassInfo* PropertyClass() const;
};

// Text of a variant as the variant editor shows it.
std::string VariantToText(const TVariant& Value);

}  // namespace zefa
