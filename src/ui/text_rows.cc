/*
 * Counts rows by walking the text word by word, tracking columns used on the current line and
 * starting a new line whenever a word would overflow it.
 */
#include "src/ui/text_rows.h"

#include <algorithm>
#include <cstring>

int wrapped_rows(const char* text, int width) {
  width = std::max(width, 1);
  int lines = 1;
  int used = 0;
  for (const char* c = text; *c != '\0';) {
    if (*c == '\n') {
      ++lines;
      used = 0;
    }
    if (*c == '\n' || *c == ' ') {
      ++c;
      continue;
    }
    const int length = static_cast<int>(strcspn(c, " \n"));
    int word = length;
    if (used != 0 && used + 1 + word > width) {
      ++lines;
      used = 0;
    }
    // A word wider than a line fills lines of its own.
    for (; used == 0 && word > width; word -= width)
      ++lines;
    used += (used != 0 ? 1 : 0) + word;
    c += length;
  }
  return lines;
}
