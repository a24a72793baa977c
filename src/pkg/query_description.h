#ifndef LEAFSWEEP_PKG_QUERY_DESCRIPTION_H
#define LEAFSWEEP_PKG_QUERY_DESCRIPTION_H

#include <cstddef>

#include "src/pkg/tool_text.h"

// The longest description the Help box shows. The dialog library lays a
// message out in time that grows with the square of its length, so a huge
// description would stall the box; only its beginning is shown.
constexpr size_t description_limit = 8192;

// Asks the package tool for the long description of the package name. The
// text holds what the Help box may show: the description to its end, or
// its first description_limit bytes and one more, which tells that it goes
// on; the rest is never read. The tool's exit status plays no part. The
// text is null when the tool prints nothing (a tool that cannot be executed
// prints nothing on its standard output) or when error is set.
tool_text query_description(const char* name);

#endif
