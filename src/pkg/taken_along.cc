/*
 * Builds a graph of pkg's dependency, capability and library links from five whole-database
 * queries and walks it to foretell what a delete takes along. read must come first; agree_with
 * then checks the graph against a dry run and records the package names and the things the base
 * system spares, which closure and split_by_links use afterwards. closure is a worklist walk: it
 * adds each dependent, and each requirer of a thing whose providers all go. Locked packages it
 * reaches are collected as lockers and never removed.
 */
#include "src/pkg/taken_along.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "src/pkg/command_lines.h"
#include "src/pkg/tool_messages.h"
#include "src/pkg/tool_text.h"

namespace {

// read counts unknown_key as an empty but usable answer; only failed ends read.
enum class link_answer { read, unknown_key, failed };

// The first fields - 1 tab-separated fields of line and the rest as the
// last one, or nothing when the line has fewer.
bool split_fields(const std::string& line, size_t fields, std::vector<std::string>* parts) {
  // With fields 3, "a<TAB>b<TAB>c<TAB>d" gives "a", "b" and "c<TAB>d"; "a<TAB>b" gives false. With
  // fields 1 the whole line is the one part.
  parts->clear();
  size_t start = 0;
  for (size_t i = 0; i + 1 < fields; ++i) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos)
      return false;
    parts->push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  parts->push_back(line.substr(start));
  return true;
}

// Runs a query of the links (link_query_line). Each line "KEY<TAB>..." has
// fields fields; take gets them.
link_answer query_links(package_tool& tool, link_query links, size_t fields,
                        const std::function<void(const std::vector<std::string>&)>& take) {
  const query_answer answer = tool.query(link_query_line(links).data());
  if (answer.start_error != 0 || answer.read_error != 0) {
    keep_tool_words(answer.errors);
    return link_answer::failed;
  }
  // A release that has not got a key says so before it opens the database.
  if (answer.output.empty() && answer.exit.exited_with(1) &&
      answer.errors.find("Unknown query format key") != std::string::npos)
    return link_answer::unknown_key;
  keep_tool_words(answer.errors);
  // The output goes to lines_of as a C string, so a NUL would hide everything after it; such an
  // output fails.
  if (!answer.exit.succeeded() || answer.output.find('\0') != std::string::npos)
    return link_answer::failed;
  std::vector<std::string> parts;
  for (const std::string& line : lines_of(answer.output.c_str())) {
    // Lines with too few fields, an empty key or an empty last field are skipped.
    if (split_fields(line, fields, &parts) && !parts[0].empty() && !parts.back().empty())
      take(parts);
  }
  return link_answer::read;
}

bool contains(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// Whether every one of keys goes: a capability or a library is lost then.
bool all_removed(const std::vector<std::string>& keys, const std::set<std::string>& removed) {
  return std::all_of(keys.begin(), keys.end(), [&](const std::string& key) { return removed.count(key) != 0; });
}

}  // namespace

bool package_links::read(package_tool& tool) {
  *this = package_links();
  // Dependency and requirement lines are "KEY<TAB>LOCKED<TAB>THING"; "1" in the second field marks
  // the key locked.
  auto note_lock = [this](const std::vector<std::string>& line) {
    if (line[1] == "1")
      packages_[line[0]].locked = true;
  };
  auto requirements = [&](provided* things) {
    return [things, note_lock](const std::vector<std::string>& line) {
      note_lock(line);
      things->requirers[line[2]].push_back(line[0]);
    };
  };
  // Provision lines are "KEY<TAB>THING"; list names the package member, capabilities or libraries,
  // that gets the thing.
  auto provisions = [this](provided* things, std::vector<std::string> package::*list) {
    return [this, things, list](const std::vector<std::string>& line) {
      (packages_[line[0]].*list).push_back(line[1]);
      things->providers[line[1]].push_back(line[0]);
    };
  };
  // dependents_ is keyed by the depended-on name, which closure looks up with name_of.
  auto dependencies = [this, note_lock](const std::vector<std::string>& line) {
    note_lock(line);
    dependents_[line[2]].push_back(line[0]);
  };
  // Once one query has failed the links are of no use: the rest are not
  // asked.
  return query_links(tool, link_query::dependencies, 3, dependencies) != link_answer::failed &&
         query_links(tool, link_query::required_capabilities, 3, requirements(&capabilities_)) != link_answer::failed &&
         query_links(tool, link_query::provided_capabilities, 2, provisions(&capabilities_, &package::capabilities)) !=
             link_answer::failed &&
         query_links(tool, link_query::required_libraries, 3, requirements(&libraries_)) != link_answer::failed &&
         query_links(tool, link_query::provided_libraries, 2, provisions(&libraries_, &package::libraries)) !=
             link_answer::failed;
}

// Prefers the name a dry run listed; otherwise "foo-bar-1.2" gives "foo-bar", and a key with no
// "-" is its own name.
std::string package_links::name_of(const std::string& key) const {
  auto named = names_.find(key);
  if (named != names_.end())
    return named->second;
  // pkg's keys are NAME-VERSION, and a version holds no "-".
  return key.substr(0, key.rfind('-'));
}

