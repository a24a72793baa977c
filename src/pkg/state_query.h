#ifndef LEAFSWEEP_PKG_STATE_QUERY_H
#define LEAFSWEEP_PKG_STATE_QUERY_H

#include <set>
#include <string>
#include <vector>

#include "src/pkg/package_tool.h"

// Which packages are installed, and of those which are locked or vital, by
// key.
struct package_states {
  std::set<std::string> installed;
  std::set<std::string> locked;
  std::set<std::string> vital;
};

// Asks the tool whether each of names is installed, locked and vital
// (state_query_line). False when the tool gave no answer.
bool query_states(package_tool& tool, const std::vector<const char*>& names, package_states* states);

#endif
