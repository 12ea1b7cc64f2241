#include "json.h"

#include <cstdint>
#include <cstdio>

namespace pbo_tool {
namespace {

// Length of the valid UTF-8 sequence at `p` (at most `left` bytes), or 0
// when none starts there. Overlong forms, surrogates and code points above
// U+10FFFF are not valid.
size_t Utf8Length(const unsigned char* p, size_t left) {
  const unsigned char b = p[0];
  size_t n = 0;
  uint32_t min = 0;
  uint32_t cp = 0;
  // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 and above would lie past
  // U+10FFFF, so none of them starts a sequence.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, min = 0x80, cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, min = 0x800, cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, min = 0x10000, cp = b & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is not valid.
  if (left < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Example: E0 80 80 decodes to 0, which is below min 0x800, so it is an overlong form and is
  // rejected.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void AppendEscape(std::string* out, unsigned code) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", code);
  *out += text;
}

}  // namespace

void AppendJsonString(std::string* out, const std::string& bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  *out += '"';
  for (size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      if (b == '"') {
        *out += "\\\"";
      } else if (b == '\\') {
        *out += "\\\\";
      } else if (b < 0x20 || b == 0x7F) {
        AppendEscape(out, b);
      } else {
        *out += static_cast<char>(b);
      }
      ++i;
      continue;
    }
    const size_t len = Utf8Length(p + i, n - i);
    if (len == 0) {
      AppendEscape(out, b);
      ++i;
    } else {
      out->append(bytes, i, len);
      i += len;
    }
  }
  *out += '"';
}

}  // namespace pbo_tool
