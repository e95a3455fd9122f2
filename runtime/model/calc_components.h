// Data-aware texts and calculations: the data text (an expression evaluated
// while printing, optionally looked up in another view), the calculated
// text, and the non-visual calculation variables (an operation on two
// sources, a running count/sum/min/max/average, and the controller that
// drives and restarts calculations when it prints). Calculations are done in
// long double; C++ arithmetic does not trap, so every step checks its result
// and a failed step follows the rule of its kind (a function keeps its
// argument, an operation gives 0).
#pragma once
#include <cstdint>
#include <string>

#include "runtime/classes/owned.h"
#include "runtime/model/data_objects.h"
#include "runtime/model/memo_component.h"
#include "runtime/model/text_components.h"
#include "runtime/model/zefa_event.h"

namespace zefa {

class TZefaBaseDataView;
class TZefaDataField;
class TZefaMethodList;

enum TZefaDisplayType : uint8_t { dtNumericFormat, dtDateTimeFormat };
enum TZefaCalcOperator : uint8_t {
  coAdd, coSub, coMul, coDiv, coMod, coExp, coGreater, coLesser, coAverage
};
enum TZefaCalcFunction : uint8_t {
  cfNone, cfTrunc, cfFrac, cfRound, cfNeg, cfAbs, cfSin, cfCos, cfArcTan, cfSqr, cfSqrt, cfInc, cfDec, cfRandom,
  cfRound1, cfRound2, cfRound3, cfRound4, cfRound5, cfSecsToTime, cfMinsToTime, cfHoursToTime, cfTimeToSecs,
  cfTimeToMins, cfTimeToHours, cfPercent
};

const TTypeInfo* TypeInfoZefaDisplayType();
const TTypeInfo* TypeInfoZefaCalcOperator();
const TTypeInfo* TypeInfoZefaCalcFunction();

// The value of a data field as a float; false for a null value. Installed by
// the data layer (the fields are its own); unset, every field reads as null.
extern bool (*DataFieldFloatProc)(TZefaDataField* Field, long double& Value);

// ---- Calculation core ------------------------------------------------------------

// X with Function applied; X itself when the step fails (a non-finite result,
// the square root of a negative, ...).
long double ApplyCalcFunction(TZefaCalcFunction Function, long double X);
// Seeds the generator of cfRandom (tests pin it).
void SeedCalcRandom(uint64_t Seed);
// Operator on A and B; 0 when the step fails (division or remainder by 0, an
// operand of the remainder outside the 64-bit range, a non-finite result).
long double ApplyCalcOperator(TZefaCalcOperator Operator, long double A, long double B);

struct TZefaAccumulator {
  uint32_t Count = 0;
  long double Total = 0;

  // DataText is the source as text, compared with CountValue for ctCount.
  void Accumulate(TZefaCalcType CalcType, bool CountBlanks, const std::string& CountValue, long double Value,
                  const std::string& DataText);
  // The initial count is V truncated, held within the range of the count
  // (a non-finite V counts from 0).
  void Initialise(TZefaCalcType CalcType, long double V);
  long double Result(TZefaCalcType CalcType) const;
};

// GetValue formatted by DisplayType with DisplayFormat.
std::string FormatCalcValue(long double Value, TZefaDisplayType DisplayType, const std::string& DisplayFormat);

// ---- Data text -----------------------------------------------------------------

class TZefaDataText : public TZefaText {
  ZF_CLASS(TZefaDataText)
 public:
  explicit TZefaDataText(TComponent* AOwner);

  const std::string& GetDataField() const { return dataField_; }
  void SetDataField(const std::string& Value);
  TZefaBaseDataView* GetDataView() const { return dataView_; }
  void SetDataView(TZefaBaseDataView* Value) { dataView_ = Value; }
  TZefaBaseDataView* GetLookupDataView() const { return lookupDataView_; }
  void SetLookupDataView(TZefaBaseDataView* Value);
  const std::string& GetLookupField() const { return lookupField_; }
  void SetLookupField(const std::string& Value);
  const std::string& GetLookupDisplay() const { return lookupDisplay_; }
  void SetLookupDisplay(const std::string& Value);
  const std::string& GetLookupInvalid() const { return lookupInvalid_; }
  void SetLookupInvalid(const std::string& Value) { lookupInvalid_ = Value; }

  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  // The text comes from DataField.
  void SetText(const std::string& Value) override {}
  std::string GetText() const override;

