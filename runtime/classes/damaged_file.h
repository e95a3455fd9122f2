// The words for a file that opened but does not read: projects and
// snapshots alike name the file and blame its content, so that the user
// knows which file and that it is the file's fault, not the program's.
#pragma once
#include <string>

namespace zefa {

// "The file "<FileName>" is damaged or incomplete: <Detail>." with the
// reader's own words as Detail, for whoever looks into it. The sentence is
// translated before the name goes in; a translation that does not take the
// name falls back to the original sentence.
std::string DamagedFileText(const std::string& FileName, const std::string& Detail);

}  // namespace zefa
