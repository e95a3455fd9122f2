// The direct data view: one named data connection of a host application,
// read through the data communication system.
#include <cstring>

#include "platform/services.h"
#include "runtime/classes/format.h"
#include "runtime/classes/object_lists.h"
#include "runtime/classes/owned.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/data/connect_manager.h"
#include "runtime/data/data_field.h"
#include "runtime/data/data_system.h"
#include "runtime/data/data_view.h"
#include "runtime/data/direct_data_view.h"
#include "runtime/model/names.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/project_plugins.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_errors.h"
#include "runtime/model/zefa_report.h"
#include "runtime/output/base_report.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaDataView, TZefaBaseDataView, "direct_data_view")

namespace {

void ErrorBox(const std::string& Text, const std::string& Name) {
  platform::Services().MessageBox(platform::MsgKind::Error, Format(Trans(Text), {Name}), platform::mbOK,
                                  platform::mrOk);
}

// The system the views use: none makes every view fail to open.
TZefaDataSystem* System() { return ZefaDataSystem; }

// The report that prints View now, or null.
TBaseReport* PrintingReport(TComponent* View) {
  for (TComponent* o = View; o; o = o->Owner())
    if (auto* pm = dynamic_cast<TZefaProjectManager*>(o))
      return pm->BaseReport && pm->BaseReport->Printing() ? pm->BaseReport : nullptr;
  return nullptr;
}

// An exchange that failed ends the running report with the data system's
// message, which names the connection and the cause (a wait the user
// cancelled ends it silently). Without a running report nothing is raised;
// a reply that could not be read is still shown.
void Failed(TZefaDataView* View) {
  TZefaDataSystem* ds = System();
  std::string message = ds ? ds->LastError : "";
  if (message.empty())
    message = Format(Trans("Data connection \"%s\" failed."), {View->GetConnectionName()});
  const bool cancelled = ds && ds->LastFailure == dfCancelled;
  if (AbortReportProc && AbortReportProc(View)) {
    if (cancelled) throw EAbort();
    throw EDataConnection(message);
  }
  if (ds && ds->ReplyDamaged) platform::Services().MessageBox(platform::MsgKind::Error, message, platform::mbOK, platform::mrOk);
}

// While a view waits for the controller during a run with a status form,
// the form says so and its Cancel ends the wait.
class TControlWait {
 public:
  TControlWait(TZefaDataSystem* Ds, TComponent* View) : ds_(Ds), saved_(Ds->OnControlWait) {
    TBaseReport* report = PrintingReport(View);
    if (report && report->StatusLabel())
      ds_->OnControlWait = [report](const std::string& Status) {
        if (TPKStatusLabel* label = report->StatusLabel()) label->SetCaption(Status);
        return !report->Aborted();
      };
  }
  ~TControlWait() { ds_->OnControlWait = saved_; }

 private:
  TZefaDataSystem* ds_;
  std::function<bool(const std::string&)> saved_;
};

}  // namespace

TZefaDataView::TZefaDataView(TComponent* AOwner) : TZefaBaseDataView(AOwner) {
  connection_ = Create<TZefaDataConnection>();
  connection_->DataView = this;
}

void TZefaDataView::beforeDestruction() {
  if (connection_) connection_->free();
  connection_ = nullptr;
  TZefaBaseDataView::beforeDestruction();
}

void TZefaDataView::ReadColumns() {
  TZefaDataSystem* ds = System();
  CurrentRow->Clear();
  FieldList->Clear();
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* f = dynamic_cast<TZefaDataField*>(Child(i))) f->FieldIndex = -1;
  std::vector<std::pair<std::string, TPKDataType>> columns;
  for (const TZefaColumnDescription& c : ds->ReadColumnList()) columns.emplace_back(BracketName(c.Name), c.Type);
  for (size_t i = 0; i < columns.size(); ++i) {
    const auto& [name, type] = columns[i];
    for (int c = 0; c < ChildCount(); ++c) {
      auto* f = dynamic_cast<TZefaDataField*>(Child(c));
      if (!f || !SameText(StripBrackets(f->GetFieldName()), StripBrackets(name))) continue;
      if (f->DataType() != type)
        ZefaError(Format(Trans("Field %0:s:%1:s.  Datatype expected: %2:s  Datatype found: %3:s"),
                         {Name(), f->GetFieldName(), DataTypeName(f->DataType()), DataTypeName(type)}));
      break;
    }
    FieldList->Add(StripBrackets(name));
  }
  BindFields();
}