// A thing whose providers all went while some requirer stayed was not followed by pkg, so it is
// taken as the base system's; things no one requires are skipped.
void package_links::learn_spared(provided& things, const std::set<std::string>& removed) {
  for (const auto& [thing, providers] : things.providers) {
    auto required = things.requirers.find(thing);
    if (required == things.requirers.end())
      continue;
    if (all_removed(providers, removed) && !all_removed(required->second, removed))
      things.spared.insert(thing);
  }
}

bool package_links::agree_with(const std::vector<const char*>& names, const dry_run& run) {
  // A refusal agrees when the walk from names reaches at least one of the lockers the dry run
  // named.
  if (run.outcome == dry_run_outcome::refused) {
    std::vector<std::string> start(names.begin(), names.end());
    const reach r = closure(start);
    return std::any_of(r.lockers.begin(), r.lockers.end(),
                       [&](const std::string& l) { return contains(run.lockers, l); });
  }
  // Otherwise the dry run must have answered with one listed entry per name.
  if (run.outcome != dry_run_outcome::answered || run.listed.size() != names.size())
    return false;
  std::vector<std::string> start;
  std::set<std::string> removed;
  for (size_t i = 0; i < names.size(); ++i) {
    // An empty entry means the dry run removes no package for that name; it is left out of start
    // and removed.
    if (run.listed[i].empty())
      continue;
    names_[names[i]] = run.listed[i];
    start.emplace_back(names[i]);
    removed.insert(names[i]);
  }
  for (const removal& other : run.others) {
    names_[other.key] = other.name;
    removed.insert(other.key);
  }
  // Spared things are learned before the walk, so follow already skips them.
  learn_spared(capabilities_, removed);
  learn_spared(libraries_, removed);
  const reach r = closure(start);
  // Agreement needs no locker and exactly the set of keys the dry run removes, others included.
  return r.lockers.empty() && r.removed == removed;
}

void package_links::follow(const provided& things, const std::vector<std::string>& provides,
                           const std::set<std::string>& removed, std::vector<std::string>* reached) const {
  for (const std::string& thing : provides) {
    if (things.spared.count(thing) != 0)
      continue;
    auto providers = things.providers.find(thing);
    auto required = things.requirers.find(thing);
    // A thing with no known providers, no requirers, or a provider still staying takes nothing
    // along.
    if (providers == things.providers.end() || required == things.requirers.end() ||
        !all_removed(providers->second, removed))
      continue;
    reached->insert(reached->end(), required->second.begin(), required->second.end());
  }
}

package_links::reach package_links::closure(const std::vector<std::string>& start) const {
  reach r;
  std::vector<std::string> pending;
  for (const std::string& key : start) {
    // A key given twice in start is queued only once.
    if (r.removed.insert(key).second)
      pending.push_back(key);
  }
  std::vector<std::string> reached;
  while (!pending.empty()) {
    const std::string key = pending.back();
    pending.pop_back();
    reached.clear();
    auto dependents = dependents_.find(name_of(key));
    if (dependents != dependents_.end())
      reached = dependents->second;
    auto own = packages_.find(key);
    if (own != packages_.end()) {
      // A capability goes once its last provider goes, whichever that is:
      // each provider looks again when it goes.
      follow(capabilities_, own->second.capabilities, r.removed, &reached);
      follow(libraries_, own->second.libraries, r.removed, &reached);
    }
    // Locked packages become lockers, by name and without repeats, and are not walked further;
    // each other key is queued at most once, as insert tells whether it is new.
    for (const std::string& other : reached) {
      auto found = packages_.find(other);
      if (found != packages_.end() && found->second.locked) {
        if (!contains(r.lockers, name_of(other)))
          r.lockers.push_back(name_of(other));
      } else if (r.removed.insert(other).second) {
        pending.push_back(other);
      }
    }
  }
  return r;
}

link_split split_by_links(const package_links& links, const std::vector<const char*>& candidates,
                          std::set<std::string> in_play) {
  link_split split;
  std::vector<std::string> going;
  // The removed keys that are not candidates still in play.
  auto beyond_play = [&](const package_links::reach& r) {
    std::vector<std::string> beyond;
    for (const std::string& key : r.removed) {
      if (in_play.count(key) == 0)
        beyond.push_back(key);
    }
    return beyond;
  };
  // Candidates are tried in order, each added to those already going, so their combined closure is
  // tested.
  for (const char* candidate : candidates) {
    going.emplace_back(candidate);
    const package_links::reach with = links.closure(going);
    std::vector<std::string> beyond = beyond_play(with);
    // A candidate goes when the combined closure reaches no locker and stays within play; later
    // candidates it reaches stay in play and may go as well.
    if (with.lockers.empty() && beyond.empty()) {
      split.go.push_back(candidate);
      continue;
    }
    // Otherwise it leaves going, and the reason is found: the first locker, else what it takes
    // alone, else, when alone takes nothing beyond play, what the combination takes.
    going.pop_back();
    link_keep keep{candidate, {}, {}, {}};
    if (!with.lockers.empty()) {
      keep.locker = with.lockers.front();
    } else {
      keep.alone = beyond_play(links.closure({candidate}));
      if (keep.alone.empty())
        keep.with_others = beyond;
    }
    // A kept candidate leaves play, so a later one that would take it along counts as going beyond
    // play.
    in_play.erase(candidate);
    split.kept.push_back(keep);
  }
  return split;
}
