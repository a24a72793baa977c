/*
 * Runs the state query and adds each answered row's key to the installed, locked and vital sets of
 * states, which are added to and not cleared first.
 */
#include "src/pkg/state_query.h"

#include "src/pkg/command_lines.h"
#include "src/pkg/tool_messages.h"
#include "src/pkg/tool_text.h"

bool query_states(package_tool& tool, const std::vector<const char*>& names, package_states* states) {
  const query_answer answer = tool.query(state_query_line(names).data());
  keep_tool_words(answer.errors);
  if (answer.start_error != 0 || answer.read_error != 0)
    return false;
  // The tool exits with 1, and says nothing, when it found none of them.
  if (answer.output.empty())
    return !answer.wrote_errors && (answer.exit.exited_with(0) || answer.exit.exited_with(1));
  if (!answer.exit.succeeded())
    return false;
  for (const std::string& row : lines_of(answer.output.c_str())) {
    // A row is "KEY<TAB>LOCKED<TAB>VITAL", split at its last two tabs so a key may hold tabs; a
    // row with fewer than two, or whose only tab is its first byte, is skipped. For
    // "foo-1.0<TAB>1<TAB>0" the key goes into installed and locked only.
    size_t vital = row.rfind('\t');
    size_t locked = vital == std::string::npos || vital == 0 ? std::string::npos : row.rfind('\t', vital - 1);
    if (locked == std::string::npos)
      continue;
    const std::string key = row.substr(0, locked);
    states->installed.insert(key);
    if (row.compare(locked + 1, vital - locked - 1, "1") == 0)
      states->locked.insert(key);
    if (row.compare(vital + 1, std::string::npos, "1") == 0)
      states->vital.insert(key);
  }
  return true;
}
