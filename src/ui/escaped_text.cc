/*
 * Copies at most 64 bytes, writes each unsafe byte as a backslash and three octal digits, and adds
 * "..." when bytes were left out.
 */
#include "src/ui/escaped_text.h"

#include <cstdio>

std::string escaped_text(const std::string& text) {
  constexpr size_t shown_bytes = 64;
  std::string shown;
  size_t count = 0;
  for (; count < shown_bytes && count < text.size(); ++count) {
    auto byte = static_cast<unsigned char>(text[count]);
    if (byte < 0x20 || byte > 0x7e || byte == '\\' || byte == '"') {
      // A backslash, three digits and a NUL: 0377 is the largest byte, so three digits always
      // suffice.
      char escape[5];
      (void)snprintf(escape, sizeof escape, "\\%03o", byte);
      shown += escape;
    } else {
      shown += static_cast<char>(byte);
    }
  }
  if (count < text.size())
    shown += "...";
  return shown;
}
