/*
 * Stands in for pkg in unit tests. query records each call's words, classifies them with kind_of
 * against the exact word patterns the program uses, and answers from a fake_system model in pkg's
 * text form unless override_answer gives an answer. before_answer runs first with the call's
 * number, so a test can change the system between calls. The dry run follows removals round by
 * round through dependencies, capabilities and libraries and refuses when a locked package is
 * reached. Calls of an unknown shape record a test failure and get status 64.
 */
#include "fake_tool.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool has(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// Cuts at the last '-': "git-gui-2.42.0" gives "git-gui". A key without '-' makes rfind return
// npos, and substr then returns the whole key.
std::string name_of(const std::string& key) {
  return key.substr(0, key.rfind('-'));
}

// Every call the fake understands must start with these two words; kind_of calls anything else
// unknown.
const std::vector<std::string> alias_guard{"-o", "ALIAS=x=x"};

// The queries over packages with a link, by their condition and format.
struct link_words {
  call_kind kind;
  const char* condition;
  const char* format;
};
// Each link query is recognised only by its exact condition and format strings; link_answer writes
// the matching lines.
const link_words link_queries[] = {
    {call_kind::dependencies, "%#d > 0", "%n-%v\\t%k\\t%dn"},
    {call_kind::required_capabilities, "%#Y > 0", "%n-%v\\t%k\\t%Y"},
    {call_kind::provided_capabilities, "%#y > 0", "%n-%v\\t%y"},
    {call_kind::required_libraries, "%#B > 0", "%n-%v\\t%k\\t%B"},
    {call_kind::provided_libraries, "%#b > 0", "%n-%v\\t%b"},
};

// The words after a fixed beginning, or nothing when words start otherwise.
std::optional<std::vector<std::string>> after(const std::vector<std::string>& words,
                                              const std::vector<std::string>& beginning) {
  // Returns nothing when words are shorter than the beginning or differ from it, and an empty
  // vector when they equal it exactly.
  if (words.size() < beginning.size() || !std::equal(beginning.begin(), beginning.end(), words.begin()))
    return std::nullopt;
  return std::vector<std::string>(words.begin() + static_cast<long>(beginning.size()), words.end());
}

}  // namespace

// Each setter appends and returns the package for chaining; repeated entries are kept, not merged.
fake_package& fake_package::depends_on(const std::string& other) {
  dependencies.push_back(other);
  return *this;
}

fake_package& fake_package::requires_capability(const std::string& capability) {
  required_capabilities.push_back(capability);
  return *this;
}

fake_package& fake_package::provides_capability(const std::string& capability) {
  provided_capabilities.push_back(capability);
  return *this;
}

fake_package& fake_package::requires_library(const std::string& library) {
  required_libraries.push_back(library);
  return *this;
}

fake_package& fake_package::provides_library(const std::string& library) {
  provided_libraries.push_back(library);
  return *this;
}

fake_package& fake_package::locked() {
  is_locked = true;
  return *this;
}

fake_package& fake_package::vital() {
  is_vital = true;
  return *this;
}

// operator[] creates an empty package for a new key and returns the existing one otherwise, so
// adding an existing key keeps its links and flags.
fake_package& fake_system::add(const std::string& key) {
  fake_package& p = packages[key];
  p.key = key;
  return p;
}

// wrote_errors follows from errors alone: any non-empty error text sets it.
query_answer answer(const std::string& output, int status, const std::string& errors) {
  query_answer a;
  a.exit = child_exit::exited(status);
  a.errors = errors;
  a.wrote_errors = !errors.empty();
  a.output = output;
  return a;
}

// argv[0], the tool's path, is skipped; the list ends at the null pointer.
query_answer fake_tool::query(const char* const argv[]) {
  std::vector<std::string> words;
  for (const char* const* word = argv + 1; *word != nullptr; ++word)
    words.emplace_back(*word);
  // Recording comes before the hook, so the number passed to it counts this call, starting at 1.
  calls.push_back(words);
  if (before_answer)
    before_answer(calls.size());
  const call_kind kind = kind_of(words);
  if (override_answer) {
    // An override that returns nothing lets the model answer.
    if (std::optional<query_answer> given = override_answer(kind, words))
      return *given;
  }
  return model_answer(kind, words);
}

size_t fake_tool::count(call_kind kind) const {
  // Recorded words are classified again on each count, not stored with a kind.
  return static_cast<size_t>(std::count_if(
      calls.begin(), calls.end(), [&](const std::vector<std::string>& words) { return kind_of(words) == kind; }));
}

