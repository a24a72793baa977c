#include "src/pkg/command_lines.h"

#include <cstdlib>
#include <cstring>

namespace {

// The characters that a POSIX extended regular expression gives a meaning.
const char regex_specials[] = ".[]()*+?{}|^$\\";

size_t escaped_length(const char* name) {
  size_t length = 0;
  for (const char* c = name; *c != '\0'; ++c)
    length += strchr(regex_specials, *c) != nullptr ? 2 : 1;
  return length;
}

// Writes "^NAME$", every special character of NAME escaped, and its NUL at
// to; returns the byte after the NUL.
char* write_anchored(const char* name, char* to) {
  *to++ = '^';
  for (const char* c = name; *c != '\0'; ++c) {
    if (strchr(regex_specials, *c) != nullptr)
      *to++ = '\\';
    *to++ = *c;
  }
  *to++ = '$';
  *to++ = '\0';
  return to;
}

// Whether pkg would read the names as patterns: a "*" in any of them makes
// it match every name of the command as a glob, and a name such as
// "font[misc]-1.0" then no longer matches itself.
bool needs_regex(const std::vector<const char*>& names) {
  for (const char* name : names) {
    if (strchr(name, '*') != nullptr)
      return true;
  }
  return false;
}

}  // namespace

fixed_line database_dir_line(const char* tool) {
  return {tool, alias_guard[0], alias_guard[1], "config", "PKG_DBDIR", nullptr, nullptr, nullptr};
}

fixed_line leaf_query_line(leaf_column column, const char* tool) {
  // The tool itself turns the two characters \t into a tab.
  const char* format = column == leaf_column::vital ? "%n-%v\\t%V" : "%n-%v\\t%c";
  return {tool, alias_guard[0], alias_guard[1], "query", "-e", "%#r=0 && %k=0", format, nullptr};
}

fixed_line description_line(const char* name, const char* tool) {
  return {tool, alias_guard[0], alias_guard[1], "query", match_case, "%e", name, nullptr};
}

std::vector<const char*> state_query_line(const std::vector<const char*>& names, const char* tool) {
  std::vector<const char*> words{tool, alias_guard[0], alias_guard[1], "query", match_case, "%n-%v\\t%k\\t%V"};
  words.insert(words.end(), names.begin(), names.end());
  words.push_back(nullptr);
  return words;
}

fixed_line link_query_line(link_query links, const char* tool) {
  const char* condition = "";
  const char* format = "";
  switch (links) {
    case link_query::dependencies:
      condition = "%#d > 0";
      format = "%n-%v\\t%k\\t%dn";
      break;
    case link_query::required_capabilities:
      condition = "%#Y > 0";
      format = "%n-%v\\t%k\\t%Y";
      break;
    case link_query::provided_capabilities:
      condition = "%#y > 0";
      format = "%n-%v\\t%y";
      break;
    case link_query::required_libraries:
      condition = "%#B > 0";
      format = "%n-%v\\t%k\\t%B";
      break;
    case link_query::provided_libraries:
      condition = "%#b > 0";
      format = "%n-%v\\t%b";
      break;
  }
  return {tool, alias_guard[0], alias_guard[1], "query", "-e", condition, format, nullptr};
}

const char** build_delete_argv(const std::vector<const char*>& names, bool dry_run, const char* tool) {
  // The tool, two -o options with their words, delete, -C, -n, -y, -x and --.
  const size_t most_fixed_words = 11;
  const bool regex = needs_regex(names);
  const size_t slots = sizeof(char*) * (most_fixed_words + names.size() + 1);
  size_t patterns = 0;
  if (regex) {
    for (const char* name : names)
      patterns += escaped_length(name) + 3;
  }
  auto words = static_cast<const char**>(malloc(slots + patterns));
  if (words == nullptr)
    return nullptr;
  size_t used = 0;
  for (const char* word : {tool, alias_guard[0], alias_guard[1], "-o", "AUTOREMOVE=false", "delete", match_case})
    words[used++] = word;
  if (dry_run)
    words[used++] = "-n";
  words[used++] = "-y";
  if (regex)
    words[used++] = "-x";
  words[used++] = "--";
  char* pattern = reinterpret_cast<char*>(words) + slots;
  for (const char* name : names) {
    if (regex) {
      words[used++] = pattern;
      pattern = write_anchored(name, pattern);
    } else {
      words[used++] = name;
    }
  }
  words[used] = nullptr;
  return words;
}
