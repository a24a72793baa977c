#ifndef LEAFSWEEP_PKG_LEAF_QUERY_H
#define LEAFSWEEP_PKG_LEAF_QUERY_H

#include <cstddef>

#include "src/pkg/leaf_line.h"
#include "src/pkg/process.h"

// How a run of the leaf query went.
struct leaf_query_result {
  int start_error;   // the errno value when it could not be started, or 0
  int read_error;    // the errno value when its output was not read whole, or 0
  bool tool_failed;  // it exited with a status other than 0, or died
};

// How a run of the leaf query went, from how the query ran.
leaf_query_result leaf_query_outcome(const query_run& run);

// Runs the checklist's leaf query (leaf_query_line), the packages that
// nothing depends on and that are not locked, and hands each line of its
// output, as it comes, to take. The lines too long to take are counted
// for the run's left-out line (write_left_out_line).
leaf_query_result run_leaf_query(leaf_line_taker take, void* context);

// The line that tells why a run of the leaf query failed: it could not be
// started, its output was not read whole, or it failed. It may be written
// into buffer, of size bytes; leaf_query_failure_size is enough.
constexpr size_t leaf_query_failure_size = 256;
const char* leaf_query_failure_line(const leaf_query_result& result, char* buffer, size_t size);

// Writes to standard error why a run of the leaf query failed: what the
// tool wrote there, then whether it could not be started, its output was
// not read whole, or it failed.
void report_leaf_query_failure(const leaf_query_result& result);

// The line that says that count leaves were left out of the checklist for
// the length of their lines, written into buffer, of size bytes;
// left_out_line_size is enough. "" for none.
constexpr size_t left_out_line_size = 128;
const char* left_out_line(size_t count, char* buffer, size_t size);

// Writes the left-out line for the checklist's leaf queries of the run so
// far to standard error, if they left any out, and forgets them. The run
// writes it once it ends, with what the tool wrote on standard error
// (write_tool_messages), before its last line.
void write_left_out_line();

#endif
