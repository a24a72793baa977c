#ifndef LEAFSWEEP_UI_COLLECT_LEAVES_H
#define LEAFSWEEP_UI_COLLECT_LEAVES_H

#include "src/pkg/leaf_list.h"
#include "src/pkg/run_result.h"

// Runs the leaf query under a "Searching for leaves" box and appends every
// leaf not offered earlier in this run to leaves. pass is 0 on the first
// pass. Returns go_on when the list holds a leaf; otherwise the user has
// been told why and the result says how the run ends. A leaf whose line is
// too long to take is left out and counted: the run tells how many at its
// end (write_left_out_line in leaf_query.h).
run_result collect_leaves(int pass, leaf_list* leaves);

#endif
