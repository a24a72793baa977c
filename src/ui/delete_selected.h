#ifndef LEAFSWEEP_UI_DELETE_SELECTED_H
#define LEAFSWEEP_UI_DELETE_SELECTED_H

#include <vector>

#include "src/pkg/process.h"
#include "src/pkg/run_result.h"

// How a pass's delete went: what the run does next, and whether a delete
// command ran and failed, which makes the run fail however it goes on.
struct deletion {
  run_result next;
  bool command_failed;
};

// Deletes the ticked packages that are still leaves, and for which pkg's
// own dry run removes nothing else, with the delete command
// (build_delete_argv), run in the plain terminal, and waits for it. A
// notice first names the ticked packages that are kept, and why; leaving it
// otherwise than with OK deletes nothing and stops the run. Next is go_on
// once the command ran, or nothing was left to delete; after a failed
// command that deleted none of its packages it is stop_run. Otherwise the
// user has been told why nothing ran, and next says how the run ends.
deletion delete_selected(const std::vector<const char*>& ticked);

// Whether the user should read the tool's output before the screen returns:
// after a failure or a death by signal, and when the outcome is unknown.
bool needs_enter_prompt(child_exit exit);

#endif
