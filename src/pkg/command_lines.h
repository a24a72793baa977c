#ifndef LEAFSWEEP_PKG_COMMAND_LINES_H
#define LEAFSWEEP_PKG_COMMAND_LINES_H

#include <array>
#include <vector>

#include "src/pkg/tool_path.h"

// Every command line the program gives the package tool. Each starts with
// the tool's path, pkg_tool_path unless another is given (the benchmarks
// time the stand-in's), and ends with a null pointer.

// The words that follow the path on every command line of the tool. pkg
// expands the ALIAS entries of its configuration file before it looks its
// own commands up, so an alias named "delete" or "query" would change what
// a command line does, a dry run into a real delete even. A -o option
// replaces the whole ALIAS object, here with one that names no command of
// the tool; every other setting still comes from the configuration file.
constexpr const char* alias_guard[] = {"-o", "ALIAS=x=x"};

// The option, right after the command word, of every command line that
// names packages: the names match with case. Releases before 2.8 match
// without case unless told otherwise, and take no word of the
// configuration file for it, so "foo-1.0" named "Foo-1.0" as well; from
// 2.8 on the configuration file may say so.
constexpr const char* match_case = "-C";

// What follows the key on each line of the leaf query: the package's
// one-line comment for the checklist, or, for the last look before a delete
// command, "1" for a vital package and "0" for any other.
enum class leaf_column { comment, vital };

using fixed_line = std::array<const char*, 8>;

// Where pkg keeps its database: the directory, as an absolute path, and a
// line feed.
fixed_line database_dir_line(const char* tool = pkg_tool_path);

// The leaf query: the packages that nothing depends on and that are not
// locked, one "NAME-VERSION<TAB>COLUMN" line each.
fixed_line leaf_query_line(leaf_column column, const char* tool = pkg_tool_path);

// The long description of the package name, which is one word of the
// command line whatever it holds.
fixed_line description_line(const char* name, const char* tool = pkg_tool_path);

// Whether each of names is installed, locked and vital:
// "NAME-VERSION<TAB>0 or 1<TAB>0 or 1" for each installed one.
std::vector<const char*> state_query_line(const std::vector<const char*>& names, const char* tool = pkg_tool_path);

// The links between packages that pkg's delete follows, each over the
// packages that have such a link: loading every package's links is most of
// the cost of a query over all, and most have none.
enum class link_query {
  dependencies,           // "KEY<TAB>LOCKED<TAB>NAME" for each dependency
  required_capabilities,  // "KEY<TAB>LOCKED<TAB>CAPABILITY"
  provided_capabilities,  // "KEY<TAB>CAPABILITY"
  required_libraries,     // "KEY<TAB>LOCKED<TAB>LIBRARY"
  provided_libraries,     // "KEY<TAB>LIBRARY"
};
fixed_line link_query_line(link_query links, const char* tool = pkg_tool_path);

// The delete command's words: the tool, the alias guard, "-o",
// "AUTOREMOVE=false", "delete", "-C" (match_case), "-n" for a dry run, "-y",
// "--", the names, and a null pointer. The names are the given strings, not
// copies, unless one of them holds a "*", which would make pkg match every
// name as a glob (and "font[misc]-1.0" then no longer matches itself): then
// "-x" comes before "--", and each name is an anchored regular expression,
// "^NAME$" with every special character escaped, that matches the package
// exactly as the name would; those words live in the same block. Null when
// memory runs out; release it with free().
//
// pkg's AUTOREMOVE setting would make every delete also remove, afterwards,
// the packages that were installed only as dependencies and are needed no
// more; those are the next pass's leaves, for the user to decide on. The
// "--" keeps a name such as "-a-1" from being read as options ("-a" deletes
// every package).
const char** build_delete_argv(const std::vector<const char*>& names, bool dry_run, const char* tool = pkg_tool_path);

#endif
