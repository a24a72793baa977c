#include "src/pkg/query_description.h"

#include <cstdio>

#include "src/pkg/command_lines.h"
#include "src/pkg/process.h"
#include "src/pkg/tool_messages.h"

namespace {

// Reads no more than the Help box shows, so that a description of any size
// costs no more memory than that.
int read_text(FILE* in, void* text) {
  *static_cast<tool_text*>(text) = read_tool_text(in, description_limit + 1);
  return static_cast<tool_text*>(text)->error;
}

}  // namespace

tool_text query_description(const char* name) {
  (void)fflush(stdout);
  const fixed_line argv = description_line(name);
  tool_text text{nullptr, 0, 0};
  const query_run run = run_query(argv.data(), read_text, &text);
  keep_tool_words(run.errors);
  if (run.start_error != 0)
    text.error = run.start_error;
  return text;
}
