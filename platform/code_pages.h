// Text in a code page the system's converter knows by name (a DBF table's
// "CP850", "ISO-8859-2", ...) turned into UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace zefa::platform {

// Text converted from CodePage to UTF-8 into Out; false (Out unspecified)
// when the code page is unknown or the text is not valid in it.
bool CodePageTextToUtf8(const std::string& CodePage, std::string_view Text, std::string& Out);

}  // namespace zefa::platform
