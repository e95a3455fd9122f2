// The query builder's and the data connection dialogs' part of the designer
// library's start-up. Runs once per process.
#include "designer/tools/data_connection_timeout.h"

namespace zefa::designer {

void QueueQueryBuilderRegisters() { InstallTimeoutDialog(); }

}  // namespace zefa::designer
