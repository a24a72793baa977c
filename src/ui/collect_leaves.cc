#include "src/ui/collect_leaves.h"

#include <cstdio>

#include "src/pkg/leaf_line.h"
#include "src/pkg/leaf_query.h"
#include "src/ui/dialog_screen.h"

run_result collect_leaves(int pass, leaf_list* leaves) {
  dialog_screen screen;
  dialog_msgbox(nullptr, "Searching for leaves", 5, 23, 0);
  (void)fflush(stdout);

  leaf_query_result query = run_leaf_query(offer_leaf, leaves);
  // A list that lacks leaves is never shown as if it were the whole one,
  // and an empty answer from a tool that failed is not "no leaves".
  if (query.start_error != 0 || query.read_error != 0 || (query.tool_failed && leaves->empty())) {
    screen.close();
    report_leaf_query_failure(query);
    return run_result::run_failed;
  }

  screen.blank();
  if (!leaves->empty())
    return run_result::go_on;
  if (pass != 0)
    dialog_msgbox(nullptr, "No new leaves found", 5, 23, 1);
  else
    dialog_msgbox(nullptr, "No leaves found", 5, 19, 1);
  return run_result::stop_run;
}
