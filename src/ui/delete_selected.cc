#include "src/ui/delete_selected.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "src/pkg/command_lines.h"
#include "src/pkg/heap.h"
#include "src/pkg/last_look.h"
#include "src/pkg/package_tool.h"
#include "src/pkg/resize_hold.h"
#include "src/pkg/state_query.h"
#include "src/pkg/tool_messages.h"
#include "src/ui/dialog_screen.h"
#include "src/ui/text_rows.h"

bool needs_enter_prompt(child_exit exit) {
  return !exit.succeeded();
}

// Consumes one line of standard input, or whatever is left before its end.
// A resize is not an answer: it waits until the line is in.
static void wait_for_enter() {
  static const char prompt[] = "\n\nPress ENTER to continue... ";
  (void)fwrite(prompt, 1, sizeof prompt - 1, stderr);
  resize_hold hold;
  int c;
  do
    c = getchar();
  while (c != EOF && c != '\n');
}

// A name as the notice may show it: pkg's answer may hold any byte.
static std::string shown_name(const std::string& name) {
  std::string shown = name;
  for (char& c : shown) {
    if (c < 0x20 || c > 0x7e)
      c = '?';
  }
  return shown;
}

// Tells which ticked packages are kept, and why, before anything is
// deleted. True when the user goes on with OK; Escape, or ^D, cancels the
// delete.
static bool show_kept(const std::vector<kept_package>& kept) {
  std::string text = "These ticked packages are not deleted:\n";
  for (const kept_package& k : kept)
    text += "\n" + shown_name(k.name) + ": " + shown_name(reason_words(k));
  dialog_screen screen;
  int widest = 0;
  for (size_t start = 0; start <= text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    widest = std::max(widest, static_cast<int>(end - start));
    start = end + 1;
  }
  // The box holds the text as the dialog library wraps it, inside its
  // borders and margins, one column narrower to err on the safe side; what
  // the screen cannot hold scrolls.
  const int width = std::min(widest + 4, getmaxx(stdscr));
  const int height = std::min(wrapped_rows(text.c_str(), width - 5) + 4, getmaxy(stdscr));
  return dialog_msgbox(nullptr, text.c_str(), height, width, 1) == DLG_EXIT_OK;
}

// The last look, under a box of its own: it may take a while, and the
// screen would stand blank meanwhile. The box is gone when it returns.
static last_look look_under_box(package_tool& tool, const std::vector<const char*>& ticked) {
  dialog_screen screen;
  dialog_msgbox(nullptr, "Checking the ticked packages", 5, 32, 0);
  (void)fflush(stdout);
  return look_before_deleting(tool, ticked);
}

// After a delete command that failed or was stopped: which of the packages
// it named are still installed, in one line before the Enter prompt, since
// pkg's own words may not tell, and stops at the first it cannot delete.
// Returns whether it could tell that every one of them is.
static bool report_still_installed(package_tool& tool, const std::vector<const char*>& names) {
  try {
    package_states states;
    if (query_states(tool, names, &states)) {
      std::string line;
      size_t still = 0;
      for (const char* name : names) {
        if (states.installed.count(name) != 0) {
          line += (line.empty() ? "" : ", ") + shown_name(name);
          ++still;
        }
      }
      line = "Still installed: " + (line.empty() ? std::string("none") : line) + ".\n";
      (void)fputs(line.c_str(), stderr);
      return still == names.size();
    }
  } catch (const std::bad_alloc&) {
  }
  write_tool_messages();
  (void)fputs("Could not tell which ticked packages are still installed.\n", stderr);
  return false;
}

deletion delete_selected(const std::vector<const char*>& ticked) {
  pkg_process tool;
  std::unique_ptr<const char*[], free_deleter> argv;
  std::vector<const char*> deletable;
  try {
    if (ticked.empty()) {
      show_notice(nullptr, "No packages selected", 5, 24);
      return {run_result::stop_run, false};
    }
    last_look look = look_under_box(tool, ticked);
    if (look.outcome != run_result::go_on) {
      write_tool_messages();
      (void)fputs(look.failure.c_str(), stderr);
      (void)fputs("The ticked packages were not deleted.\n", stderr);
      return {look.outcome, false};
    }
    if (!look.kept.empty() && !show_kept(look.kept))
      return {run_result::stop_run, false};
    if (look.deletable.empty())
      return {run_result::go_on, false};
    argv.reset(build_delete_argv(look.deletable, false));
    deletable.swap(look.deletable);
  } catch (const std::bad_alloc&) {
  }
  if (argv == nullptr) {
    show_notice("ERROR", "Can not allocate memory for package list!", 5, 45);
    return {run_result::run_failed, false};
  }

  // The tool talks to the user on the plain terminal.
  if (!isendwin())
    endwin();
  bool started = false;
  const child_exit exit = run_on_terminal(argv.get(), &started);
  argv.reset();
  if (!started) {
    show_notice(nullptr, "Can not fork()", 5, 18);
    return {run_result::run_failed, false};
  }
  if (!needs_enter_prompt(exit))
    return {run_result::go_on, false};
  // When it deleted none of them, it freed no leaf: there is no next pass
  // to offer.
  const bool none_went = report_still_installed(tool, deletable);
  wait_for_enter();
  return {none_went ? run_result::stop_run : run_result::go_on, true};
}
