#ifndef LEAFSWEEP_PKG_PACKAGE_TOOL_H
#define LEAFSWEEP_PKG_PACKAGE_TOOL_H

#include <string>

#include "src/pkg/process.h"

// What a query of the package tool answered: how it ran, and its output,
// read whole; empty unless read_error and start_error are 0. It may hold
// NULs. The caller looks at errors and keeps them for the user
// (keep_tool_words).
struct query_answer : query_run {
  std::string output;
};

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
