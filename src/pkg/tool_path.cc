/*
 * Takes the package tool's path from a macro that the build must define.
 */
#include "src/pkg/tool_path.h"

#ifndef LEAFSWEEP_PKG_TOOL
#error "LEAFSWEEP_PKG_TOOL must name the package tool's absolute path"
#endif

const char pkg_tool_path[] = LEAFSWEEP_PKG_TOOL;
