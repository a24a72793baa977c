#include "src/pkg/package_tool.h"

#include <cerrno>
#include <cstring>
#include <new>

int read_whole(FILE* in, void* output) {
  try {
    auto& text = *static_cast<std::string*>(output);
    // The bytes of the line being read, so far.
    size_t line = 0;
    char chunk[4096];
    size_t count;
    while ((count = fread(chunk, 1, sizeof chunk, in)) > 0) {
      const char* const end = chunk + count;
      for (const char* at = chunk; at != end;) {
        auto feed = static_cast<const char*>(memchr(at, '\n', static_cast<size_t>(end - at)));
        line += static_cast<size_t>((feed != nullptr ? feed : end) - at);
        if (line > tool_line_limit)
          return line_too_long;
        if (feed != nullptr)
          line = 0;
        at = feed != nullptr ? feed + 1 : end;
      }
      text.append(chunk, count);
    }
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  // fread gives 0 both at the end and on a read error; an output cut short
  // by an error must not pass for the whole one.
  if (!feof(in))
    return errno != 0 ? errno : EIO;
  return 0;
}

query_answer pkg_process::query(const char* const argv[]) {
  query_answer answer;
  static_cast<query_run&>(answer) = run_query(argv, read_whole, &answer.output);
  if (answer.start_error != 0 || answer.read_error != 0)
    answer.output.clear();
  return answer;
}
