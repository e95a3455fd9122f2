// The bar code components. Each owns a bar code engine that keeps most of
// its settings (the published properties read and write the engine), keeps
// the engine's anchor and top in step with the control's rectangle, prints
// through it on the report, and paints its bars in the designer through the
// engine's bar hook.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/classes/owned.h"
#include "runtime/model/zefa_control.h"
#include "runtime/model/zefa_font.h"
#include "runtime/output/barcode/barcode.h"
#include "runtime/output/barcode/barcode_upc.h"

namespace zefa {

class TZefaBaseDataView;

const TTypeInfo* TypeInfoBarCodeRotation();
const TTypeInfo* TypeInfoCodePage128();

class TZefaBaseBarCode : public TZefaControl {
  ZF_CLASS(TZefaBaseBarCode)
 public:
  // Takes the engine the concrete class made.
  TZefaBaseBarCode(TComponent* AOwner, TOwned<TPKBarsBase> Engine);
  void beforeDestruction() override;

  TPKBarsBase& Engine() const { return *engine_; }
  // A new engine of the class's kind, without a report.
  virtual TOwned<TPKBarsBase> CreateEngine() = 0;

  const std::string& GetDataField() const { return dataField_; }
  void SetDataField(const std::string& Value);
  TZefaBaseDataView* GetDataView() const { return dataView_; }
  void SetDataView(TZefaBaseDataView* Value) { dataView_ = Value; }
  bool GetAutoSize() const { return autoSize_; }
  void SetAutoSize(bool Value);
  TZefaFont* GetBarFont() const { return font_; }
  void SetBarFont(TZefaFont* Value);
  TPrintJustify GetBarCodeJustify() const { return engine_->BarCodeJustify; }
  // Re-anchors the engine so that the left edge stays.
  void SetBarCodeJustify(TPrintJustify Value);
  double GetRightProp() const { return GetLeft() + GetWidth(); }
  void SetRightProp(double X);
  double GetCenter() const { return GetLeft() + GetWidth() / 2; }
  void SetCenter(double X);
  double GetBottomProp() const { return GetBottom(); }
  void SetBottomProp(double Y) { SetBottom(Y); }
  double GetBarWidth() const { return engine_->BarWidth; }
  void SetBarWidth(double Value);
  double GetBarHeight() const { return engine_->BarHeight; }
  void SetBarHeight(double Value);
  double GetBarTop() const { return engine_->GetBarTop(); }
  void SetBarTop(double Value);
  TPrintJustify GetTextJustify() const { return engine_->TextJustify; }
  void SetTextJustify(TPrintJustify Value) { engine_->TextJustify = Value; }
  bool GetUseChecksum() const { return engine_->UseChecksum(); }
  void SetUseChecksum(bool Value);
  double GetWideFactor() const { return engine_->WideFactor; }
  void SetWideFactor(double Value);
  bool GetPrintReadable() const { return engine_->PrintReadable(); }
  void SetPrintReadable(bool Value) { engine_->SetPrintReadable(Value); }
  bool GetPrintChecksum() const { return engine_->PrintChecksum; }
  void SetPrintChecksum(bool Value) { engine_->PrintChecksum = Value; }
  bool GetPrintTop() const { return engine_->PrintTop; }
  void SetPrintTop(bool Value);
  TBarCodeRotation GetBarCodeRotation() const { return engine_->BarCodeRotation; }
  void SetBarCodeRotation(TBarCodeRotation Value) { engine_->BarCodeRotation = Value; }
  std::string GetTextProp() const { return GetText(); }
  void SetTextProp(const std::string& Value) { SetText(Value); }

  void BeforeReport() override;
  void AfterReport() override;
  void Print(TBaseReport* Report) override;
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  // The engine's text: what its symbology keeps of Value.
  void SetText(const std::string& Value) override;
  std::string GetText() const override { return engine_->Text(); }
  // Sets the justification to left, except as part of a whole rectangle.
  void SetLeft(double Value) override;
  void SetTop(double Value) override;
  // With AutoSize the engine's width wins.
  void SetWidth(double Value) override;
  void SetHeight(double Value) override;
  void PaintDesignFront(TCanvas& Canvas) override;
  void ResizeSelf() override;

 protected:
  TOwned<TPKBarsBase> engine_;

 private:
  TZefaFont* font_ = nullptr;
  bool autoSize_ = true;
  std::string dataField_;
  TZefaBaseDataView* dataView_ = nullptr;
  std::string savedText_;
  bool syncing_ = false;
};

class TZefaPostNetBarCode : public TZefaBaseBarCode {
  ZF_CLASS(TZefaPostNetBarCode)
 public:
  explicit TZefaPostNetBarCode(TComponent* AOwner);
  TOwned<TPKBarsBase> CreateEngine() override { return MakeOwned<TPKBarsPostNet>(nullptr); }
  // Always 0.125 inch.
  void SetHeight(double Value) override;
};

class TZefaI2of5BarCode : public TZefaBaseBarCode {
  ZF_CLASS(TZefaI2of5BarCode)
 public:
  explicit TZefaI2of5BarCode(TComponent* AOwner);
  TOwned<TPKBarsBase> CreateEngine() override { return MakeOwned<TPKBars2of5>(nullptr); }
};

class TZefaCode39BarCode : public TZefaBaseBarCode {
  ZF_CLASS(TZefaCode39BarCode)
 public:
  explicit TZefaCode39BarCode(TComponent* AOwner);
  TOwned<TPKBarsBase> CreateEngine() override { return MakeOwned<TPKBarsCode39>(nullptr); }
  bool GetExtended() const { return static_cast<TPKBarsCode39&>(*engine_).Extended; }
  void SetExtended(bool Value) { static_cast<TPKBarsCode39&>(*engine_).Extended = Value; }
};

class TZefaCode128BarCode : public TZefaBaseBarCode {
  ZF_CLASS(TZefaCode128BarCode)
 public:
  explicit TZefaCode128BarCode(TComponent* AOwner);
  TOwned<TPKBarsBase> CreateEngine() override { return MakeOwned<TPKBarsCode128>(nullptr); }
  TCodePage128 GetCodePage() const { return static_cast<TPKBarsCode128&>(*engine_).CodePage; }
  void SetCodePage(TCodePage128 Value) { static_cast<TPKBarsCode128&>(*engine_).CodePage = Value; }
  bool GetOptimize() const { return static_cast<TPKBarsCode128&>(*engine_).Optimize; }
  void SetOptimize(bool Value) { static_cast<TPKBarsCode128&>(*engine_).Optimize = Value; }
};

class TZefaUPCBarCode : public TZefaBaseBarCode {
  ZF_CLASS(TZefaUPCBarCode)
 public:
  explicit TZefaUPCBarCode(TComponent* AOwner);
  TOwned<TPKBarsBase> CreateEngine() override { return MakeOwned<TPKBarsUPC>(nullptr); }
};

class TZefaEANBarCode : public TZefaBaseBarCode {
  ZF_CLASS(TZefaEANBarCode)
 public:
  explicit TZefaEANBarCode(TComponent* AOwner);
  TOwned<TPKBarsBase> CreateEngine() override { return MakeOwned<TPKBarsEAN>(nullptr); }
};

void DefineBarCodeComponentProps();
// Register procedure of the bar code components (queued under "ZFCL").
void BarCodeComponentsRegister();

}  // namespace zefa
