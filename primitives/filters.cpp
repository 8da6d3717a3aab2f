#include "primitives/primitives.h"

namespace matchproof {

WideString keepDigits(WideString text) {
  WideString result;
  result.reserve(text.size());
  for (char16_t c : text) {
    if (c >= u'0' && c <= u'9') result.push_back(c);
  }
  return result;
}

WideString keepAlphanumerics(WideString text) {
  WideString result;
  result.reserve(text.size());
  for (char16_t c : text) {
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      result.push_back(asciiUpper(c));
    }
  }
  return result;
}

WideString toUpperCopy(WideString text) {
  WideString result;
  result.reserve(text.size());
  for (char16_t c : text) {
    if (c == 0) break;
    result.push_back(asciiUpper(c));
  }
  return result;
}

}  // namespace matchproof
