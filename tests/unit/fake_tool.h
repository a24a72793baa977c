#ifndef LEAFSWEEP_TESTS_UNIT_FAKE_TOOL_H
#define LEAFSWEEP_TESTS_UNIT_FAKE_TOOL_H

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/pkg/package_tool.h"

// A package of the model system, by its key "NAME-VERSION"; the version
// holds no "-". Each setter returns the package, so that a test writes a
// package on one line.
struct fake_package {
  std::string key;
  std::vector<std::string> dependencies;  // keys of the packages it depends on
  std::vector<std::string> required_capabilities, provided_capabilities;
  std::vector<std::string> required_libraries, provided_libraries;
  bool is_locked = false;
  bool is_vital = false;

  std::string name() const { return key.substr(0, key.rfind('-')); }
  std::string version() const { return key.substr(key.rfind('-') + 1); }

  fake_package& depends_on(const std::string& other);
  fake_package& requires_capability(const std::string& capability);
  fake_package& provides_capability(const std::string& capability);
  fake_package& requires_library(const std::string& library);
  fake_package& provides_library(const std::string& library);
  fake_package& locked();
  fake_package& vital();
};

// What is installed, as pkg's database holds it.
struct fake_system {
  std::map<std::string, fake_package> packages;
  // Shared libraries of the base system: pkg spares them however many
  // packages that provide them go. No query lists them.
  std::set<std::string> base_libraries;
  // The leaf query's keys; unset, they are the packages that nothing depends
  // on and that are not locked.
  std::optional<std::set<std::string>> leaves;

  // Installs the package key, or gives the one installed.
  fake_package& add(const std::string& key);
  void remove(const std::string& key) { packages.erase(key); }
  fake_package& at(const std::string& key) { return packages.at(key); }
};

// The calls the program makes, told apart by their words.
enum class call_kind {
  leaf_query,
  state_query,
  dependencies,
  required_capabilities,
  provided_capabilities,
  required_libraries,
  provided_libraries,
  dry_run,
  unknown,
};

// An answer as the tool gives it: its output, what it wrote on standard
// error and its exit status.
query_answer answer(const std::string& output, int status = 0, const std::string& errors = "");

// The package tool, answering from a model system in pkg's words. It
// records every call's words, the tool's path left out. A dry run that
// matches names as regular expressions (-x) is not modelled.
class fake_tool : public package_tool {
 public:
  fake_system system;
  std::vector<std::vector<std::string>> calls;
  // Called before each call is answered, with the call's number from 1:
  // it may change the system under the program.
  std::function<void(size_t call)> before_answer;
  // An answer that replaces the model's, when it gives one.
  std::function<std::optional<query_answer>(call_kind kind, const std::vector<std::string>& words)> override_answer;

  query_answer query(const char* const argv[]) override;

  // The calls of one kind so far.
  size_t count(call_kind kind) const;
  // The names of each dry run, in order.
  std::vector<std::vector<std::string>> dry_runs() const;

  static call_kind kind_of(const std::vector<std::string>& words);
  // The model's answer, as pkg 2.8 gives it.
  query_answer model_answer(call_kind kind, const std::vector<std::string>& words) const;

 private:
  query_answer leaf_answer() const;
  query_answer state_answer(const std::vector<std::string>& names) const;
  query_answer link_answer(call_kind kind) const;
  query_answer dry_run_answer(const std::vector<std::string>& names) const;
  const fake_package* matching(const std::string& word) const;
  bool needs(const fake_package& p, const fake_package& leaving, const std::set<std::string>& gone) const;
};

#endif
