#include "src/pkg/leaf_query.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "src/pkg/command_lines.h"
#include "src/pkg/tool_messages.h"

leaf_query_result leaf_query_outcome(const query_run& run) {
  // A tool that dies from a signal has failed as surely as one that exits
  // with an error.
  return {run.start_error, run.read_error, !run.exit.succeeded()};
}

namespace {

struct taker {
  leaf_line_taker take;
  void* context;
};

int read_streamed(FILE* in, void* context) {
  const auto& to = *static_cast<const taker*>(context);
  return read_leaf_output(in, to.take, to.context);
}

}  // namespace

leaf_query_result run_leaf_query(leaf_line_taker take, void* context) {
  const fixed_line argv = leaf_query_line(leaf_column::comment);
  taker to{take, context};
  const query_run run = run_query(argv.data(), read_streamed, &to);
  keep_tool_words(run.errors);
  return leaf_query_outcome(run);
}

const char* leaf_query_failure_line(const leaf_query_result& result, char* buffer, size_t size) {
  if (result.start_error != 0)
    return "Error executing pkg.\n";
  if (result.read_error == 0)
    return "pkg returned an error.\n";
  (void)snprintf(buffer, size, "Could not read the whole list of leaf packages: %s.\n", strerror(result.read_error));
  return buffer;
}

void report_leaf_query_failure(const leaf_query_result& result) {
  // The tool's own words come first: they tell why. No memory is needed to
  // say so, whatever has run out.
  write_tool_messages();
  char line[leaf_query_failure_size];
  (void)fputs(leaf_query_failure_line(result, line, sizeof line), stderr);
}
