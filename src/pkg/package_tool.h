#ifndef LEAFSWEEP_PKG_PACKAGE_TOOL_H
#define LEAFSWEEP_PKG_PACKAGE_TOOL_H

#include <cstdio>
#include <string>

#include "src/pkg/process.h"

// What a query of the package tool answered: how it ran, and its output,
// read whole; empty unless read_error and start_error are 0. It may hold
// NULs. The caller looks at errors and keeps them for the user
// (keep_tool_words).
struct query_answer : query_run {
  std::string output;
};

// Reads a stream to its end into the std::string output, an output_reader.
// An output with a line longer than tool_line_limit is no answer the
// program can understand: the reading stops there with line_too_long.
int read_whole(FILE* in, void* output);

// The line for standard error when an answer of the last look held a line
// longer than tool_line_limit (read_error is line_too_long): nothing is
// deleted, as for any answer not understood.
inline constexpr char answer_too_long_line[] =
    "Could not tell what pkg would delete: a line of its answer was longer than 64 KiB.\n";
static_assert(tool_line_limit == size_t{64} * 1024, "answer_too_long_line names the limit");

// The package tool as the last look and the queries around it see it: a
// command line in, an answer out. The program runs pkg; the tests answer
// from a table of their own and record each call.
class package_tool {
 public:
  virtual ~package_tool() = default;
  // Runs argv, whose first word is the tool (command_lines.h) and which
  // ends with a null pointer, to its end.
  virtual query_answer query(const char* const argv[]) = 0;
};

// The package tool itself, run as a child of the program.
class pkg_process : public package_tool {
 public:
  query_answer query(const char* const argv[]) override;
};

#endif
