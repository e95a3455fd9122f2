// Start-up of the data units: published properties, the register
// procedures, and the hooks through which the model reaches the data layer.
#include "runtime/data/data_field.h"
#include "runtime/data/data_view.h"
#include "runtime/data/security.h"
#include "runtime/model/bands.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/image_components.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_class.h"
#include "runtime/output/base_report.h"

namespace zefa {

namespace {

// Aborts only an engine that prints: the designer's measuring report never
// does, so at design time nothing is aborted.
bool AbortRunningReport(TComponent* Component) {
  for (TComponent* o = Component; o; o = o->Owner())
    if (auto* pm = dynamic_cast<TZefaProjectManager*>(o)) {
      TBaseReport* report = pm->BaseReport;
      if (!report || !report->Printing()) return false;
      report->Abort();
      return true;
    }
  return false;
}

}  // namespace

void InitZFDataFieldUnit() {
  DefineDataFieldProps();
  RegisterProc("ZFCL", DataFieldRegister);
}

void InitZFDataUnit() {
  TZefaBaseDataView::StaticClass();
  TZefaDataView::StaticClass();
  ProcessDataStrProc = [](TZefaComponent* Context, const std::string& Expression, TZefaBaseDataView* View) {
    return ProcessDataStr(Context, View, Expression);
  };
  AbortReportProc = AbortRunningReport;
  GroupFieldTextProc = [](TZefaDataField* Field) { return Field->AsString(); };
  DataFieldFloatProc = [](TZefaDataField* Field, long double& Value) {
    if (Field->IsNull()) return false;
    Value = Field->AsFloat();
    return true;
  };
  ImageFieldProc = [](TZefaBaseDataView* View, const std::string& Name) {
    TImageFieldValue v;
    TZefaDataField* f = View ? View->FieldByName(Name) : nullptr;
    if (!f) return v;
    v.Found = true;
    v.Null = f->IsNull();
    v.IsString = (f->DataType() & 0x7F) == dtString;
    if (v.Null) return v;
    if (v.IsString) {
      v.Text = f->AsString();
    } else if (const uint8_t* p = f->AsBlob()) {
      v.Bytes.assign(p, p + f->DataSize());
    }
    return v;
  };
}

void InitZFSecurityUnit() {
  DefineSecurityProps();
  RegisterProc("ZFCL", SecurityRegister);
}

}  // namespace zefa