std::vector<std::vector<std::string>> fake_tool::dry_runs() const {
  std::vector<std::vector<std::string>> names;
  for (const std::vector<std::string>& words : calls) {
    if (kind_of(words) == call_kind::dry_run)
      names.emplace_back(std::find(words.begin(), words.end(), "--") + 1, words.end());
  }
  return names;
}

call_kind fake_tool::kind_of(const std::vector<std::string>& words) {
  std::optional<std::vector<std::string>> rest = after(words, alias_guard);
  if (!rest)
    return call_kind::unknown;
  // The dry run and state query match as prefixes because names follow them; the leaf and link
  // queries must match word for word.
  if (after(*rest, {"-o", "AUTOREMOVE=false", "delete", "-C", "-n", "-y", "--"}))
    return call_kind::dry_run;
  if (after(*rest, {"query", "-C", "%n-%v\\t%k\\t%V"}))
    return call_kind::state_query;
  if (*rest == std::vector<std::string>{"query", "-e", "%#r=0 && %k=0", "%n-%v\\t%V"})
    return call_kind::leaf_query;
  for (const link_words& link : link_queries) {
    if (*rest == std::vector<std::string>{"query", "-e", link.condition, link.format})
      return link.kind;
  }
  return call_kind::unknown;
}

query_answer fake_tool::model_answer(call_kind kind, const std::vector<std::string>& words) const {
  switch (kind) {
    case call_kind::leaf_query:
      return leaf_answer();
    case call_kind::state_query:
      // Skips the five fixed words ("-o", the alias, "query", "-C", the format) to reach the names
      // asked about.
      return state_answer(std::vector<std::string>(words.begin() + 5, words.end()));
    case call_kind::dependencies:
    case call_kind::required_capabilities:
    case call_kind::provided_capabilities:
    case call_kind::required_libraries:
    case call_kind::provided_libraries:
      return link_answer(kind);
    case call_kind::dry_run:
      return dry_run_answer(std::vector<std::string>(std::find(words.begin(), words.end(), "--") + 1, words.end()));
    case call_kind::unknown:
      break;
  }
  // ADD_FAILURE lets the test carry on, and the failing status shows the program a failed tool.
  ADD_FAILURE() << "a call the fake does not know: " << testing::PrintToString(words);
  return answer("", 64, "pkg: unknown command\n");
}

query_answer fake_tool::leaf_answer() const {
  // Collects the names, not the keys, of every dependency target, so a dependency on any version
  // keeps a package off the leaf list.
  std::set<std::string> needed;
  for (const auto& [key, p] : system.packages) {
    for (const std::string& dependency : p.dependencies)
      needed.insert(name_of(dependency));
  }
  std::string output;
  for (const auto& [key, p] : system.packages) {
    // A set leaves replaces the rule entirely, locked packages included. Otherwise a package is a
    // leaf when it is unlocked and no package depends on its name. Lines follow the map's key
    // order.
    const bool leaf = system.leaves ? system.leaves->count(key) != 0 : !p.is_locked && needed.count(p.name()) == 0;
    if (leaf)
      output += key + "\t" + (p.is_vital ? "1" : "0") + "\n";
  }
  return answer(output);
}

const fake_package* fake_tool::matching(const std::string& word) const {
  for (const auto& [key, p] : system.packages) {
    // Returns the first package in key order whose key or name equals word, or nullptr when none
    // does.
    if (key == word || p.name() == word)
      return &p;
  }
  return nullptr;
}

query_answer fake_tool::state_answer(const std::vector<std::string>& names) const {
  std::string output;
  std::set<std::string> told;
  for (const std::string& name : names) {
    const fake_package* p = matching(name);
    // told keeps a package that is asked about twice, as "git" and as "git-1", to one line.
    if (p != nullptr && told.insert(p->key).second)
      output += p->key + "\t" + (p->is_locked ? "1" : "0") + "\t" + (p->is_vital ? "1" : "0") + "\n";
  }
  // Status 1 when no name matched any package.
  return answer(output, output.empty() ? 1 : 0);
}

query_answer fake_tool::link_answer(call_kind kind) const {
  std::string output;
  for (const auto& [key, p] : system.packages) {
    const std::string locked = p.is_locked ? "1" : "0";
    switch (kind) {
      case call_kind::dependencies:
        for (const std::string& dependency : p.dependencies)
          output += key + "\t" + locked + "\t" + name_of(dependency) + "\n";
        break;
      case call_kind::required_capabilities:
        for (const std::string& capability : p.required_capabilities)
          output += key + "\t" + locked + "\t" + capability + "\n";
        break;
      case call_kind::provided_capabilities:
        for (const std::string& capability : p.provided_capabilities)
          output += key + "\t" + capability + "\n";
        break;
      case call_kind::required_libraries:
        for (const std::string& library : p.required_libraries)
          output += key + "\t" + locked + "\t" + library + "\n";
        break;
      case call_kind::provided_libraries:
        for (const std::string& library : p.provided_libraries)
          output += key + "\t" + library + "\n";
        break;
      default:
        break;
    }
  }
  return answer(output);
}