 private:
  std::string dataField_;
  TZefaBaseDataView* dataView_ = nullptr;
  TZefaBaseDataView* lookupDataView_ = nullptr;
  std::string lookupField_;
  std::string lookupDisplay_;
  std::string lookupInvalid_;
};

// A memo whose text is a data-text expression evaluated while printing.
class TZefaDataMemo : public TZefaMemo {
  ZF_CLASS(TZefaDataMemo)
 public:
  using TZefaMemo::TZefaMemo;

  const std::string& GetDataField() const { return dataField_; }
  void SetDataField(const std::string& Value);
  TZefaBaseDataView* GetDataView() const { return dataView_; }
  void SetDataView(TZefaBaseDataView* Value) { dataView_ = Value; }

  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  std::string GetText() const override;

 private:
  std::string dataField_;
  TZefaBaseDataView* dataView_ = nullptr;
};

// ---- Calculation variables -----------------------------------------------------------

class TZefaCalcVariable : public TZefaComponent {
  ZF_CLASS(TZefaCalcVariable)
 public:
  using TZefaComponent::TZefaComponent;

  const std::string& GetDestParam() const { return destParam_; }
  void SetDestParam(const std::string& Value) { destParam_ = Value; }
  const std::string& GetDestPIVar() const { return destPIVar_; }
  void SetDestPIVar(const std::string& Value) { destPIVar_ = Value; }
  const std::string& GetDisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const std::string& Value) { displayFormat_ = Value; }
  TZefaDisplayType GetDisplayType() const { return displayType_; }
  void SetDisplayType(TZefaDisplayType Value) { displayType_ = Value; }
  TZefaFloatEvent* GetOnGetValue() const { return onGetValue_; }
  void SetOnGetValue(TZefaFloatEvent* Value) { onGetValue_ = Value; }

  // Publishes the value to DestParam and DestPIVar; draws nothing.
  void Print(TBaseReport* Report) override;
  virtual long double GetValue() = 0;
  virtual bool IsNull() { return false; }

 protected:
  long double DoGetValue(long double Value);

 private:
  std::string destParam_;
  std::string destPIVar_;
  std::string displayFormat_;
  TZefaDisplayType displayType_ = dtNumericFormat;
  TZefaFloatEvent* onGetValue_ = nullptr;
};

// A source of a calculation: a calculation variable, else a field (of View
// when it has one by that name, else an expression reduced to its number),
// else Constant; then Function. Valid is false for a null field.
// Kept, when given, holds the field found for Field on an earlier row.
long double GetSourceValue(TZefaComponent* Context, TZefaCalcVariable* CalcVar, TZefaBaseDataView* View,
                           const std::string& Field, TZefaCalcFunction Function, long double Constant, bool& Valid,
                           TZefaBaseDataView::TKeptField* Kept = nullptr);

// Keeps one registration of a listener at a component that may announce
// "CalcNewData" or "CalcInitData", and forgets the component when it is freed.
class TZefaCalcLink {
 public:
  TZefaCalcLink(TZefaComponent* Self, const char* Notice, TZefaListenerMethod Method)
      : self_(Self), notice_(Notice), method_(std::move(Method)) {}
  TZefaComponent* Get() const { return target_; }
  void Set(TZefaComponent* Value);
  // Forgets the target without telling it (it is being freed).
  void Drop(TComponent* Freed);

 private:
  TZefaComponent* self_;
  const char* notice_;
  TZefaListenerMethod method_;
  TZefaComponent* target_ = nullptr;
};

class TZefaCalcOp : public TZefaCalcVariable {
  ZF_CLASS(TZefaCalcOp)
 public:
  using TZefaCalcVariable::TZefaCalcVariable;

