#ifndef LEAFSWEEP_PKG_TOOL_TEXT_H
#define LEAFSWEEP_PKG_TOOL_TEXT_H

#include <cstdio>
#include <string>
#include <vector>

// The output of a package tool query, as the tool printed it, or its start.
struct tool_text {
  // The output and a NUL, owned by the caller, who releases it with free();
  // null when there is nothing to show.
  char* text;
  // The number of bytes before the closing NUL; the output may hold NULs
  // of its own.
  size_t length;
  // 0, or the errno value of what failed: starting the query, reading its
  // output or storing it. The output was then not read as far as asked,
  // and text is null.
  int error;
};

// Reads a stream into one NUL-terminated heap text: to its end, or until
// it has most bytes. A text of most bytes may be the start of a longer
// output; the rest stays unread.
tool_text read_tool_text(FILE* in, size_t most);

// The lines of an output, without their line feeds; a last line may lack
// its line feed.
std::vector<std::string> lines_of(const char* text);

#endif