void TZefaDataView::Open() {
  if (Opened) return;
  TZefaDataSystem* ds = System();
  if (ds && !ds->IsUniqueConnection(connectionName_)) {
    ErrorBox("Error!  Duplicate data connections found with name \"%s\".  Aborting report.", connectionName_);
    AbortReport(this);
    return;
  }
  if (!ds || !connection_->DataEvent) {
    bool connected = false;
    if (ds) {
      TControlWait wait(ds, this);
      connected = ds->Connect(connectionName_, connection_);
    }
    if (!connected) {
      // Another report holding the data connections (or another process
      // holding their events) is said as such.
      if (ds && (ds->LastFailure == dfControl || ds->LastFailure == dfCancelled || ds->LastFailure == dfHubHeld)) {
        Failed(this);
        return;
      }
      ErrorBox("Error!  Could not open data connection \"%s\".  Aborting report.", connectionName_);
      AbortReport(this);
      return;
    }
  }
  Opened = ds->UnreadRowsAhead(connection_) && ds->CallCommand(dcOpen, connection_);
  SetActiveFlag(Opened);
  if (!Opened) {
    Failed(this);
    return;
  }
  if (!ds->CallCommand(dcGetCols, connection_)) {
    Failed(this);
    return;
  }
  try {
    ReadColumns();
    ds->CheckBlock();
  } catch (const EDataReply& e) {
    // A column list that cannot be read leaves the view without columns.
    FieldList->Clear();
    BindFields();
    ds->ReplyDamaged = true;
    ds->LastFailure = dfDamaged;
    ds->LastError = Format(Trans("Data connection \"%s\": its host's reply cannot be read (%s)."),
                           {connectionName_, std::string(e.what())});
    Failed(this);
  }
}

void TZefaDataView::Close() {
  TZefaBaseDataView::Close();
  if (!Opened) return;
  TZefaDataSystem* ds = System();
  const bool ok = ds && ds->UnreadRowsAhead(connection_) && ds->CallCommand(dcRestore, connection_);
  Opened = !ok;
  SetActiveFlag(Opened);
  if (!ok) Failed(this);
}

void TZefaDataView::AfterReport() {
  if (Opened) Close();
  // Connected without being opened (the open failed) lets go all the same:
  // the connection holds the controller.
  if (connection_->DataEvent || connection_->HoldsControl) {
    if (TZefaDataSystem* ds = System()) ds->Disconnect(connection_);
    connection_->DataEvent = nullptr;
  }
  TZefaBaseDataView::AfterReport();
}

namespace {

// A reply that cannot be read ends the walk as a damaged one.
void Damaged(TZefaDataView* View, TZefaDataSystem* Ds, const EDataReply& E) {
  View->Connection()->Ahead.Clear();
  Ds->ReplyDamaged = true;
  Ds->LastFailure = dfDamaged;
  Ds->LastError = Format(Trans("Data connection \"%s\": its host's reply cannot be read (%s)."),
                         {View->GetConnectionName(), std::string(E.what())});
}

}  // namespace

bool TZefaDataView::ServeRowAhead(int Command) {
  // A plug-in that listens to the commands sees a Next per row: the rows
  // waiting are given back before the next command instead.
  if (DataEventHandler && !DataEventHandler->Editors.empty()) return false;
  TZefaRowsAhead& ahead = connection_->Ahead;
  if (Command == kCurrentRow) {
    // The host's cursor is past the rows waiting; the client's current row
    // is the one served last, which is what the host would write again.
    const TZefaRowsAhead::Entry* e = ahead.Current();
    if (!e) return false;
    EofFlag = false;
    StoreRow(Command, ahead.Data(*e), e->Size);
    return true;
  }
  if (Command != kNextRow || ahead.Pending() == 0) return false;
  const TZefaRowsAhead::Entry& e = ahead.Take();
  EofFlag = e.End;
  if (e.End) StoreRow(Command, nullptr, 0);
  else StoreRow(Command, ahead.Data(e), e.Size);
  return true;
}