// Whether p, which stays so far, must go once leaving goes.
bool fake_tool::needs(const fake_package& p, const fake_package& leaving, const std::set<std::string>& gone) const {
  for (const std::string& dependency : p.dependencies) {
    // Any dependency with the leaving package's name counts, whatever version it names.
    if (name_of(dependency) == leaving.name())
      return true;
  }
  // A capability or library still has a source if any package not in gone provides it. The leaving
  // package is already in gone, so it never counts as its own source.
  auto provided_by_one_staying = [&](const std::string& thing, std::vector<std::string> fake_package::*provides) {
    return std::any_of(system.packages.begin(), system.packages.end(), [&](const auto& other) {
      return gone.count(other.first) == 0 && has(other.second.*provides, thing);
    });
  };
  for (const std::string& capability : p.required_capabilities) {
    if (has(leaving.provided_capabilities, capability) &&
        !provided_by_one_staying(capability, &fake_package::provided_capabilities))
      return true;
  }
  for (const std::string& library : p.required_libraries) {
    // Base-system libraries never leave p needing anything, even when every package that provides
    // them goes.
    if (has(leaving.provided_libraries, library) && system.base_libraries.count(library) == 0 &&
        !provided_by_one_staying(library, &fake_package::provided_libraries))
      return true;
  }
  return false;
}

// pkg's dry run of "delete -C -n -y -- names": the packages named go, save
// the locked and vital ones, and with them, round by round, every package
// that needs one that goes; a locked package so reached makes pkg refuse the
// whole command at the end of that round.
query_answer fake_tool::dry_run_answer(const std::vector<std::string>& names) const {
  // held lists each locked or vital package asked about, with its reason. gone holds every key
  // that will be removed, and wave holds the packages that went in the latest round.
  std::string output;
  std::string held;
  long held_count = 0;
  std::set<std::string> gone;
  std::vector<const fake_package*> wave;
  for (const std::string& name : names) {
    const fake_package* p = matching(name);
    if (p == nullptr) {
      output += "No packages matched for pattern '" + name + "'\n\n";
    } else if (p->is_locked || p->is_vital) {
      held +=
          "\t" + p->name() + " (" + (p->is_vital ? (p->is_locked ? "vital and locked" : "vital") : "locked") + ")\n";
      ++held_count;
    } else if (gone.insert(p->key).second) {
      wave.push_back(p);
    }
  }
  // Each round checks every package not yet gone against each package in the wave. Unlocked ones
  // that need it are added to gone at once, so the same round never adds them twice, and they form
  // the next wave.
  while (!wave.empty()) {
    std::vector<const fake_package*> next;
    std::string refusal;
    for (const fake_package* leaving : wave) {
      for (const auto& [key, p] : system.packages) {
        if (gone.count(key) != 0 || !needs(p, *leaving, gone))
          continue;
        if (p.is_locked) {
          refusal += "pkg: " + p.name() + " is locked cannot delete " + leaving->name() + "\n";
        } else {
          gone.insert(key);
          next.push_back(&p);
        }
      }
    }
    // The refusal comes only after the whole round, so every locker found in that round is named.
    // The output then holds only the "No packages matched" notices.
    if (!refusal.empty())
      return answer(output, 1, refusal + "Cannot perform request\n");
    wave.swap(next);
  }
  output += "Checking integrity... done (0 conflicting)\n";
  if (held_count > 0)
    output += "The following package(s) are locked or vital and may not be removed:\n\n" + held + "\n";
  // When nothing goes, the names asked about that were not held are counted as missing. For a
  // single vital name the line reads "1 packages requested for removal: 1 locked, 0 missing" with
  // status 7; with no held name the status is 1.
  if (gone.empty()) {
    const long asked = static_cast<long>(names.size());
    output += std::to_string(asked) + " packages requested for removal: " + std::to_string(held_count) + " locked, " +
              std::to_string(asked - held_count) + " missing\n";
    return answer(output, held_count > 0 ? 7 : 1);
  }
  const std::string total = std::to_string(gone.size());
  output += "Deinstallation has been requested for the following " + total +
            " packages (of 0 packages in the universe):\n\nInstalled packages to be REMOVED:\n";
  // Listed in gone's key order, not in the order the packages went.
  for (const std::string& key : gone) {
    const fake_package& p = system.packages.at(key);
    output += "\t" + p.name() + ": " + p.version() + "\n";
  }
  output += "\nNumber of packages to be removed: " + total + "\n";
  return answer(output);
}
