/*
 * Reads a query's output into one heap buffer, up to a given byte count, and splits such a text
 * into lines.
 */
#include "src/pkg/tool_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

tool_text read_tool_text(FILE* in, size_t most) {
  char chunk[1024];
  char* text = nullptr;
  size_t length = 0;
  size_t capacity = 0;
  size_t count;
  // The min keeps the last fread from going past most bytes.
  while (length < most && (count = fread(chunk, 1, std::min(sizeof chunk, most - length), in)) > 0) {
    if (length + count + 1 > capacity) {
      // Doubles the buffer, or grows it to exactly what this chunk needs when doubling falls
      // short. From 0, a 1024-byte chunk asks for 1025 bytes, and the next chunk asks for 2050.
      size_t wanted = capacity * 2 > length + count + 1 ? capacity * 2 : length + count + 1;
      char* grown = static_cast<char*>(realloc(text, wanted));
      if (grown == nullptr) {
        free(text);
        return {nullptr, 0, ENOMEM};
      }
      text = grown;
      capacity = wanted;
    }
    memcpy(text + length, chunk, count);
    length += count;
    text[length] = '\0';
  }
  // fread gives 0 both at the end and on a read error; an output cut short
  // by an error must not pass for the whole one.
  if (length < most && !feof(in)) {
    int error = errno != 0 ? errno : EIO;
    free(text);
    return {nullptr, 0, error};
  }
  // An empty stream, or a most of 0, returns a null text with length 0 and no error.
  return {text, length, 0};
}

std::vector<std::string> lines_of(const char* text) {
  std::vector<std::string> lines;
  while (*text != '\0') {
    const char* end = strchr(text, '\n');
    size_t length = end != nullptr ? static_cast<size_t>(end - text) : strlen(text);
    lines.emplace_back(text, length);
    // Steps past the line feed, so "a\nb" gives two lines and "a\n" gives one, with no empty line
    // after it.
    text += length + (end != nullptr ? 1 : 0);
  }
  return lines;
}