  TZefaCalcVariable* GetSrc1CalcVar() const { return src_[0].CalcVar; }
  void SetSrc1CalcVar(TZefaCalcVariable* Value) { SetSrcCalcVar(0, Value); }
  const std::string& GetSrc1DataField() const { return src_[0].DataField; }
  void SetSrc1DataField(const std::string& Value) { src_[0].DataField = Value; }
  TZefaBaseDataView* GetSrc1DataView() const { return src_[0].DataView; }
  void SetSrc1DataView(TZefaBaseDataView* Value) { SetSrcDataView(0, Value); }
  long double GetSrc1Value() const { return src_[0].Value; }
  void SetSrc1Value(long double Value) { src_[0].Value = Value; }
  TZefaCalcFunction GetSrc1Function() const { return src_[0].Function; }
  void SetSrc1Function(TZefaCalcFunction Value) { src_[0].Function = Value; }
  TZefaCalcVariable* GetSrc2CalcVar() const { return src_[1].CalcVar; }
  void SetSrc2CalcVar(TZefaCalcVariable* Value) { SetSrcCalcVar(1, Value); }
  const std::string& GetSrc2DataField() const { return src_[1].DataField; }
  void SetSrc2DataField(const std::string& Value) { src_[1].DataField = Value; }
  TZefaBaseDataView* GetSrc2DataView() const { return src_[1].DataView; }
  void SetSrc2DataView(TZefaBaseDataView* Value) { SetSrcDataView(1, Value); }
  long double GetSrc2Value() const { return src_[1].Value; }
  void SetSrc2Value(long double Value) { src_[1].Value = Value; }
  TZefaCalcFunction GetSrc2Function() const { return src_[1].Function; }
  void SetSrc2Function(TZefaCalcFunction Value) { src_[1].Function = Value; }
  TZefaCalcOperator GetOperator() const { return operator_; }
  void SetOperator(TZefaCalcOperator Value) { operator_ = Value; }
  TZefaCalcFunction GetResultFunction() const { return resultFunction_; }
  void SetResultFunction(TZefaCalcFunction Value) { resultFunction_ = Value; }

  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  // An op that reaches itself through its sources gives 0 and is not null.
  long double GetValue() override;
  bool IsNull() override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  struct Source {
    TZefaCalcVariable* CalcVar = nullptr;
    std::string DataField;
    TZefaBaseDataView* DataView = nullptr;
    long double Value = 0;
    TZefaCalcFunction Function = cfNone;
  };
  void SetSrcCalcVar(int I, TZefaCalcVariable* Value);
  void SetSrcDataView(int I, TZefaBaseDataView* Value);
  Source src_[2];
  TZefaCalcOperator operator_ = coAdd;
  TZefaCalcFunction resultFunction_ = cfNone;
  bool evaluating_ = false;
};

// The accumulating part shared by the calculated text and the total.
struct TZefaCalcState {
  TZefaAccumulator Acc;
  TZefaBaseDataView* DataView = nullptr;
  std::string DataField;
  TZefaCalcType CalcType = ctSum;
  bool RunningTotal = false;
  bool CountBlanks = true;
  bool CountNulls = false;
  std::string CountValue;
  TZefaFloatEvent* OnCalcValue = nullptr;
  // The field last found for DataField (KeptFor: the name it was found by).
  std::string KeptFor;
  TZefaBaseDataView::TKeptField Kept;

  // One new value from the source (CalcVar may be null).
  void NewData(TZefaComponent* Self, TZefaCalcVariable* CalcVar);
  void InitData(void* Data);
};

class TZefaCalcTotal : public TZefaCalcVariable {
  ZF_CLASS(TZefaCalcTotal)
 public:
  explicit TZefaCalcTotal(TComponent* AOwner);
  void beforeDestruction() override;

  TZefaCalcVariable* GetCalcVar() const { return calcVar_; }
  void SetCalcVar(TZefaCalcVariable* Value);
  TZefaBaseDataView* GetDataView() const { return state_.DataView; }
  void SetDataView(TZefaBaseDataView* Value);
  const std::string& GetDataField() const { return state_.DataField; }
  void SetDataField(const std::string& Value) { state_.DataField = Value; }
  TZefaComponent* GetController() const { return controller_.Get(); }
  void SetController(TZefaComponent* Value) { controller_.Set(Value); }
  TZefaComponent* GetInitializer() const { return initializer_.Get(); }
  void SetInitializer(TZefaComponent* Value) { initializer_.Set(Value); }
  TZefaCalcType GetCalcType() const { return state_.CalcType; }
  void SetCalcType(TZefaCalcType Value) { state_.CalcType = Value; }
  bool GetCountBlanks() const { return state_.CountBlanks; }
  void SetCountBlanks(bool Value) { state_.CountBlanks = Value; }
  bool GetCountNulls() const { return state_.CountNulls; }
  void SetCountNulls(bool Value) { state_.CountNulls = Value; }
  const std::string& GetCountValue() const { return state_.CountValue; }
  void SetCountValue(const std::string& Value) { state_.CountValue = Value; }
  bool GetRunningTotal() const { return state_.RunningTotal; }
  void SetRunningTotal(bool Value) { state_.RunningTotal = Value; }
  TZefaFloatEvent* GetOnCalcValue() const { return state_.OnCalcValue; }
  void SetOnCalcValue(TZefaFloatEvent* Value) { state_.OnCalcValue = Value; }
  const TZefaAccumulator& Accumulator() const { return state_.Acc; }

  void BeforeReport() override;
  void Print(TBaseReport* Report) override;
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  long double GetValue() override;

