// Small process-wide values filled at unit start-up: the program's folder and
// name, the temporary folder, a cursor object and two scratch texts.
#pragma once
#include <string>
#include <vector>

#include "runtime/classes/object.h"

namespace zefa {

// Folder of the running program, with a trailing '/'.
const std::string& ProgramFolder();
// File name of the running program without folder and extension.
const std::string& ProgramName();
// The system's folder for temporary files ($TMPDIR, else /tmp), with a trailing '/'.
const std::string& TempFolder();

// Made at start-up with an empty list, freed at shutdown.
class TQDCursor : public TObject {
 public:
  std::vector<TObject*> List;
};
TQDCursor* QDCursor();

// Scratch texts cleared at shutdown.
std::string& QDStreamText();
std::string& QDStringsText();

}  // namespace zefa
