#include "src/ui/run_driver.h"

#include <search.h>
#include <sysexits.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "src/pkg/database_access.h"
#include "src/pkg/heap.h"
#include "src/pkg/leaf_list.h"
#include "src/pkg/leaf_query.h"
#include "src/pkg/package_tool.h"
#include "src/pkg/query_description.h"
#include "src/pkg/run_result.h"
#include "src/pkg/tool_check.h"
#include "src/pkg/tool_messages.h"
#include "src/pkg/tool_path.h"
#include "src/ui/checklist_items.h"
#include "src/ui/checklist_size.h"
#include "src/ui/collect_leaves.h"
#include "src/ui/delete_selected.h"
#include "src/ui/dialog_screen.h"
#include "src/ui/escaped_text.h"
#include "src/ui/help_text.h"
#include "src/ui/standard_streams.h"
#include "src/ui/terminal_check.h"
#include "src/ui/terminal_type.h"

namespace {

// Shows the long description of the highlighted package in a box of the
// open checklist screen, or why it could not be read.
void show_description(const checklist_items& list, int current, int rows, int columns) {
  if (current < 0 || current >= list.count())
    return;
  const DIALOG_LISTITEM& item = list.items()[current];
  tool_text found = query_description(item.name);
  std::unique_ptr<char, free_deleter> text(found.text);
  // Part of a description must not pass for the whole of it.
  char failure[160];
  if (found.error != 0) {
    (void)snprintf(failure, sizeof failure, "Could not read the package's description: %s.", strerror(found.error));
  } else if (text == nullptr) {
    return;
  } else {
    prepare_description(text.get());
  }
  dialog_vars.help_button = FALSE;
  dialog_msgbox(item.help, found.error != 0 ? failure : text.get(), rows - 4, columns - 4, 1);
  dialog_vars.help_button = TRUE;
}

const char checklist_prompt[] =
    "These are the leaf packages installed on your system\n"
    "Chose the packages to deinstall. Help will display the package description.";

// Lets the user tick the packages to delete. go_on on OK, stop_run on any
// other way out of the checklist, run_failed when the terminal is too small
// for it.
run_result choose_leaves(const checklist_items& list) {
  dialog_screen screen;
  // The size is taken once a pass; a resize shows from the next pass on.
  int rows = getmaxy(stdscr);
  int columns = getmaxx(stdscr);
  dialog_vars.help_button = TRUE;
  dialog_vars.item_help = TRUE;
  int current = 0;
  run_result outcome;
  for (;;) {
    // In a smaller terminal the dialog library ends the whole process when
    // the list does not fit, and draws the buttons over the list where the
    // ticks cannot be read when it barely fits. The library fits the box
    // into a terminal made smaller during Help, so that size counts too.
    int shown_rows = std::min(rows, getmaxy(stdscr));
    int shown_columns = std::min(columns, getmaxx(stdscr));
    screen_size needed = checklist_needs(checklist_prompt, shown_columns);
    if (shown_rows < needed.rows || shown_columns < needed.columns) {
      screen.close();
      (void)fprintf(stderr, "The terminal is too small for the checklist: it needs at least %d rows and %d columns.\n",
                    needed.rows, needed.columns);
      outcome = run_result::run_failed;
      break;
    }
    int result = dlg_checklist("Welcome to leafsweep.", checklist_prompt, rows - 1, columns, rows - 9, list.count(),
                               list.items(), " X", FLAG_CHECK, &current);
    if (result != DLG_EXIT_HELP) {
      outcome = result == DLG_EXIT_OK ? run_result::go_on : run_result::stop_run;
      break;
    }
    show_description(list, current, rows, columns);
  }
  dialog_vars.help_button = FALSE;
  dialog_vars.item_help = FALSE;
  return outcome;
}

bool wants_next_pass() {
  dialog_screen screen;
  return dialog_yesno(nullptr, "Do you want to process the new leaves packages?", -1, -1) == DLG_EXIT_OK;
}

// One pass: the leaves, the checklist and the delete.
deletion run_pass(int pass) {
  leaf_list leaves;
  run_result result = collect_leaves(pass, &leaves);
  if (result != run_result::go_on)
    return {result, false};
  checklist_items list;
  if (!list.make(leaves)) {
    show_notice("ERROR", "Can not allocate memory for package list!", 5, 45);
    return {run_result::run_failed, false};
  }
  result = choose_leaves(list);
  if (result != run_result::go_on)
    return {result, false};
  std::vector<const char*> ticked;
  try {
    ticked = list.ticked_names();
  } catch (const std::bad_alloc&) {
    show_notice("ERROR", "Can not allocate memory for package list!", 5, 45);
    return {run_result::run_failed, false};
  }
  return delete_selected(ticked);
}

// Runs passes until the user stops or an operation ends the run; tells
// whether a delete command failed on the way.
deletion run_passes() {
  bool failed = false;
  for (int pass = 0;; ++pass) {
    const deletion done = run_pass(pass);
    failed = failed || done.command_failed;
    if (done.next != run_result::go_on)
      return {done.next, failed};
    if (!wants_next_pass())
      return {run_result::stop_run, failed};
  }
}

// Whether pkg would refuse this user the delete, as it does at once when
// the user may not change its database, and so every choice made here;
// says so when it would.
bool database_refused() {
  pkg_process tool;
  const database_access access = check_database_access(tool);
  if (access.answer != database_access::verdict::may_not)
    return false;
  write_tool_messages();
  const std::string line = "leafsweep cannot change pkg's database in " + escaped_text(access.dir) +
                           ": run it as a user who may, usually root.\n";
  (void)fwrite(line.data(), 1, line.size(), stderr);
  return true;
}

}  // namespace