  void CalcNewData(TZefaComponent* Sender, void* Data);
  void CalcInitData(TZefaComponent* Sender, void* Data);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TZefaCalcState state_;
  TZefaCalcVariable* calcVar_ = nullptr;
  TZefaCalcLink controller_;
  TZefaCalcLink initializer_;
};

class TZefaCalcText : public TZefaText {
  ZF_CLASS(TZefaCalcText)
 public:
  explicit TZefaCalcText(TComponent* AOwner);
  void beforeDestruction() override;

  TZefaComponent* GetController() const { return controller_.Get(); }
  void SetController(TZefaComponent* Value) { controller_.Set(Value); }
  TZefaComponent* GetInitializer() const { return initializer_.Get(); }
  void SetInitializer(TZefaComponent* Value) { initializer_.Set(Value); }
  TZefaBaseDataView* GetDataView() const { return state_.DataView; }
  void SetDataView(TZefaBaseDataView* Value);
  const std::string& GetDataField() const { return state_.DataField; }
  void SetDataField(const std::string& Value);
  TZefaCalcType GetCalcType() const { return state_.CalcType; }
  void SetCalcType(TZefaCalcType Value) { state_.CalcType = Value; }
  bool GetRunningTotal() const { return state_.RunningTotal; }
  void SetRunningTotal(bool Value) { state_.RunningTotal = Value; }
  const std::string& GetDisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const std::string& Value) { displayFormat_ = Value; }
  TZefaDisplayType GetDisplayType() const { return displayType_; }
  void SetDisplayType(TZefaDisplayType Value) { displayType_ = Value; }
  bool GetCountBlanks() const { return state_.CountBlanks; }
  void SetCountBlanks(bool Value) { state_.CountBlanks = Value; }
  bool GetCountNulls() const { return state_.CountNulls; }
  void SetCountNulls(bool Value) { state_.CountNulls = Value; }
  const std::string& GetCountValue() const { return state_.CountValue; }
  void SetCountValue(const std::string& Value) { state_.CountValue = Value; }
  TZefaFloatEvent* GetOnCalcValue() const { return state_.OnCalcValue; }
  void SetOnCalcValue(TZefaFloatEvent* Value) { state_.OnCalcValue = Value; }
  const TZefaAccumulator& Accumulator() const { return state_.Acc; }

  // The current result.
  long double GetValue() const { return state_.Acc.Result(state_.CalcType); }

  void DefineOverrides(TFiler* Filer) override;
  void BeforeReport() override;
  void Print(TBaseReport* Report) override;
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  void SetText(const std::string& Value) override {}
  std::string GetText() const override;

  void CalcNewData(TZefaComponent* Sender, void* Data);
  void CalcInitData(TZefaComponent* Sender, void* Data);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TZefaCalcState state_;
  TZefaCalcLink controller_;
  TZefaCalcLink initializer_;
  std::string displayFormat_;
  TZefaDisplayType displayType_ = dtNumericFormat;
};

class TZefaCalcController : public TZefaComponent {
  ZF_CLASS(TZefaCalcController)
 public:
  using TZefaComponent::TZefaComponent;
  void beforeDestruction() override;

  TZefaCalcVariable* GetInitCalcVar() const { return initCalcVar_; }
  void SetInitCalcVar(TZefaCalcVariable* Value);
  const std::string& GetInitDataField() const { return initDataField_; }
  void SetInitDataField(const std::string& Value) { initDataField_ = Value; }
  long double GetInitValue() const { return initValue_; }
  void SetInitValue(long double Value) { initValue_ = Value; }

  // Restarts its init listeners with its value, then announces new data.
  void Print(TBaseReport* Report) override;
  void Changing(TZefaComponent* Old, TZefaComponent* New) override;
  void AddListener(const std::string& Name, const TZefaListenerMethod& Method) override;
  void RemoveListener(const std::string& Name, const TZefaListenerMethod& Method) override;
  bool SupportsListener(const std::string& Name) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TOwned<TZefaMethodList> newDataListeners_;
  TOwned<TZefaMethodList> initDataListeners_;
  TZefaCalcVariable* initCalcVar_ = nullptr;
  std::string initDataField_;
  long double initValue_ = 0;
};

// Makes a data text for a data field component dropped on Owner: its view is
// the field's parent, its DataField the field's FieldName.
TZefaControl* CreateDataTextControl(TComponent* Owner, TZefaComponent* Field);
// The same for a data memo.
TZefaControl* CreateDataMemoControl(TComponent* Owner, TZefaComponent* Field);

void DefineCalcComponentProps();

}  // namespace zefa
