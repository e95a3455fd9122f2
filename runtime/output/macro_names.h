// The names of the macros 0-15, as data texts call them ("Report.CurrentPage")
// and as the designer shows a macro token; index k is macro number k. Macros
// 16-35 are the report's macro strings.
#pragma once

namespace zefa {

extern const char* const kReportVarNames[16];

}  // namespace zefa
