/*
 * Builds the damaged-file message from a translated sentence, falling back to the untranslated
 * one.
 */
#include "runtime/classes/damaged_file.h"

#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/translation.h"

namespace zefa {

std::string DamagedFileText(const std::string& FileName, const std::string& Detail) {
  std::string detail = Detail;
  // "bad header" gains a full stop, "bad header." keeps its one.
  if (detail.empty() || detail.back() != '.') detail += '.';
  static const char* const kSentence = "The file \"%s\" is damaged or incomplete: %s";
  try {
    return Format(Trans(kSentence), {FileName, detail});
  } catch (const EConvertError&) {
    // Reached when the translation's placeholders do not suit the arguments.
    return Format(kSentence, {FileName, detail});
  }
}

}  // namespace zefa
