#ifndef LEAFSWEEP_BENCH_COMMAND_WORDS_H
#define LEAFSWEEP_BENCH_COMMAND_WORDS_H

#include <string>
#include <vector>

// The words of one of the program's command lines after the tool's path,
// for run_real_tool, which puts its own tool in front.
inline std::vector<std::string> words_after_tool(const char* const argv[]) {
  std::vector<std::string> words;
  for (const char* const* word = argv + 1; *word != nullptr; ++word)
    words.emplace_back(*word);
  return words;
}

#endif
