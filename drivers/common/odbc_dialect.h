// The SQL dialect of the back end behind an ODBC connection, for the
// parameter scanner.
#pragma once
#include <sql.h>

#include "runtime/data/links/sql_params.h"

namespace zefa {

// By the product the driver reports; for PostgreSQL also whether plain
// literals take backslash escapes (standard_conforming_strings), taken as
// they would when the server does not say.
TSqlDialect OdbcDialect(SQLHDBC Connection);

}  // namespace zefa