void TZefaDataView::GetRow(int Command) {
  TZefaDataSystem* ds = System();
  if (Opened && ds && ServeRowAhead(Command)) return;
  // First starts the walk again wherever the host stands.
  if (Command == kFirstRow) connection_->Ahead.Clear();
  bool ok = Opened && ds && ds->UnreadRowsAhead(connection_);
  if (ok && Command == kNextRow && ds->RowBlocksAllowed(connection_)) {
    if (ds->CallCommand(dcNextRows, connection_)) {
      try {
        ds->ReadRowBlock(connection_->Ahead);
      } catch (const EDataReply& e) {
        EofFlag = true;
        Damaged(this, ds, e);
        Failed(this);
        return;
      }
      connection_->BlocksServed = true;
      ServeRowAhead(Command);
      return;
    }
    // A host of an older build refuses the first block: single rows from now
    // on. Any other failure fails the Next.
    ok = ds->LastFailure == dfRefused && !connection_->Broken && !connection_->BlocksServed;
    if (ok) connection_->BlocksRefused = true;
  }
  if (!ok || !ds->CallCommand(Command, connection_)) {
    EofFlag = true;
    if (!Opened && ds) {
      ds->LastFailure = dfNoHost;
      ds->ReplyDamaged = false;
      ds->LastError = Format(Trans("Data connection \"%s\" is not open."), {connectionName_});
    }
    Failed(this);
    return;
  }
  try {
    EofFlag = ds->ReadByte() != 0;
    if (EofFlag) {
      ds->CheckBlock();
      StoreRow(Command, nullptr, 0);
      return;
    }
    const int32_t size = ds->ReadInt32();
    const uint8_t* row = ds->ReadSpan(size);
    StoreRow(Command, row, size);
    // A block cut short while the row was read gave zeros: not a row.
    ds->CheckBlock();
  } catch (const EDataReply& e) {
    EofFlag = true;
    Damaged(this, ds, e);
    Failed(this);
  }
}

namespace {

// The typed value of a filter entry, from the field component attached to it.
void WriteTypedValue(TZefaDataSystem* ds, TObject* Attached) {
  auto* f = dynamic_cast<TZefaDataField*>(Attached);
  const int32_t type = f ? f->DataType() : 0;
  ds->WriteInt32(type);
  if (!f) return;
  switch (type & 0x7F) {
    case 1: ds->WriteInt32(f->AsInteger()); break;
    case 2: ds->WriteByte(f->AsBoolean() ? 1 : 0); break;
    case 3: ds->WriteExtended(f->AsFloat()); break;
    case 4: case 5: ds->WriteInt64(f->AsCurrency().Value); break;
    case 6: case 7: case 8: ds->WriteDouble(f->AsDateTime()); break;
    default: break;
  }
}

}  // namespace

void TZefaDataView::SetFilter(TStringList* List) {
  if (ReplayRow) return;
  Open();
  TZefaDataSystem* ds = System();
  if (!Opened || !ds) return;
  bool ok = ds->UnreadRowsAhead(connection_);
  if (ok) {
    try {
      ds->StartData(connection_);
      ds->WriteInt32(dcSetFilter);
      for (int i = 0; i < List->Count(); ++i) {
        ds->WriteString(List->Get(i));
        if (i % 3 == 2) WriteTypedValue(ds, List->GetObject(i));
      }
      ok = ds->CallCommand(0, connection_);
    } catch (const EDataReply&) {
      // A filter too large for the block is not sent at all.
      ok = false;
      ds->LastError = Format(Trans("Data connection \"%s\": the filter is too large for the data block."),
                             {connectionName_});
    }
  }
  if (!ok) Failed(this);
}

