#include "src/ui/terminal_type.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "src/ui/escaped_text.h"

namespace {

// Looks the type up the way curses will, without letting curses end the
// process, and tells whether it can address the cursor. Whatever the lookup
// made is released, so that the dialog library starts from nothing.
enum class type_lookup { unknown, no_cursor_addressing, usable };

type_lookup look_up(const char* type) {
  int error = 0;
  int result = setupterm(type, STDOUT_FILENO, &error);
  type_lookup found = type_lookup::unknown;
  if (cur_term != nullptr) {
    // A hardcopy type is found, but setupterm still fails. cup is a string
    // capability, so tigetstr gives a null pointer for a type without it.
    char capability[] = "cup";
    bool addressable = tigetstr(capability) != nullptr;
    found = result == OK && addressable ? type_lookup::usable : type_lookup::no_cursor_addressing;
    (void)del_curterm(cur_term);
  }
  return found;
}

}  // namespace

std::string terminal_type_fault() {
  const char* type = getenv("TERM");
  if (type == nullptr || *type == '\0')
    return "leafsweep needs a terminal type, and TERM is not set: run it with TERM set to a type this system knows.\n";
  switch (look_up(type)) {
    case type_lookup::unknown:
      return "leafsweep does not know the terminal type \"" + escaped_text(type) +
             "\": run it with TERM set to a type this system knows.\n";
    case type_lookup::no_cursor_addressing:
      return "leafsweep cannot move the cursor on the terminal type \"" + escaped_text(type) +
             "\": run it with TERM set to a type that can.\n";
    case type_lookup::usable:
      break;
  }
  return std::string();
}
