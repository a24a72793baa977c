#include "src/pkg/database_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "src/pkg/command_lines.h"
#include "src/pkg/tool_messages.h"

namespace {

// Whether path may be reached in mode with the effective ids; a path that
// is not there counts as allowed.
bool allowed(const std::string& path, int mode) {
  if (faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0)
    return true;
  return errno != EACCES && errno != EROFS;
}

// The one absolute path of pkg's answer, without its line feed; empty when
// the answer has another shape.
std::string answered_dir(const query_answer& answer) {
  const std::string& output = answer.output;
  if (answer.start_error != 0 || answer.read_error != 0 || !answer.exit.succeeded())
    return std::string();
  if (output.size() < 2 || output[0] != '/' || output.back() != '\n')
    return std::string();
  std::string dir = output.substr(0, output.size() - 1);
  if (dir.find('\n') != std::string::npos || dir.find('\0') != std::string::npos)
    return std::string();
  return dir;
}

}  // namespace

database_access::verdict access_to(const std::string& dir) {
  if (allowed(dir, R_OK) && allowed(dir + "/local.sqlite", R_OK | W_OK))
    return database_access::verdict::may_change;
  return database_access::verdict::may_not;
}

database_access check_database_access(package_tool& tool) {
  const query_answer answer = tool.query(database_dir_line().data());
  keep_tool_words(answer.errors);
  database_access access;
  access.dir = answered_dir(answer);
  if (!access.dir.empty())
    access.answer = access_to(access.dir);
  return access;
}
