// A report page or global page: paper, orientation, bin and grid, the
// design surface that shows it, and the printing of its components.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/model/zefa_project_item.h"
#include "runtime/output/output_enums.h"

namespace zefa {

class TCanvas;
class TZefaControl;
class TZefaDesigner;

// Windows paper number; 256 custom, -1 the printer's default.
using TZefaPaperSize = int32_t;
constexpr TZefaPaperSize kCustomPaperSize = 256;

const TTypeInfo* TypeInfoOrientation();
const TTypeInfo* TypeInfoZefaPaperSize();

class TZefaPage : public TZefaProjectItem {
  ZF_CLASS(TZefaPage)
 public:
  explicit TZefaPage(TComponent* AOwner);
  void afterConstruction() override;
  uint8_t ZefaRoles() const override { return zrProjectItem | zrPage; }

  TZefaDesigner* Designer() const { return designer_; }
  void SetDesigner(TZefaDesigner* Value) { designer_ = Value; }
  TZefaDesigner* PageDesigner() const override { return designer_; }
  bool IsGlobal() const { return globalPage_; }
  void* TabSheet = nullptr;  // the designer's tab of the page

  TZefaPaperSize GetPaperSize() const { return paperSize_; }
  // Takes the size of a known paper (rotated in landscape).
  void SetPaperSize(TZefaPaperSize Value);
  double GetPageWidth() const { return pageWidth_; }
  // Positive values only; always makes the paper custom.
  void SetPageWidth(double Value);
  double GetPageHeight() const { return pageHeight_; }
  void SetPageHeight(double Value);
  TOrientation GetOrientation() const { return orientation_; }
  // Width and height change places only to or from landscape.
  void SetOrientation(TOrientation Value);
  TGotoMode GetGotoMode() const { return gotoMode_; }
  void SetGotoMode(TGotoMode Value) { gotoMode_ = Value; }
  TZefaPage* GetGotoPage() const { return gotoPage_; }
  void SetGotoPage(TZefaPage* Value) { gotoPage_ = Value; }
  double GetGridSpacing() const { return gridSpacing_; }
  void SetGridSpacing(double Value);
  int32_t GetGridLines() const { return gridLines_; }
  void SetGridLines(int32_t Value);
  TZefaBin GetBin() const { return bin_; }
  void SetBin(TZefaBin Value) { bin_ = Value; }
  const std::string& GetBinCustom() const { return binCustom_; }
  void SetBinCustom(const std::string& Value) { binCustom_ = Value; }
  bool GetWasteFit() const { return wasteFit_; }
  void SetWasteFit(bool Value) { wasteFit_ = Value; }
  TStringList* GetParameters() const { return Parameters(); }
  TStringList* GetPIVars() const { return PIVars(); }
  void SetParametersProp(TStringList* Value) { SetParameters(Value); }
  void SetPIVarsProp(TStringList* Value) { SetPIVars(Value); }

  void PrintAll(TBaseReport* Report) override;
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  void LoadFromStreamHelper(TStreamHelper* Helper) override;
  void InitModule() override;

  void Resize();
  void PaintDesign(TCanvas& Canvas);
  void CreatePip(uint8_t Index, TZefaControl* Control, int16_t Cursor, double PageX, double PageY);
  void MovePip(uint8_t Index, TZefaControl* Control, double PageX, double PageY);
  void SwapPip(TZefaPip* Pip, uint8_t NewIndex);

 protected:
  // Into another page: the name moves over, Tag and the sheet size are copied.
  void AssignTo(TPersistent* Dest) override;
  // Indexes of pages by name follow a renamed page.
  void ChangeName(const std::string& NewName) override;

 private:
  void AdjustChildren(double OldW, double OldH);

  TZefaDesigner* designer_ = nullptr;
  bool globalPage_ = false;
  TZefaPaperSize paperSize_ = -1;
  double pageWidth_ = 0, pageHeight_ = 0;
  TGotoMode gotoMode_ = gmGotoDone;
  TZefaPage* gotoPage_ = nullptr;
  double gridSpacing_ = 0;
  int32_t gridLines_ = 0;
  TOrientation orientation_ = poDefault;
  TZefaBin bin_ = -1;
  std::string binCustom_;
  bool wasteFit_ = false;
};

}  // namespace zefa
