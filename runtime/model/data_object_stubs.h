// Minimal stand-ins for data-object classes that the project file and the
// report name before the data layer exists: the direct data view that an
// older file's kind-2 item creates, the base of data views that components
// reference, and the base of security controls. Each carries only its
// identity; the data layer replaces this file with the real classes.
#pragma once
#include "runtime/model/zefa_project_item.h"

namespace zefa {

class TZefaBaseDataView : public TZefaDataObject {
  ZF_CLASS(TZefaBaseDataView)
 public:
  using TZefaDataObject::TZefaDataObject;
};

class TZefaDataView : public TZefaBaseDataView {
  ZF_CLASS(TZefaDataView)
 public:
  using TZefaBaseDataView::TZefaBaseDataView;
};

class TZefaBaseSecurity : public TZefaDataObject {
  ZF_CLASS(TZefaBaseSecurity)
 public:
  using TZefaDataObject::TZefaDataObject;
};

}  // namespace zefa
