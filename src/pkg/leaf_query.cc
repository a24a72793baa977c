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

// The leaves that the checklist's leaf queries of the run left out for the
// length of their lines, and not yet told.
size_t left_out_count = 0;

struct taker {
  leaf_line_taker take;
  void* context;
  size_t too_long;
};

int read_streamed(FILE* in, void* context) {
  auto& to = *static_cast<taker*>(context);
  return read_leaf_output(in, to.take, to.context, &to.too_long);
}

}  // namespace

leaf_query_result run_leaf_query(leaf_line_taker take, void* context) {
  const fixed_line argv = leaf_query_line(leaf_column::comment);
  taker to{take, context, 0};
  const query_run run = run_query(argv.data(), read_streamed, &to);
  keep_tool_words(run.errors);
  left_out_count += to.too_long;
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

const char* left_out_line(size_t count, char* buffer, size_t size) {
  static_assert(tool_line_limit == size_t{64} * 1024, "the line names the limit");
  if (count == 0)
    return "";
  if (count == 1)
    return "1 leaf package was left out: its line from pkg was longer than 64 KiB.\n";
  (void)snprintf(buffer, size, "%zu leaf packages were left out: their lines from pkg were longer than 64 KiB.\n",
                 count);
  return buffer;
}

void write_left_out_line() {
  char line[left_out_line_size];
  (void)fputs(left_out_line(left_out_count, line, sizeof line), stderr);
  left_out_count = 0;
}
