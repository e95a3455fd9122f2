/*
 * Holds the single process-wide handler table, empty until form handlers are installed.
 */
#include "runtime/output/job/report_form_hooks.h"

namespace zefa {

TReportFormHandlers ReportFormHandlers;

}  // namespace zefa
