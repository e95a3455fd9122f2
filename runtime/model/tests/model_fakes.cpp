/*
 * Creates the class records of the fake controls and publishes properties on two of them.
 * DefineTestClasses fills the box and section records first and registers them afterwards, so both
 * are complete when registered. The text fake gets no properties of its own here, since it derives
 * from the box. A test that looks these classes or properties up has to call it first.
 */
#include "runtime/model/tests/model_fakes.h"

namespace zefa::fakes {

ZF_DEFINE_CLASS(TZefaTestSection, TZefaControl, "model_fakes")
ZF_DEFINE_CLASS(TZefaTestBox, TZefaControl, "model_fakes")
ZF_DEFINE_CLASS(TZefaTestText, TZefaTestBox, "model_fakes")

void DefineTestClasses() {
  auto& box = const_cast<TClassInfo&>(TZefaTestBox::StaticClass());
  // The box's own property list doubles as the done flag: the first call fills it below, so a
  // second call adds nothing twice.
  if (!box.OwnProps().empty()) return;
  box.AddProp(MakeProp<&TZefaControl::GetCursor, &TZefaControl::SetCursor>("Cursor", TypeInfoCursor())).Default = 0;
  box.AddProp(MakeProp<&TZefaControl::GetForeColor, &TZefaControl::SetForeColor>("ForeColor", TypeInfoColor()))
      .Default = clBlack;
  box.AddProp(MakeProp<&TZefaControl::GetHeight, &TZefaControl::SetHeight>("Height", TypeInfoZefaUnits()));
  box.AddProp(MakeProp<&TZefaControl::GetLeft, &TZefaControl::SetLeft>("Left", TypeInfoZefaUnits()));
  box.AddProp(MakeProp<&TZefaControl::GetTop, &TZefaControl::SetTop>("Top", TypeInfoZefaUnits()));
  box.AddProp(MakeProp<&TZefaControl::GetWidth, &TZefaControl::SetWidth>("Width", TypeInfoZefaUnits()));
  auto& sec = const_cast<TClassInfo&>(TZefaTestSection::StaticClass());
  sec.AddProp(MakeProp<&TZefaControl::GetHeight, &TZefaControl::SetHeight>("Height", TypeInfoZefaUnits()));
  sec.AddProp(MakeProp<&TZefaControl::GetLeft, &TZefaControl::SetLeft>("Left", TypeInfoZefaUnits()));
  sec.AddProp(MakeProp<&TZefaControl::GetTop, &TZefaControl::SetTop>("Top", TypeInfoZefaUnits()));
  sec.AddProp(MakeProp<&TZefaControl::GetWidth, &TZefaControl::SetWidth>("Width", TypeInfoZefaUnits()));
  RegisterClass(box);
  RegisterClass(sec);
  RegisterClass(TZefaTestText::StaticClass());
}

}  // namespace zefa::fakes
