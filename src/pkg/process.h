#ifndef LEAFSWEEP_PKG_PROCESS_H
#define LEAFSWEEP_PKG_PROCESS_H

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>

// Every child of the program is started, waited for and read here: argv[0]
// is the absolute path to execute, the words go to it unchanged, and no
// shell is involved.
//
// Every child gets one and the same environment, child_environment: PATH
// and nothing else. The package tool takes each setting of its
// configuration file from an environment variable of the same name as well,
// its database directory among them, so a query that saw the program's
// environment could look at another database than the delete command that
// follows it. PATH is none of its settings; the tool hands it on to the
// package scripts it runs, and the programs they start need it.
extern const char* const child_environment[];

// How a child ended, decoded once from its wait status.
struct child_exit {
  enum class kind {
    exited,   // code is its exit status
    killed,   // code is the signal's number
    unknown,  // no status could be had
  };
  kind how = kind::unknown;
  int code = 0;

  static child_exit exited(int status) { return {kind::exited, status}; }
  static child_exit killed(int signal) { return {kind::killed, signal}; }
  static child_exit from_wait_status(int wait_status);

  bool succeeded() const { return how == kind::exited && code == 0; }
  bool exited_with(int status) const { return how == kind::exited && code == status; }
};

// Starts argv[0] with the given words and child_environment. Each of
// stdin_fd, stdout_fd and stderr_fd that is not -1 becomes that standard
// stream of the child; the others are inherited. If a stream cannot be set
// up or the program cannot be executed, the child writes
// "ERROR: <errno>!" to standard error and exits with status 1. Returns the
// child's process id, or -1 when no child could be created.
pid_t start_child(const char* const argv[], int stdin_fd, int stdout_fd, int stderr_fd);

// Waits until the child has terminated and tells how it ended.
child_exit wait_for_child(pid_t pid);

// Runs argv with the program's own standard streams, the terminal, and
// waits until it has ended. Meanwhile ^C and ^\ are the child's alone: they
// stop the tool, as the user means them to, and the program lives on to
// tell what the tool left undone, as system(3) does. The child starts with
// the actions the program had for them. started tells whether a child was
// created.
child_exit run_on_terminal(const char* const argv[], bool* started);

// Reads a query's standard output: 0 once it has read what it needs, or
// the errno value of what failed.
using output_reader = int (*)(FILE* in, void* context);

// The longest line of a query's output that the program takes in, without
// its line feed. No package's line comes near it; a longer one is a tool
// gone wrong, and holding it would cost memory without end. A reader leaves
// such a line out, or gives up on the whole output with
// line_too_long.
constexpr size_t tool_line_limit = size_t{64} * 1024;
// What a reader returns for an output that holds a line longer than
// tool_line_limit; no read of a pipe fails with it.
constexpr int line_too_long = EOVERFLOW;

// A query run to its end.
struct query_run {
  int start_error = 0;  // the errno value when it could not be started, or 0
  int read_error = 0;   // what the reader returned: 0 when it read its output
  child_exit exit;
  bool wrote_errors = false;  // whether it wrote on standard error
  // What it wrote there, at most tool_message_limit + 1 bytes; empty also
  // when they could not be held, and then kept for the user already.
  std::string errors;
};

// Runs a query of the package tool and hands its standard output to read.
// While the output is read a resize does not interrupt the reads
// (resize_hold), so no reader takes a resize for the end of the output.
// The pipe is closed once read returns: a tool that still writes then gets
// SIGPIPE, or EPIPE, and its exit status tells of that, not of its answer.
//
// The query reads nothing: its standard input is /dev/null, never the
// terminal that the dialog library holds, so a tool that wants to ask a
// question learns that it cannot. What it writes on standard error goes to
// an unlinked file of the program's, and comes back in errors once it has
// ended, for its caller to look at and keep (keep_tool_words). A second
// pipe would stall a tool that fills it while the program waits on the
// first.
query_run run_query(const char* const argv[], output_reader read, void* context);

#endif
