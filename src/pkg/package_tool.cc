#include "src/pkg/package_tool.h"

#include <cerrno>
#include <new>

namespace {

// Reads a stream to its end into the string context.
int read_whole(FILE* in, void* context) {
  try {
    auto& output = *static_cast<std::string*>(context);
    char chunk[4096];
    size_t count;
    while ((count = fread(chunk, 1, sizeof chunk, in)) > 0)
      output.append(chunk, count);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  // fread gives 0 both at the end and on a read error; an output cut short
  // by an error must not pass for the whole one.
  if (!feof(in))
    return errno != 0 ? errno : EIO;
  return 0;
}

}  // namespace

query_answer pkg_process::query(const char* const argv[]) {
  query_answer answer;
  static_cast<query_run&>(answer) = run_query(argv, read_whole, &answer.output);
  if (answer.start_error != 0 || answer.read_error != 0)
    answer.output.clear();
  return answer;
}
