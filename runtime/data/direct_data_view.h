// The direct data view's helpers: making a view from a listed connection, and
// the unit's start-up.
#pragma once

#include "runtime/model/data_objects.h"

namespace zefa {

class TZefaDataConnection;
class TZefaProjectManager;

// A new direct data view of Project for a listed connection, with a field
// component per column the host reports.
TZefaDataView* CreateDataView(TZefaProjectManager* Project, TZefaDataConnection* Connection);

void DefineDirectDataViewProps();
void DirectDataViewRegister();

}  // namespace zefa