void TZefaDataView::SetSort(TStringList* List) {
  if (ReplayRow) return;
  Open();
  TZefaDataSystem* ds = System();
  if (!Opened || !ds) return;
  bool ok = ds->UnreadRowsAhead(connection_);
  if (ok) {
    try {
      ds->StartData(connection_);
      ds->WriteInt32(dcSetSort);
      for (int i = 0; i < List->Count(); ++i) ds->WriteString(List->Get(i));
      ok = ds->CallCommand(0, connection_);
    } catch (const EDataReply&) {
      ok = false;
      ds->LastError = Format(Trans("Data connection \"%s\": the sort is too large for the data block."),
                             {connectionName_});
    }
  }
  if (!ok) Failed(this);
}

void TZefaDataView::GetFields(TStringList* List) {
  TZefaDataSystem* ds = System();
  if (!ds) return;
  // Connected to a host of another process, the record holds control until
  // the disconnect below.
  if (!ds->Connect(connectionName_, connection_)) return;
  TScopeGuard disconnect([&] {
    ds->Disconnect(connection_);
    connection_->DataEvent = nullptr;
  });
  if (!ds->CallCommand(dcOpen, connection_)) {
    Failed(this);
    return;
  }
  if (!ds->CallCommand(dcGetCols, connection_)) {
    Failed(this);
  } else {
    try {
      for (const TZefaColumnDescription& c : ds->ReadColumnList()) {
        auto info = MakeOwned<TZefaDataFieldInfo>();
        info->FieldName = c.Name;
        info->DataType = c.Type;
        info->Width = c.Width;
        info->FullName = c.FullName;
        info->Description = c.Description;
        List->AddObject(c.Name, info.release());
      }
    } catch (const EDataReply&) {
      ds->ReplyDamaged = true;
      Failed(this);
    }
  }
  if (!ds->CallCommand(dcRestore, connection_)) Failed(this);
}

void TZefaDataView::AssignTo(TPersistent* Dest) {
  auto* d = dynamic_cast<TZefaDataView*>(Dest);
  if (!d) {
    TZefaBaseDataView::AssignTo(Dest);
    return;
  }
  const std::string name = Name();
  SetName("");
  d->SetName(name);
  d->SetTag(GetTag());
}

TZefaDataView* CreateDataView(TZefaProjectManager* Project, TZefaDataConnection* Connection) {
  auto* view = dynamic_cast<TZefaDataView*>(Project->NewDataObject(TZefaDataView::StaticClass()));
  if (!view) return nullptr;
  view->SetConnectionName(Connection->Name);
  view->Connection()->Assign(*Connection);
  CreateFields(view, nullptr, nullptr, true);
  return view;
}

void DefineDirectDataViewProps() {
  auto& ci = const_cast<TClassInfo&>(TZefaDataView::StaticClass());
  if (!ci.OwnProps().empty()) return;
  ci.AddProp(MakeProp<&TZefaDataView::GetConnectionName, &TZefaDataView::SetConnectionName>("ConnectionName",
                                                                                              TypeInfoString()));
}

void DirectDataViewRegister() {
  RegisterZefaComponents("", {&TZefaDataView::StaticClass()});
  RegisterZefaModuleClasses("ZFData", {&TZefaDataView::StaticClass()});
  RegisterZefaDataObject("Direct Data View", &TZefaDataView::StaticClass());
  DataEventHandler = dynamic_cast<TZefaDataEventHandler*>(RegisterZefaEventHandler(TZefaDataEventHandler::StaticClass()));
  RegisterZefaProperties(&TZefaDataView::StaticClass(), "ConnectionName", "", "", "");
  SetPropDesc(&TZefaDataView::StaticClass(), "ConnectionName",
              Trans("Defines the data connection that this dataview is attached to.  This property is initialized "
                    "when the dataview is created and should not normally be modified."));
}

void InitZFDirectDataViewUnit() {
  DataControlProcs.MarkRefresh = [] {
    if (ZefaDataSystem) ZefaDataSystem->AutoUpdate = true;
  };
  DefineDirectDataViewProps();
  if (!DataConnectManager) DataConnectManager = new TDataConnectManager;
  RegisterProc("ZFCL", DirectDataViewRegister);
}

void FinalizeZFDirectDataViewUnit() {
  if (ZefaDataSystem) ZefaDataSystem->free();
  ZefaDataSystem = nullptr;
  delete DataConnectManager;
  DataConnectManager = nullptr;
}

}  // namespace zefa
