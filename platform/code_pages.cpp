#include "platform/code_pages.h"

#include <iconv.h>

namespace zefa::platform {

bool CodePageTextToUtf8(const std::string& CodePage, std::string_view Text, std::string& Out) {
  iconv_t cd = iconv_open("UTF-8", CodePage.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Four bytes of UTF-8 at most for each byte of a single-byte code page.
  Out.assign(Text.size() * 4, '\0');
  char* in = const_cast<char*>(Text.data());
  size_t inLeft = Text.size(), outLeft = Out.size();
  char* o = Out.data();
  const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return false;
  Out.resize(Out.size() - outLeft);
  return true;
}

}  // namespace zefa::platform