int run_leafsweep() {
  static const char no_table[] = "Cannot create hash table.\n";
  static const char closing[] = "\nProgram Terminated Successfully\n";
  static const char delete_failed[] = "\nA delete command failed; what it left is named above.\n";
  static const char no_terminal[] = "leafsweep needs a terminal: run it from a terminal or the console.\n";
  static const char closed_stream[] =
      "leafsweep has a closed standard stream and cannot open /dev/null in its place: "
      "run it with standard input, output and error open.\n";
  if (!open_closed_standard_streams()) {
    (void)fwrite(closed_stream, 1, sizeof closed_stream - 1, stderr);
    return EXIT_FAILURE;
  }
  if (!has_terminal()) {
    (void)fwrite(no_terminal, 1, sizeof no_terminal - 1, stderr);
    return EXIT_FAILURE;
  }
  std::string type_fault = terminal_type_fault();
  if (!type_fault.empty()) {
    (void)fwrite(type_fault.data(), 1, type_fault.size(), stderr);
    return EXIT_FAILURE;
  }
  // Found missing once the first screen is up, the tool would give a
  // progress box and then a number.
  if (int fault = tool_fault()) {
    (void)fprintf(stderr, "leafsweep cannot run the package tool %s: %s.\n", pkg_tool_path, strerror(fault));
    return EXIT_FAILURE;
  }
  // Every key the leaf query reports in this run goes into this table, so
  // that no package is offered twice.
  if (hcreate(10000) == 0) {
    (void)fwrite(no_table, 1, sizeof no_table - 1, stderr);
    return EX_UNAVAILABLE;
  }
  if (database_refused()) {
    hdestroy();
    return EXIT_FAILURE;
  }
  const deletion run = run_passes();
  hdestroy();
  // No screen is up any more: what the tool wrote during the run is read
  // now, before the last line.
  write_tool_messages();
  write_left_out_line();
  if (run.command_failed) {
    (void)fwrite(delete_failed, 1, sizeof delete_failed - 1, stderr);
    return EXIT_FAILURE;
  }
  if (run.next == run_result::run_failed)
    return EXIT_FAILURE;
  (void)fwrite(closing, 1, sizeof closing - 1, stderr);
  return EXIT_SUCCESS;
}
