// The standard text components: a font master that other texts can take
// their font from, a page-number restart, the text core shared by every
// text-like control, the single-line text and the section container.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/model/zefa_container.h"
#include "runtime/model/zefa_font.h"
#include "runtime/output/output_enums.h"

namespace zefa {

class TZefaBaseDataView;

class TZefaFontMaster : public TZefaComponent {
  ZF_CLASS(TZefaFontMaster)
 public:
  explicit TZefaFontMaster(TComponent* AOwner);
  void beforeDestruction() override;
  TZefaFont* GetFont() const { return font_; }
  void SetFont(TZefaFont* Value);

 private:
  TZefaFont* font_ = nullptr;
};


class TZefaPageNumInit : public TZefaComponent {
  ZF_CLASS(TZefaPageNumInit)
 public:
  explicit TZefaPageNumInit(TComponent* AOwner) : TZefaComponent(AOwner) {}
  int32_t GetInitValue() const { return initValue_; }
  void SetInitValue(int32_t Value) { initValue_ = Value; }
  TZefaBaseDataView* GetInitDataView() const { return initDataView_; }
  void SetInitDataView(TZefaBaseDataView* Value) { initDataView_ = Value; }
  const std::string& GetInitDataField() const { return initDataField_; }
  void SetInitDataField(const std::string& Value) { initDataField_ = Value; }

  // The value the relative page number takes on the page this prints on.
  int32_t StartValue();
  void Print(TBaseReport* Report) override;
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;

 private:
  int32_t initValue_ = 1;
  TZefaBaseDataView* initDataView_ = nullptr;
  std::string initDataField_;
};

class TZefaCustomText : public TZefaControl {
  ZF_CLASS(TZefaCustomText)
 public:
  explicit TZefaCustomText(TComponent* AOwner);
  void beforeDestruction() override;

  TZefaFont* GetOwnFont() const { return font_; }
  // Copies Value into the own font.
  void SetOwnFont(TZefaFont* Value);
  TZefaFontMaster* GetFontMirror() const { return fontMirror_; }
  void SetFontMirror(TZefaFontMaster* Value);
  TZefaStringEvent* GetOnGetText() const { return onGetText_; }
  void SetOnGetText(TZefaStringEvent* Value) { onGetText_ = Value; }
  // The master's font while FontMirror is set, else the own font.
  TZefaFont* EffectiveFont() const;
  // Data and calculated texts show their expression between brackets.
  bool Placeholder() const { return placeholder_; }
  void SetPlaceholder(bool Value) { placeholder_ = Value; }
  // Color property: clNone while the font is mirrored.
  TColor GetColorProp() const { return GetForeColor(); }
  void SetColorProp(TColor Value) { SetForeColor(Value); }
  // The stored text itself: texts that compute what they print (from data,
  // from a calculation) keep it empty, and streaming never evaluates them.
  std::string GetTextProp() const { return text_; }
  void SetTextProp(const std::string& Value) { SetText(Value); }
  TPrintJustify GetJustifyProp() const { return GetFontJustify(); }
  void SetJustifyProp(TPrintJustify Value) { SetFontJustify(Value); }

  // Runs OnGetText on Text when it is assigned.
  void DoGetText(std::string& Text);
  // One line of design text between Left and Right (inches on the page).
  void PaintText(TCanvas& Canvas, const std::string& Text, double Top, double Left, double Right);

  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  void SetFontAttr(uint8_t Kind, TFont* Font) override;
  TFont* GetFont() override;
  void SetText(const std::string& Value) override;
  std::string GetText() const override { return text_; }
  void SetFontJustify(TPrintJustify Value) override;
  TPrintJustify GetFontJustify() const override { return justify_; }
  void SetForeColor(TColor Value) override;
  TColor GetForeColor() const override;

 private:
  TZefaFont* font_ = nullptr;
  TPrintJustify justify_ = pjLeft;
  std::string text_;
  TZefaFontMaster* fontMirror_ = nullptr;
  TZefaStringEvent* onGetText_ = nullptr;
  bool placeholder_ = false;
};

class TZefaText : public TZefaCustomText {
  ZF_CLASS(TZefaText)
 public:
  explicit TZefaText(TComponent* AOwner);
  bool GetTruncate() const { return truncate_; }
  void SetTruncate(bool Value) { truncate_ = Value; }
  int32_t GetRotation() const { return rotation_; }
  void SetRotation(int32_t Value) { rotation_ = Value; }

  void Print(TBaseReport* Report) override;
  // |effective font size| / 60 inch; never stored.
  double GetHeight() const override;
  void CreatePips() override;
  void MovePips() override;
  void PaintDesignFront(TCanvas& Canvas) override;

 private:
  bool truncate_ = false;
  int32_t rotation_ = 0;
};

class TZefaSection : public TZefaContainerControl {
  ZF_CLASS(TZefaSection)
 public:
  explicit TZefaSection(TComponent* AOwner);
  bool GetWasteFit() const { return wasteFit_; }
  void SetWasteFit(bool Value) { wasteFit_ = Value; }
  void PrintAll(TBaseReport* Report) override;
  void PaintDesignFront(TCanvas& Canvas) override;

 private:
  bool wasteFit_ = false;
};

// A text whose Text is FieldFullName, owned by Owner: the caption the
// designer makes for a data field dropped on a page.
TZefaText* CreateTextControl(TComponent* Owner, const std::string& FieldFullName);

void DefineTextComponentProps();
// Register procedure of the standard components (queued under "ZFCL").
void StandardComponentsRegister();

}  // namespace zefa
