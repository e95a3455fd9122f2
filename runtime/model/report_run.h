// A host's report run in one call: a report of a loaded project printed into
// a snapshot in memory, which a renderer then writes into an output file.
#pragma once
#include <cstdint>
#include <string>

namespace zefa {

class TPKRender;
class TZefaProjectManager;
class TZefaReport;

// The report a host names: the first whose full name or name is Name (case
// ignored), or the active report when Name is empty. EZefaException when
// there is none.
TZefaReport& ReportToRun(TZefaProjectManager& Project, const std::string& Name);

struct TReportRunResult {
  // The job's title: the report's full name, else its name.
  std::string Title;
  int32_t Pages = 0;
};

// Executes the report that ReportToRun finds (a private copy prints, as
// always) into a snapshot in memory, then has Renderer write OutputFileName
// from it. Nothing is written when the report cannot be found or run.
TReportRunResult RunReportToFile(TZefaProjectManager& Project, const std::string& ReportName, TPKRender& Renderer,
                                 const std::string& OutputFileName);

}  // namespace zefa
