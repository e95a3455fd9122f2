// The data text builder: the lists it offers and what its buttons insert into
// the expression, kept apart from the dialog that shows it.
#pragma once
#include <string>
#include <vector>

namespace zefa {

class TZefaBaseDataView;
class TZefaComponent;
class TZefaDataField;

// The report variables offered, in order.
extern const char* const kReportVariables[14];

class TDataTextModel {
 public:
  // Component: whose parameters are offered; DefaultView: null when none.
  TDataTextModel(TZefaComponent* Component, TZefaBaseDataView* DefaultView);

  // "Default:     (View)" translated, or empty without a default view.
  std::string DefaultCaption() const;
  bool HasDefault() const { return defaultView_ != nullptr; }

  // The data views of the project, in project order.
  const std::vector<TZefaBaseDataView*>& Views() const { return views_; }
  std::vector<std::string> ViewNames() const;
  // Choosing a view selects "Selected"; choosing Default (when there is one)
  // uses the default view. Each refills the fields.
  void ChooseView(int Index);
  void ChooseDefault(bool Default);
  bool DefaultChosen() const { return useDefault_; }
  int ViewIndex() const { return viewIndex_; }

  // The field entries of the view in use and their fields.
  const std::vector<std::string>& FieldEntries() const { return fieldEntries_; }
  const std::vector<TZefaDataField*>& Fields() const { return fields_; }

  // Parameter and post-initialise variable names, every list whole.
  const std::vector<std::string>& Params() const { return params_; }
  const std::vector<std::string>& PIVars() const { return piVars_; }

  // Texts inserted by the buttons (empty: nothing to insert).
  std::string FieldInsertion(int FieldIndex) const;
  static std::string VariableInsertion(const std::string& Variable);
  static std::string ParamInsertion(const std::string& Name);
  static std::string PIVarInsertion(const std::string& Name);

  // The edited text with its caret and selection; insertions replace the
  // selection and leave the caret after the inserted text.
  void SetText(const std::string& Text);
  const std::string& Text() const { return text_; }
  int Caret() const { return caret_; }
  void Select(int Start, int Length);
  void Insert(const std::string& Insertion);

 private:
  void FillFields();

  TZefaComponent* component_;
  TZefaBaseDataView* defaultView_;
  std::vector<TZefaBaseDataView*> views_;
  bool useDefault_ = false;
  int viewIndex_ = -1;
  std::vector<std::string> fieldEntries_;
  std::vector<TZefaDataField*> fields_;
  std::vector<std::string> params_, piVars_;
  std::string text_;
  int caret_ = 0, selLength_ = 0;
};

}  // namespace zefa
