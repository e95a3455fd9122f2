/*
 * Holds process-wide state: the program's folder and name, the temporary folder, one cursor object
 * and two shared texts. The folder and name strings are empty until InitQDSystemUnit runs, and the
 * cursor is null outside its init and finalize calls.
 */
#include "runtime/model/support_units.h"

#include "platform/file_io.h"
#include "platform/program_info.h"

namespace zefa {

namespace {
std::string gProgramFolder, gProgramName, gTempFolder, gStreamText, gStringsText;
TQDCursor* gCursor = nullptr;
}  // namespace

const std::string& ProgramFolder() { return gProgramFolder; }
const std::string& ProgramName() { return gProgramName; }
const std::string& TempFolder() { return gTempFolder; }
TQDCursor* QDCursor() { return gCursor; }
std::string& QDStreamText() { return gStreamText; }
std::string& QDStringsText() { return gStringsText; }

void InitQDSystemUnit() {
  const std::string exe = platform::ExecutablePath();
  const auto slash = exe.rfind('/');
  gProgramFolder = slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? exe : exe.substr(slash + 1);
  // For "/opt/app/tool.v2.bin" the folder is "/opt/app/" and the name "tool.v2": only the last
  // extension goes, and a leading dot does not count as one.
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  gProgramName = name;
  gTempFolder = platform::TempDirectory();
  if (gTempFolder.empty() || gTempFolder.back() != '/') gTempFolder += '/';
}

void InitQDCursorUnit() {
  if (!gCursor) gCursor = Create<TQDCursor>();
}

void FinalizeQDCursorUnit() { FreeAndNil(gCursor); }

void FinalizeQDStreamUnit() { gStreamText.clear(); }

void FinalizeQDStringsUnit() { gStringsText.clear(); }

}  // namespace zefa
