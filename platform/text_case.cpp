/*
 * Upper-cases one code point: ASCII by arithmetic, the rest through Qt, values beyond Unicode
 * unchanged.
 */
#include "platform/text_case.h"

#include <QtCore/QChar>

namespace zefa::platform {

char32_t UpperCaseChar(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  if (c > 0x10FFFF) return c;
  return QChar::toUpper(c);
}

}  // namespace zefa::platform
