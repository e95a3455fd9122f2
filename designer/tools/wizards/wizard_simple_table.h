// The simple table wizard without its window: the five steps, what each
// button may do on each, and the report it generates over one data view.
#pragma once
#include <string>
#include <vector>

#include "platform/graphics.h"

namespace zefa {

class TZefaBaseDataView;
class TZefaDataField;
class TZefaProjectManager;
class TZefaReport;
class TZefaText;

// A sample font of the wizard's last step.
struct TWizardFont {
  std::string Name = "Arial";
  int Size = 10;  // points
  TFontStyles Style = 0;
  TColor Color = 0;
};
// A size in pixels at 96 dpi in points, rounded half to even.
int WizardPixelsToPoints(int Pixels);
// Gives a text component the wizard font.
void ApplyWizardFont(TZefaText& Text, const TWizardFont& Font);

// The data views among the project's data objects, in project order.
std::vector<TZefaBaseDataView*> WizardDataViews(TZefaProjectManager& Project);
// The fields a wizard offers: every field but memo, blob and graphic ones.
std::vector<TZefaDataField*> WizardFields(TZefaBaseDataView* View);
// Widths of the fields' columns over Width, shared by the room each needs:
// its caption (full name) in the caption font or its longest value (by type;
// a string's size up to 30 characters) in the body font, whichever is wider.
std::vector<double> WizardWidths(const std::vector<TZefaDataField*>& Fields, double Width, int CaptionPoints,
                                 int BodyPoints);
// Readies a field for a wizard's column: a float without a display format
// gets one of two decimals and thousands separators.
void PrepareWizardField(TZefaDataField& Field);

class TSimpleTableWizard {
 public:
  explicit TSimpleTableWizard(TZefaProjectManager& Project);

  // ---- Steps and buttons ----
  int Step() const { return step_; }
  std::string Header() const;
  std::string NextHint() const;
  std::string BackHint() const;
  std::string NextCaption() const;
  bool BackEnabled() const { return step_ > 0; }
  bool NextEnabled() const;
  bool MoveUpEnabled() const;
  bool MoveDownEnabled() const;
  // On the last step generates the report and answers it; otherwise moves on
  // and answers null. A refusal (margins) stays and sets Message.
  TZefaReport* Next();
  void Back();
  std::string Message;

  // ---- Step 0: the data view ----
  const std::vector<TZefaBaseDataView*>& Views() const { return views_; }
  int ViewIndex = 0;

  // ---- Step 1: the fields, in view order ----
  const std::vector<TZefaDataField*>& Offered() const { return offered_; }
  std::vector<bool> Checked;
  void CheckAll(bool On);

  // ---- Step 2: the chosen fields in print order ----
  const std::vector<TZefaDataField*>& Arranged() const { return arranged_; }
  int ArrangedIndex = -1;
  void MoveUp();
  void MoveDown();

  // ---- Step 3: options ----
  std::string Title = "Simple Table Report";
  bool PrintTitle = true;
  std::string LeftMargin = "1.0", TopMargin = "1.0", RightMargin = "1.0", BottomMargin = "1.0";
  std::string RegionName;

  // ---- Step 4: fonts ----
  TWizardFont TitleFont, CaptionFont, BodyFont;

  // Makes the report from the choices as they stand.
  TZefaReport* Generate();

 private:
  void Enter(int Step, bool Forward);
  bool MarginsLeaveRoom() const;

  TZefaProjectManager& project_;
  int step_ = 0;
  std::vector<TZefaBaseDataView*> views_;
  std::vector<TZefaDataField*> offered_, arranged_;
};

}  // namespace zefa
