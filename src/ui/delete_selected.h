#ifndef LEAFSWEEP_UI_DELETE_SELECTED_H
#define LEAFSWEEP_UI_DELETE_SELECTED_H

#include <vector>

#include "src/pkg/process.h"
#include "src/pkg/run_result.h"

// Deletes the ticked packages that are still leaves, and for which pkg's
// own dry run removes nothing else, with the delete command
// (build_delete_argv), run in the plain terminal, and waits for it. A
// notice first names the ticked packages that are kept, and why. Returns
// go_on once that is done, also when the command failed or nothing was left
// to delete; otherwise the user has been told why nothing ran, and the
// result says how the run ends.
run_result delete_selected(const std::vector<const char*>& ticked);

// Whether the user should read the tool's output before the screen returns:
// after a failure or a death by signal, and when the outcome is unknown.
bool needs_enter_prompt(child_exit exit);

#endif
