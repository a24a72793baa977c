#ifndef LEAFSWEEP_PKG_KEEP_REASON_H
#define LEAFSWEEP_PKG_KEEP_REASON_H

#include <string>
#include <vector>

// Why a ticked package is not deleted after all.
enum class keep_reason {
  not_installed,            // it is gone already
  locked,                   // it has been locked since the checklist
  no_longer_leaf,           // something needs it now, pkg's dry run cannot say what
  vital,                    // pkg will not delete it
  pkg_itself,               // pkg stops a whole delete command at itself
  cannot_match,             // pkg would not list it by its name
  locked_needs_it,          // a locked package, locker, would go with it
  takes_along,              // deleting it alone would take along
  takes_along_with_others,  // deleting it with the others would take along
};

// A ticked package that is kept, and why.
struct kept_package {
  std::string name;
  keep_reason reason;
  // The locked package, for locked_needs_it.
  std::string locker;
  // What deleting it would take along, for takes_along and
  // takes_along_with_others: keys, in the tool's order or that of their keys.
  std::vector<std::string> along;
};

// The reason in words that follow "NAME: " in the notice of kept packages.
std::string reason_words(const kept_package& kept);

#endif
