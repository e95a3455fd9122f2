// The query builder dialog: the component through which the SQL of an SQL
// data view is edited visually. Execute shows the builder's form and, on OK,
// hands back the SQL text, the parameter lines and the layout text.
#pragma once
#include <string>

#include "runtime/classes/component.h"
#include "runtime/classes/string_list.h"

namespace zefa {
class TZefaComponent;
}

namespace zefa::designer {

class TOQBEngine;
class TOQBForm;

class TOQBuilderDialog : public TComponent {
  ZF_CLASS(TOQBuilderDialog)
 public:
  explicit TOQBuilderDialog(TComponent* AOwner);
  void beforeDestruction() override;

  TOQBForm* Form = nullptr;
  std::string SQLText;
  std::string LayoutText;
  TOQBEngine* GetOQBEngine() const { return engine_; }
  void SetOQBEngine(TOQBEngine* Value);
  TStringList ParamLines;
  // The data view in whose context parameter values are evaluated.
  TZefaComponent* Component = nullptr;

  virtual bool Execute();

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TOQBEngine* engine_ = nullptr;
};

}  // namespace zefa::designer
