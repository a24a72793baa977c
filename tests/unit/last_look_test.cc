// The last look before a delete command, in-process against a fake pkg: which
// ticked packages go, which are kept and why, and what it costs in calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fake_tool.h"
#include "src/pkg/keep_reason.h"
#include "src/pkg/last_look.h"
#include "src/pkg/tool_messages.h"

namespace {

// Kept packages as the notice shows them: the name and the reason's words.
using kept_list = std::vector<std::pair<std::string, std::string>>;
using names = std::vector<std::string>;

// Fixture for every test here: it owns a fake pkg and the fake system it answers from, runs
// look_before_deleting once per test through look_at, and turns the result into names and reason
// words that EXPECT_EQ can compare with literals.
class last_look_test : public testing::Test {
 protected:
  // The fake pkg: it records each call it is asked, answers from system unless override_answer
  // returns an answer, and lets before_answer change the system before a given call is answered.
  fake_tool tool;
  // A reference into tool, so packages added through it are what the fake answers from; it must be
  // declared after tool so it binds to a member already built.
  fake_system& system = tool.system;
  // Owns the ticked strings for the whole test; ticked_words_ points into them and the look hands
  // those very pointers back in deletable, so they must outlive look.
  names ticked_;
  // One C string per ticked name, in ticked order; this is the list the look is given.
  std::vector<const char*> ticked_words_;
  // Filled by look_at with the outcome, the deletable names, the kept packages and, on failure,
  // the line to show.
  last_look look{};

  // The names are copied first and only then their c_str taken; taking pointers from the argument
  // would leave them dangling when a test passes a temporary list such as {"a-1"}.
  void look_at(const names& ticked) {
    ticked_ = ticked;
    // Pointers from an earlier call point into strings the assignment above has replaced, so they
    // are dropped before the new ones go in.
    ticked_words_.clear();
    for (const std::string& name : ticked_)
      ticked_words_.push_back(name.c_str());
    look = look_before_deleting(tool, ticked_words_);
  }

  // Copies the deletable pointers into strings, so comparisons are by name and not by address.
  names deletable() const { return names(look.deletable.begin(), look.deletable.end()); }

  // Pairs each kept package with its reason_words, in the order the look kept them; every expected
  // list in this file follows the order in which the packages were ticked.
  kept_list kept() const {
    kept_list list;
    for (const kept_package& k : look.kept)
      list.emplace_back(k.name, reason_words(k));
    return list;
  }

  size_t dry_run_count() const { return tool.count(call_kind::dry_run); }
  // Sums the five kinds of link query; a full reading of the links asks each kind once, which
  // gives the 5 the link tests expect, while a query that stops the reading early leaves a smaller
  // sum.
  size_t link_query_count() const {
    size_t count = 0;
    for (call_kind kind : {call_kind::dependencies, call_kind::required_capabilities, call_kind::provided_capabilities,
                           call_kind::required_libraries, call_kind::provided_libraries})
      count += tool.count(kind);
    return count;
  }

  // Plain leaves p1-1 ... pN-1.
  names plain_leaves(int count) {
    // Keys come from what add returns, so they match what the fake answers; for a count of 3 the
    // list is p1-1, p2-1, p3-1.
    names keys;
    for (int i = 1; i <= count; ++i)
      keys.push_back(system.add("p" + std::to_string(i) + "-1").key);
    return keys;
  }

  // The leaf query lists them, as it did before their dependents came.
  void as_leaves(const names& keys) { system.leaves = std::set<std::string>(keys.begin(), keys.end()); }

  // The first query of the links fails, and the look halves.
  void fail_links() {
    // Only the dependencies query fails, with exit 1 and an error line, and every other call keeps
    // the fake's own answer; a failed link query ends the reading of links, so the look turns to
    // halving.
    tool.override_answer = [](call_kind kind, const names&) -> std::optional<query_answer> {
      if (kind == call_kind::dependencies)
        return answer("", 1, "pkg: sqlite error\n");
      return std::nullopt;
    };
  }
};

// Four leaves that take nothing along: the first dry run removes exactly the ticked set, so
// neither a link query nor a second dry run is needed. x-1 depends on a package that is never
// added and is not ticked; it must not disturb the look.
TEST_F(last_look_test, leaves_that_take_nothing_along_go_after_one_dry_run) {
  const names ticked = plain_leaves(4);
  system.add("x-1").depends_on("other-1");
  look_at(ticked);
  EXPECT_EQ(look.outcome, run_result::go_on);
  EXPECT_EQ(deletable(), ticked);
  EXPECT_EQ(kept(), kept_list{});
  // Exactly two calls: the leaf query and the single dry run.
  ASSERT_EQ(tool.calls.size(), 2u);
  // Pins the exact words of the leaf query, options included, as the fake receives them.
  EXPECT_EQ(tool.calls[0], (names{"-o", "ALIAS=x=x", "query", "-e", "%#r=0 && %k=0", "%n-%v\\t%V"}));
  // The one dry run names the ticked packages in ticked order; the loop below compares pointers,
  // not text.
  EXPECT_EQ(tool.dry_runs(), std::vector<names>{ticked});
  // The delete command names the strings it was given.
  for (size_t i = 0; i < ticked.size(); ++i)
    EXPECT_EQ(look.deletable[i], ticked_words_[i]);
}

// The two leaves give the leaf query something to list; with nothing ticked no dry run is asked,
// so there is one call and nothing kept.
TEST_F(last_look_test, nothing_ticked_asks_only_for_the_leaves) {
  plain_leaves(2);
  look_at({});
  EXPECT_EQ(look.outcome, run_result::go_on);
  EXPECT_EQ(deletable(), names{});
  EXPECT_EQ(kept(), kept_list{});
  EXPECT_EQ(tool.calls.size(), 1u);
}

// When only one package is ticked and the first dry run takes x-1 along, that package must be the
// culprit, so no link query is asked: the leaf query and one dry run make the two calls.
TEST_F(last_look_test, a_single_candidate_that_takes_others_along_needs_no_links) {
  system.add("a-1").provides_capability("cap");
  system.add("x-1").requires_capability("cap");
  look_at({"a-1"});
  EXPECT_EQ(deletable(), names{});
  EXPECT_EQ(kept(), (kept_list{{"a-1", "deleting it would also delete x-1"}}));
  EXPECT_EQ(tool.calls.size(), 2u);
}

// With the links in agreement with the first dry run, the culprits are known
// at once: a second dry run checks the rest.
struct links_case {
  // Names the instance in test output and is all PrintTo prints.
  const char* label;
  // Builds the system for the case before the leaf answer is set.
  std::function<void(fake_system&)> install;
  // What the look is given, in ticked order; also the words of the first dry run.
  names ticked;
  // Expected kept packages, in ticked order, with their reason words.
  kept_list kept;
  // Expected to go; also the words of the second and last dry run.
  names deletable;
};

// gtest uses this to print a parameter; printing the label alone keeps failure messages short
// instead of dumping the std::function.
void PrintTo(const links_case& c, std::ostream* out) {
  *out << c.label;
}

class links_agreeing : public last_look_test, public testing::WithParamInterface<links_case> {};

// Each case costs one dry run of the whole set, a full reading of the links that explains it and
// names the culprits, and one dry run of what is left.
TEST_P(links_agreeing, find_the_culprits_in_two_dry_runs) {
  const links_case& c = GetParam();
  // The system is built before as_leaves replaces the leaf answer, so ticked packages with
  // dependents are still listed as leaves, as if the dependents came after the leaf query.
  c.install(system);
  as_leaves(c.ticked);
  look_at(c.ticked);
  EXPECT_EQ(look.outcome, run_result::go_on);
  EXPECT_EQ(kept(), c.kept);
  EXPECT_EQ(deletable(), c.deletable);
  // Exactly two dry runs: the ticked set, then the deletable set.
  EXPECT_EQ(tool.dry_runs(), (std::vector<names>{c.ticked, c.deletable}));
  EXPECT_EQ(link_query_count(), 5u);
}

// Three plain packages that go with any set, so each culprit sits among harmless candidates.
void three_leaves(fake_system& s) {
  s.add("p1-1");
  s.add("p2-1");
  s.add("p3-1");
}

INSTANTIATE_TEST_SUITE_P(
    cases, links_agreeing,
    testing::Values(
        links_case{"a_dependent",
                   [](fake_system& s) {
                     // y-1 depends on x-1, so a-1's reason names both: the one it takes directly
                     // and the one taken through it.
                     three_leaves(s);
                     s.add("a-1");
                     s.add("x-1").depends_on("a-1");
                     s.add("y-1").depends_on("x-1");
                   },
                   {"p1-1", "a-1", "p2-1", "p3-1"},
                   {{"a-1", "deleting it would also delete x-1, y-1"}},
                   {"p1-1", "p2-1", "p3-1"}},
        links_case{"a_capabilitys_requirer",
                   [](fake_system& s) {
                     three_leaves(s);
                     // The same culprit through a capability: x-1 requires what only a-1 provides.
                     s.add("a-1").provides_capability("cap");
                     s.add("x-1").requires_capability("cap");
                   },
                   {"p1-1", "p2-1", "a-1", "p3-1"},
                   {{"a-1", "deleting it would also delete x-1"}},
                   {"p1-1", "p2-1", "p3-1"}},
        links_case{"a_librarys_requirer",
                   [](fake_system& s) {
                     three_leaves(s);
                     // The same culprit through a shared library instead of a capability.
                     s.add("a-1").provides_library("liba.so.1");
                     s.add("x-1").requires_library("liba.so.1");
                   },
                   {"a-1", "p1-1", "p2-1", "p3-1"},
                   {{"a-1", "deleting it would also delete x-1"}},
                   {"p1-1", "p2-1", "p3-1"}},
        links_case{"many_taken_along",
                   [](fake_system& s) {
                     three_leaves(s);
                     s.add("a-1");
                     // Five dependents: the reason names the first three and counts the other two.
                     for (const char* x : {"x1-1", "x2-1", "x3-1", "x4-1", "x5-1"})
                       s.add(x).depends_on("a-1");
                   },
                   {"p1-1", "p2-1", "p3-1", "a-1"},
                   {{"a-1", "deleting it would also delete x1-1, x2-1, x3-1 and 2 more"}},
                   {"p1-1", "p2-1", "p3-1"}},
        links_case{"two_providers_that_go_only_together",
                   [](fake_system& s) {
                     three_leaves(s);
                     // a-1 and b-1 both provide cap, so x-1 survives while either one stays; only
                     // the two together take it. The later ticked, b-1, is kept with the words for
                     // going along with the others, and a-1 goes.
                     s.add("a-1").provides_capability("cap");
                     s.add("b-1").provides_capability("cap");
                     s.add("x-1").requires_capability("cap");
                   },
                   {"a-1", "p1-1", "b-1", "p2-1"},
                   {{"b-1", "deleting it with the others would also delete x-1"}},
                   {"a-1", "p1-1", "p2-1"}},
        links_case{"one_that_takes_along_another_ticked_one",
                   [](fake_system& s) {
                     three_leaves(s);
                     // b-1 needs what a-1 provides, but b-1 is ticked too, so a-1 taking it along
                     // is no reason to keep a-1; only c-1 is kept, for y-1.
                     s.add("a-1").provides_capability("cap");
                     s.add("b-1").requires_capability("cap");
                     s.add("c-1");
                     s.add("y-1").depends_on("c-1");
                   },
                   {"a-1", "p1-1", "c-1", "b-1"},
                   {{"c-1", "deleting it would also delete y-1"}},
                   {"a-1", "p1-1", "b-1"}},
        links_case{"one_that_takes_along_a_ticked_one_that_takes_others",
                   [](fake_system& s) {
                     three_leaves(s);
                     // b-1 takes x-1 along and is kept; a-1 would take b-1, and with it x-1, so
                     // a-1 is kept for x-1 as well, and p1-1 alone goes.
                     s.add("a-1").provides_capability("cap");
                     s.add("b-1").requires_capability("cap").provides_library("libb.so.2");
                     s.add("x-1").requires_library("libb.so.2");
                   },
                   {"a-1", "p1-1", "b-1"},
                   {{"a-1", "deleting it would also delete x-1"}, {"b-1", "deleting it would also delete x-1"}},
                   {"p1-1"}},
        links_case{"providers_of_a_base_system_library",
                   [](fake_system& s) {
                     three_leaves(s);
                     // libc.so.7 is listed in base_libraries, so x-1 still has it when both ticked
                     // providers go; a-1 and b-1 are deletable and only c-1 is kept.
                     s.base_libraries.insert("libc.so.7");
                     s.add("a-1").provides_library("libc.so.7");
                     s.add("b-1").provides_library("libc.so.7");
                     s.add("x-1").requires_library("libc.so.7");
                     s.add("c-1");
                     s.add("y-1").depends_on("c-1");
                   },
                   {"a-1", "b-1", "c-1", "p1-1"},
                   {{"c-1", "deleting it would also delete y-1"}},
                   {"a-1", "b-1", "p1-1"}},
        links_case{"a_locked_requirer",
                   [](fake_system& s) {
                     three_leaves(s);
                     s.add("a-1").provides_capability("cap");
                     // A locked requirer: the reason names it as lk, without its version.
                     s.add("lk-2.0").requires_capability("cap").locked();
                   },
                   {"p1-1", "a-1", "p2-1"},
                   {{"a-1", "lk is locked and needs it"}},
                   {"p1-1", "p2-1"}},
        links_case{"a_locked_requirer_and_a_dependent",
                   [](fake_system& s) {
                     three_leaves(s);
                     s.add("a-1").provides_library("liba.so.1");
                     // Two kinds of reason in one look; the kept list still follows ticked order,
                     // c-1 before a-1.
                     s.add("lk-2.0").requires_library("liba.so.1").locked();
                     s.add("c-1");
                     s.add("y-1").depends_on("c-1");
                   },
                   {"c-1", "p1-1", "a-1", "p2-1"},
                   {{"c-1", "deleting it would also delete y-1"}, {"a-1", "lk is locked and needs it"}},
                   {"p1-1", "p2-1"}},
        links_case{"pkg_itself_among_culprits",
                   [](fake_system& s) {
                     three_leaves(s);
                     // pkg-2.8.4 takes nothing along yet is kept, since pkg does not delete
                     // itself; the links still find c-1 among the rest.
                     s.add("pkg-2.8.4");
                     s.add("c-1");
                     s.add("y-1").depends_on("c-1");
                   },
                   {"c-1", "pkg-2.8.4", "p1-1"},
                   {{"c-1", "deleting it would also delete y-1"}, {"pkg-2.8.4", "pkg does not delete itself"}},
                   {"p1-1"}},
        links_case{"two_ticked",
                   [](fake_system& s) {
                     // With two ticked, the look still reads the links rather than asking each
                     // alone: five link queries, then a dry run of p1-1.
                     three_leaves(s);
                     s.add("a-1").provides_capability("cap");
                     s.add("x-1").requires_capability("cap");
                   },
                   {"p1-1", "a-1"},
                   {{"a-1", "deleting it would also delete x-1"}},
                   {"p1-1"}}),
    [](const testing::TestParamInfo<links_case>& info) { return info.param.label; });

// The links are a guess: when they do not explain the first dry run, or
// cannot be read, the look halves, and keeps the same packages.
struct halving_case {
  // Names the instance in test output and is all PrintTo prints.
  const char* label;
  // What makes the look halve.
  std::function<std::optional<query_answer>(call_kind kind, const names& words)> links;
  // Link queries asked before the look gives up on links: 1 or 2 when a query fails and the
  // reading stops, 5 when all are read but do not explain the first dry run.
  size_t link_queries;
};

void PrintTo(const halving_case& c, std::ostream* out) {
  *out << c.label;
}

class links_of_no_use : public last_look_test, public testing::WithParamInterface<halving_case> {};

// The same system every time: p1-1 to p3-1 plain and a-1 taking x-1 along; whatever keeps the
// links from explaining that, halving gives the same kept and deletable lists.
TEST_P(links_of_no_use, fall_back_to_halving) {
  const names ticked = plain_leaves(3);
  system.add("a-1").provides_capability("cap");
  system.add("x-1").requires_capability("cap");
  tool.override_answer = GetParam().links;
  look_at({"p1-1", "p2-1", "a-1", "p3-1"});
  EXPECT_EQ(kept(), (kept_list{{"a-1", "deleting it would also delete x-1"}}));
  EXPECT_EQ(deletable(), ticked);
  // Halving four: the whole fails; the first half p1,p2 passes; adding the next, a-1, fails, so
  // a-1 is the culprit; a-1 alone gives its reason; last, the found set is asked whole. p3-1 is
  // never asked before that last run.
  EXPECT_EQ(tool.dry_runs(), (std::vector<names>{{"p1-1", "p2-1", "a-1", "p3-1"},
                                                 {"p1-1", "p2-1"},
                                                 {"p1-1", "p2-1", "a-1"},
                                                 {"a-1"},
                                                 {"p1-1", "p2-1", "p3-1"}}));
  EXPECT_EQ(link_query_count(), GetParam().link_queries);
}

// The default answer: no override, so the fake answers from the system.
std::optional<query_answer> none(call_kind, const names&) {
  return std::nullopt;
}

INSTANTIATE_TEST_SUITE_P(
    cases, links_of_no_use,
    testing::Values(halving_case{"a_query_that_fails",
                                 [](call_kind kind, const names& w) {
                                   // A failure on the second link query: dependencies and required
                                   // capabilities are asked, then the reading stops, which makes
                                   // 2.
                                   return kind == call_kind::required_capabilities
                                              ? answer("", 1, "pkg: sqlite error\n")
                                              : none(kind, w);
                                 },
                                 2},
                    halving_case{"a_query_that_cannot_start",
                                 [](call_kind kind, const names& w) {
                                   // A first link query that cannot be started stops the reading
                                   // at once, so 1 is asked.
                                   query_answer failed;
                                   failed.start_error = ENOENT;
                                   return kind == call_kind::dependencies ? failed : none(kind, w);
                                 },
                                 1},
                    halving_case{"links_that_miss_the_requirer",
                                 [](call_kind kind, const names& w) {
                                   // An empty list of required capabilities: the links see nothing
                                   // needing cap, so they cannot explain x-1 going, though all 5
                                   // are read.
                                   return kind == call_kind::required_capabilities ? answer("") : none(kind, w);
                                 },
                                 5},
                    halving_case{"links_that_miss_the_provider",
                                 [](call_kind kind, const names& w) {
                                   // The same gap from the provider's side: nothing is seen to
                                   // provide cap.
                                   return kind == call_kind::provided_capabilities ? answer("") : none(kind, w);
                                 },
                                 5},
                    halving_case{"a_release_that_knows_no_capabilities",
                                 [](call_kind kind, const names& w) -> std::optional<query_answer> {
                                   // Unknown-key errors on both capability queries do not stop the
                                   // reading (5 are asked, unlike the failure above), but without
                                   // capabilities nothing explains x-1 going.
                                   if (kind == call_kind::required_capabilities)
                                     return answer("", 1, "pkg: Unknown query format key: 'Y'\n");
                                   if (kind == call_kind::provided_capabilities)
                                     return answer("", 1, "pkg: Unknown query format key: 'y'\n");
                                   return none(kind, w);
                                 },
                                 5},
                    halving_case{"links_that_see_a_dependent_that_is_not",
                                 [](call_kind kind, const names& w) {
                                   // The dependencies answer tells of a dependent z-1 the system
                                   // does not have, so the links predict something the first dry
                                   // run never showed.
                                   return kind == call_kind::dependencies ? answer("z-1\t0\tp1\n") : none(kind, w);
                                 },
                                 5}),
    [](const testing::TestParamInfo<halving_case>& info) { return info.param.label; });

// A release without capability keys still has the links of dependencies
// and libraries.
TEST_F(last_look_test, links_without_capabilities_still_find_a_dependent) {
  // Both capability queries fail with an unknown key, yet the dependency links alone explain x-1
  // going, so the look needs only its two dry runs and no halving.
  const names ticked = plain_leaves(3);
  system.add("a-1");
  system.add("x-1").depends_on("a-1");
  tool.override_answer = [](call_kind kind, const names&) -> std::optional<query_answer> {
    if (kind == call_kind::required_capabilities || kind == call_kind::provided_capabilities)
      return answer("", 1, "pkg: Unknown query format key: 'Y'\n");
    return std::nullopt;
  };
  look_at({"p1-1", "a-1", "p2-1", "p3-1"});
  EXPECT_EQ(kept(), (kept_list{{"a-1", "deleting it would also delete x-1"}}));
  EXPECT_EQ(deletable(), ticked);
  EXPECT_EQ(dry_run_count(), 2u);
}

// Halving, the links failing: the culprits are found wherever they are, and
// a half whose whole was asked already is not asked again.
struct culprits_case {
  // Names the instance in test output and is all PrintTo prints.
  const char* label;
  std::vector<int> culprits;  // of p1 ... p8, each with a dependent
  // Expected dry runs in order; in every_one each culprit costs its remaining whole, a half and
  // itself, and p8-1, the last left, is asked once as the whole of what remains.
  std::vector<names> dry_runs;
};

void PrintTo(const culprits_case& c, std::ostream* out) {
  *out << c.label;
}

class halving : public last_look_test, public testing::WithParamInterface<culprits_case> {};

// Builds p1-1 to p8-1, gives each culprit index a dependent x<i>-1, and expects the others to go
// and the culprits to be kept, both in ticked order.
TEST_P(halving, finds_each_culprit) {
  const culprits_case& c = GetParam();
  const names ticked = plain_leaves(8);
  names go;
  kept_list kept_ones;
  for (int i = 1; i <= 8; ++i) {
    const std::string key = "p" + std::to_string(i) + "-1";
    // Not a culprit: it is expected among the deletable packages.
    if (std::find(c.culprits.begin(), c.culprits.end(), i) == c.culprits.end()) {
      go.push_back(key);
      continue;
    }
    // The dependent makes this one take x<i>-1 along in any dry run that includes it.
    system.add("x" + std::to_string(i) + "-1").depends_on(key);
    kept_ones.emplace_back(key, "deleting it would also delete x" + std::to_string(i) + "-1");
  }
  // Failed links force halving from the first dry run on.
  fail_links();
  // Without this the culprits, which have dependents, would not be listed as leaves and would be
  // kept as no longer a leaf, with no halving.
  as_leaves(ticked);
  look_at(ticked);
  EXPECT_EQ(look.outcome, run_result::go_on);
  EXPECT_EQ(kept(), kept_ones);
  EXPECT_EQ(deletable(), go);
  EXPECT_EQ(tool.dry_runs(), c.dry_runs);
}

// The first dry run of every case: all eight in ticked order.
const names all8{"p1-1", "p2-1", "p3-1", "p4-1", "p5-1", "p6-1", "p7-1", "p8-1"};

// Halving looks for the shortest failing prefix of what is left, keeping those found good in
// front. one_in_the_middle: all8 fails; p1-p4 fails; p1-p2 passes; p1-p3 passes, so p4-1 is the
// culprit; p4-1 alone gives its reason; then p1-p3 with p5-p8 passes whole. In the_first the
// prefix p1-1 is already p1-1 alone, so it is not asked twice. In two_side_by_side p1-p3 stay in
// front while p5-p8 are searched.
INSTANTIATE_TEST_SUITE_P(cases, halving,
                         testing::Values(culprits_case{"none", {}, {all8}},
                                         culprits_case{"the_first",
                                                       {1},
                                                       {all8,
                                                        {"p1-1", "p2-1", "p3-1", "p4-1"},
                                                        {"p1-1", "p2-1"},
                                                        {"p1-1"},
                                                        {"p2-1", "p3-1", "p4-1", "p5-1", "p6-1", "p7-1", "p8-1"}}},
                                         culprits_case{"one_in_the_middle",
                                                       {4},
                                                       {all8,
                                                        {"p1-1", "p2-1", "p3-1", "p4-1"},
                                                        {"p1-1", "p2-1"},
                                                        {"p1-1", "p2-1", "p3-1"},
                                                        {"p4-1"},
                                                        {"p1-1", "p2-1", "p3-1", "p5-1", "p6-1", "p7-1", "p8-1"}}},
                                         culprits_case{"the_last",
                                                       {8},
                                                       {all8,
                                                        {"p1-1", "p2-1", "p3-1", "p4-1"},
                                                        {"p1-1", "p2-1", "p3-1", "p4-1", "p5-1", "p6-1"},
                                                        {"p1-1", "p2-1", "p3-1", "p4-1", "p5-1", "p6-1", "p7-1"},
                                                        {"p8-1"},
                                                        {"p1-1", "p2-1", "p3-1", "p4-1", "p5-1", "p6-1", "p7-1"}}},
                                         culprits_case{"two_side_by_side",
                                                       {4, 5},
                                                       {all8,
                                                        {"p1-1", "p2-1", "p3-1", "p4-1"},
                                                        {"p1-1", "p2-1"},
                                                        {"p1-1", "p2-1", "p3-1"},
                                                        {"p4-1"},
                                                        {"p1-1", "p2-1", "p3-1", "p5-1", "p6-1", "p7-1", "p8-1"},
                                                        {"p1-1", "p2-1", "p3-1", "p5-1", "p6-1"},
                                                        {"p1-1", "p2-1", "p3-1", "p5-1"},
                                                        {"p5-1"},
                                                        {"p1-1", "p2-1", "p3-1", "p6-1", "p7-1", "p8-1"}}},
                                         culprits_case{"every_one",
                                                       {1, 2, 3, 4, 5, 6, 7, 8},
                                                       {all8,
                                                        {"p1-1", "p2-1", "p3-1", "p4-1"},
                                                        {"p1-1", "p2-1"},
                                                        {"p1-1"},
                                                        {"p2-1", "p3-1", "p4-1", "p5-1", "p6-1", "p7-1", "p8-1"},
                                                        {"p2-1", "p3-1", "p4-1"},
                                                        {"p2-1"},
                                                        {"p3-1", "p4-1", "p5-1", "p6-1", "p7-1", "p8-1"},
                                                        {"p3-1", "p4-1", "p5-1"},
                                                        {"p3-1"},
                                                        {"p4-1", "p5-1", "p6-1", "p7-1", "p8-1"},
                                                        {"p4-1", "p5-1"},
                                                        {"p4-1"},
                                                        {"p5-1", "p6-1", "p7-1", "p8-1"},
                                                        {"p5-1", "p6-1"},
                                                        {"p5-1"},
                                                        {"p6-1", "p7-1", "p8-1"},
                                                        {"p6-1"},
                                                        {"p7-1", "p8-1"},
                                                        {"p7-1"},
                                                        {"p8-1"}}}),
                         [](const testing::TestParamInfo<culprits_case>& info) { return info.param.label; });

// Two providers of a capability go only together: the second is kept, as
// deleting it with the first would take the requirer along.
TEST_F(last_look_test, halving_keeps_one_of_two_that_go_only_together) {
  // Halving a-1,b-1: the pair fails; a-1 passes; so b-1 is the culprit; b-1 alone takes nothing,
  // so its reason is going along with the others; then a-1 is asked again as the found set.
  system.add("a-1").provides_capability("cap");
  system.add("b-1").provides_capability("cap");
  system.add("x-1").requires_capability("cap");
  fail_links();
  look_at({"a-1", "b-1"});
  // The reason words differ from a lone culprit's, since b-1 takes x-1 along only together with
  // a-1.
  EXPECT_EQ(kept(), (kept_list{{"b-1", "deleting it with the others would also delete x-1"}}));
  EXPECT_EQ(deletable(), names{"a-1"});
  // The set's own dry run comes last, after b's alone.
  EXPECT_EQ(tool.dry_runs(), (std::vector<names>{{"a-1", "b-1"}, {"a-1"}, {"b-1"}, {"a-1"}}));
}

// A candidate may take along one still to come: the two go together.
TEST_F(last_look_test, halving_lets_one_take_along_another_ticked_one) {
  // Halving a-1,c-1,b-1: the whole fails; a-1 passes although it takes b-1, a ticked one still to
  // come; a-1,c-1 fails, so c-1 is the culprit; c-1 alone names y-1; a-1,b-1 passes.
  system.add("a-1").provides_capability("cap");
  system.add("b-1").requires_capability("cap");
  system.add("c-1").provides_library("libc.so.1");
  system.add("y-1").requires_library("libc.so.1");
  fail_links();
  look_at({"a-1", "c-1", "b-1"});
  EXPECT_EQ(kept(), (kept_list{{"c-1", "deleting it would also delete y-1"}}));
  EXPECT_EQ(deletable(), (names{"a-1", "b-1"}));
  EXPECT_EQ(tool.dry_runs(),
            (std::vector<names>{{"a-1", "c-1", "b-1"}, {"a-1"}, {"a-1", "c-1"}, {"c-1"}, {"a-1", "b-1"}}));
}

// One that takes along a ticked one that is kept after all: the set found
// is looked at again, and it goes too.
TEST_F(last_look_test, halving_looks_again_when_a_later_one_is_kept) {
  // a-1 passes at first, as it takes only b-1, which is ticked later; once b-1 is kept for x-1,
  // the found set p1-1,a-1 is looked at again and a-1 now takes b-1 and x-1 along, so a-1 is kept
  // too.
  system.add("a-1").provides_capability("cap");
  system.add("b-1").requires_capability("cap").provides_capability("cap2");
  system.add("x-1").requires_capability("cap2");
  system.add("p1-1");
  fail_links();
  look_at({"p1-1", "a-1", "b-1"});
  EXPECT_EQ(kept(),
            (kept_list{{"a-1", "deleting it would also delete x-1"}, {"b-1", "deleting it would also delete x-1"}}));
  EXPECT_EQ(deletable(), names{"p1-1"});
}

// The system changes after the links were read: halving finds what the
// links could not know.
TEST_F(last_look_test, a_change_after_the_links_is_found_by_halving) {
  // y-1 needs p2-1 from the start; z-1 comes to need p4-1 just before call 8 is answered. The leaf
  // query, the first dry run and five link queries precede it; the links name p2-1, and the dry
  // run of p1,p3,p4 then takes z-1 along, which they cannot explain.
  const names ticked = plain_leaves(4);
  system.add("y-1").depends_on("p2-1");
  as_leaves(ticked);
  tool.before_answer = [&](size_t call) {
    if (call == 8)
      system.add("z-1").depends_on("p4-1");
  };
  // The set the links left, p1,p3,p4, is halved: p1-1 passes, p1,p3 passes, so p4-1 is the
  // culprit, then p4-1 alone and p1,p3 whole.
  look_at(ticked);
  ASSERT_EQ(link_query_count(), 5u);
  EXPECT_EQ(kept(),
            (kept_list{{"p2-1", "deleting it would also delete y-1"}, {"p4-1", "deleting it would also delete z-1"}}));
  EXPECT_EQ(deletable(), (names{"p1-1", "p3-1"}));
  EXPECT_EQ(
      tool.dry_runs(),
      (std::vector<names>{ticked, {"p1-1", "p3-1", "p4-1"}, {"p1-1"}, {"p1-1", "p3-1"}, {"p4-1"}, {"p1-1", "p3-1"}}));
}

// A package gone since the leaf query is left out before the links split
// the rest.
TEST_F(last_look_test, a_package_gone_is_left_out_of_what_the_links_split) {
  // p2-1 is removed just before the first dry run is answered, so that dry run does not list it:
  // it is kept as no longer installed, and the links split only p1-1, a-1 and p3-1.
  plain_leaves(3);
  system.add("a-1").provides_capability("cap");
  system.add("x-1").requires_capability("cap");
  tool.before_answer = [&](size_t call) {
    if (call == 2)
      system.remove("p2-1");
  };
  look_at({"p1-1", "a-1", "p2-1", "p3-1"});
  EXPECT_EQ(kept(), (kept_list{{"a-1", "deleting it would also delete x-1"}, {"p2-1", "it is no longer installed"}}));
  EXPECT_EQ(deletable(), (names{"p1-1", "p3-1"}));
  EXPECT_EQ(tool.dry_runs(), (std::vector<names>{{"p1-1", "a-1", "p2-1", "p3-1"}, {"p1-1", "p3-1"}}));
}

// A candidate that the first dry run no longer lists is out of play: when
// it comes back, needing another candidate, it is what that one would take
// along.
TEST_F(last_look_test, a_package_left_out_is_taken_along_when_it_comes_back) {
  // g-1 is removed before the first dry run is answered, so that dry run does not list it and it
  // leaves the set; call 8 brings it back needing a-1.
  system.add("a-1");
  system.add("g-1");
  system.add("c-1");
  system.add("y-1").depends_on("c-1");
  as_leaves({"a-1", "g-1", "c-1"});
  tool.before_answer = [&](size_t call) {
    if (call == 2)
      system.remove("g-1");
    if (call == 8)
      system.add("g-1").depends_on("a-1");
  };
  // The dry run of a-1 alone lists g-1 as taken along; g-1 is no longer a candidate, so a-1 is
  // kept for it.
  look_at({"a-1", "g-1", "c-1"});
  EXPECT_EQ(kept(), (kept_list{{"a-1", "deleting it would also delete g-1"},
                               {"g-1", "pkg cannot match this name exactly"},
                               {"c-1", "deleting it would also delete y-1"}}));
  EXPECT_EQ(deletable(), names{});
  EXPECT_EQ(tool.dry_runs(), (std::vector<names>{{"a-1", "g-1", "c-1"}, {"a-1"}}));
}

// A package that a dry run does not list leaves the set for another round:
// the set found is asked about whole again.
TEST_F(last_look_test, a_package_gone_since_the_leaf_query_is_looked_at_again) {
  // p2-1 is gone before the first dry run is answered; one state query asks after it, and the
  // rest, p1,p3, is asked whole again and passes.
  const names ticked = plain_leaves(3);
  tool.before_answer = [&](size_t call) {
    if (call == 2)
      system.remove("p2-1");
  };
  look_at(ticked);
  EXPECT_EQ(kept(), (kept_list{{"p2-1", "it is no longer installed"}}));
  EXPECT_EQ(deletable(), (names{"p1-1", "p3-1"}));
  EXPECT_EQ(tool.dry_runs(), (std::vector<names>{ticked, {"p1-1", "p3-1"}}));
  EXPECT_EQ(tool.count(call_kind::state_query), 1u);
}

// A dry run that never removes exactly the set (here pkg lists each
// package twice) ends the look after a bounded number of rounds.
TEST_F(last_look_test, answers_that_never_settle_end_the_look) {
  // Each dry run answer from the fake is rewritten so that no dry run removes exactly the set it
  // was asked about; the look gives up after five dry runs of the same whole set, fails, and
  // leaves nothing deletable.
  const names ticked = plain_leaves(3);
  tool.override_answer = [&](call_kind kind, const names& words) -> std::optional<query_answer> {
    if (kind != call_kind::dry_run)
      return std::nullopt;
    query_answer given = tool.model_answer(kind, words);
    // first points at the tab opening the first listed line; end points just past the newline that
    // ends the last one, found at the blank line below.
    const size_t first = given.output.find("\n\t") + 1;
    const size_t end = given.output.find("\n\n", first) + 1;
    const std::string lines = given.output.substr(first, end - first);
    // The block appears twice, the copy right after the original.
    given.output.insert(end, lines);
    // The number written over both counts in the answer.
    const std::string count = std::to_string(2 * (words.size() - 9));
    for (const std::string& counted : {std::string("following "), std::string("removed: ")}) {
      const size_t at = given.output.find(counted) + counted.size();
      // Replaces only the run of digits that follows the phrase.
      given.output.replace(at, given.output.find_first_not_of("0123456789", at) - at, count);
    }
    return given;
  };
  look_at(ticked);
  EXPECT_EQ(look.outcome, run_result::run_failed);
  EXPECT_EQ(look.failure, "pkg's answers kept changing.\n");
  EXPECT_EQ(deletable(), names{});
  EXPECT_EQ(tool.dry_runs(), std::vector<names>(5, ticked));
}

// What the program keeps of the tool's words for the user, written and
// forgotten.
std::string kept_tool_words() {
  // gtest's capture catches what write_tool_messages puts on standard error; calling this at a
  // test's start drops words kept by earlier tests.
  testing::internal::CaptureStderr();
  write_tool_messages();
  return testing::internal::GetCapturedStderr();
}

// What pkg wrote on standard error reaches the user, once the look is over.
TEST_F(last_look_test, keeps_what_pkg_wrote_on_standard_error) {
  kept_tool_words();
  plain_leaves(2);
  system.add("a-1").provides_capability("cap");
  system.add("x-1").requires_capability("cap");
  system.add("lk-1").locked();
  tool.override_answer = [&](call_kind kind, const names& words) -> std::optional<query_answer> {
    query_answer given = tool.model_answer(kind, words);
    // Each answer gains a note numbered by the calls made so far, so the captured text shows which
    // answers' words were kept and in what order.
    given.errors += "pkg: note " + std::to_string(tool.calls.size()) + "\n";
    given.wrote_errors = true;
    return given;
  };
  look_at({"p1-1", "a-1", "lk-1", "p2-1"});
  EXPECT_EQ(kept(), (kept_list{{"a-1", "deleting it would also delete x-1"}, {"lk-1", "it has been locked"}}));
  // Nine calls, so nine notes are expected.
  ASSERT_EQ(tool.calls.size(), 9u);
  std::string notes;
  for (int call = 1; call <= 9; ++call)
    notes += "pkg: note " + std::to_string(call) + "\n";
  // Every note appears once, in call order, and only when write_tool_messages is called after the
  // look.
  EXPECT_EQ(kept_tool_words(), notes);
}

// A refusal is told in the notice, and a release that knows no capability
// keys says so on every look: neither is kept.
TEST_F(last_look_test, keeps_neither_a_refusal_nor_an_unknown_key) {
  kept_tool_words();
  plain_leaves(2);
  system.add("a-1").provides_capability("cap");
  system.add("lk-1").requires_capability("cap").locked();
  // Both capability queries fail with an unknown key, and the dry run is refused for lk-1; the
  // dependency links still name a-1.
  tool.override_answer = [](call_kind kind, const names&) -> std::optional<query_answer> {
    if (kind == call_kind::required_capabilities || kind == call_kind::provided_capabilities)
      return answer("", 1, "pkg: Unknown query format key: 'Y'\n");
    return std::nullopt;
  };
  look_at({"p1-1", "a-1", "p2-1"});
  // The refusal becomes a-1's reason, so it reaches the user through the notice instead.
  EXPECT_EQ(kept(), (kept_list{{"a-1", "lk is locked and needs it"}}));
  // Neither the refusal's words nor the unknown-key errors are kept for the user.
  EXPECT_EQ(kept_tool_words(), "");
}

// Each reason as the notice words it, from the system that gives it.
struct reason_case {
  const char* label;
  // Gets the whole fake, so a case can also set override_answer or before_answer.
  std::function<void(fake_tool&)> install;
  names ticked;
  // Expected kept packages, in ticked order, with their reason words.
  kept_list kept;
  names deletable;
};

void PrintTo(const reason_case& c, std::ostream* out) {
  *out << c.label;
}

class keep_reasons : public last_look_test, public testing::WithParamInterface<reason_case> {};

// No as_leaves here: the leaf query answers from the system, so a ticked package with a dependent
// is not listed as a leaf.
TEST_P(keep_reasons, as_the_notice_shows_them) {
  const reason_case& c = GetParam();
  c.install(tool);
  look_at(c.ticked);
  EXPECT_EQ(look.outcome, run_result::go_on);
  EXPECT_EQ(kept(), c.kept);
  EXPECT_EQ(deletable(), c.deletable);
}

// Removes the package from every dry run's words, as if pkg could not
// match its name.
std::function<std::optional<query_answer>(call_kind, const names&)> unmatched(fake_tool& tool, const std::string& key) {
  // Takes the words by value so it can erase from its own copy; it holds tool by reference, so the
  // fixture's tool must outlive the look.
  return [&tool, key](call_kind kind, names words) -> std::optional<query_answer> {
    if (kind != call_kind::dry_run)
      return std::nullopt;
    words.erase(std::remove(words.begin(), words.end(), key), words.end());
    // With only the separator left nothing would be asked, so the answer is zero packages
    // requested and exit 1.
    if (words.back() == "--")
      return answer("0 packages requested for removal: 0 locked, 0 missing\n", 1);
    // Otherwise the fake answers as if only the remaining words had been asked.
    return tool.model_answer(kind, words);
  };
}

INSTANTIATE_TEST_SUITE_P(
    cases, keep_reasons,
    testing::Values(reason_case{"not_installed",
                                [](fake_tool& t) { t.system.add("p1-1"); },
                                {"gone-1", "p1-1"},
                                {{"gone-1", "it is no longer installed"}},
                                {"p1-1"}},
                    reason_case{"locked",
                                [](fake_tool& t) {
                                  // lk-1 is ticked and locked: kept as locked, while p1-1 goes.
                                  t.system.add("p1-1");
                                  t.system.add("lk-1").locked();
                                },
                                {"p1-1", "lk-1"},
                                {{"lk-1", "it has been locked"}},
                                {"p1-1"}},
                    reason_case{"no_longer_a_leaf_needed_by_a_candidate",
                                [](fake_tool& t) {
                                  // x-1 depends on a-1, so the leaf query does not list a-1; a-1
                                  // is kept as no longer a leaf even though x-1, the one needing
                                  // it, is ticked and goes.
                                  t.system.add("a-1");
                                  t.system.add("x-1").depends_on("a-1");
                                },
                                {"a-1", "x-1"},
                                {{"a-1", "it is no longer a leaf"}},
                                {"x-1"}},
                    reason_case{"no_longer_a_leaf_and_its_dry_run_not_understood",
                                [](fake_tool& t) {
                                  t.system.add("a-1");
                                  t.system.add("x-1").depends_on("a-1");
                                  t.system.add("p1-1");
                                  // Only a dry run ending with a-1 gets words the look cannot
                                  // read; the look still goes on, a-1 is kept as no longer a leaf,
                                  // and p1-1 goes.
                                  t.override_answer = [](call_kind kind,
                                                         const names& words) -> std::optional<query_answer> {
                                    if (kind == call_kind::dry_run && words.back() == "a-1")
                                      return answer("what?\n");
                                    return std::nullopt;
                                  };
                                },
                                {"a-1", "p1-1"},
                                {{"a-1", "it is no longer a leaf"}},
                                {"p1-1"}},
                    reason_case{"no_longer_a_leaf_and_its_state_unknown",
                                [](fake_tool& t) {
                                  t.system.add("a-1");
                                  t.system.add("x-1").depends_on("a-1");
                                  t.system.add("p1-1");
                                  // Every state query fails, yet the look goes on with the same
                                  // outcome.
                                  t.override_answer = [](call_kind kind, const names&) -> std::optional<query_answer> {
                                    if (kind == call_kind::state_query)
                                      return answer("", 1, "pkg: sqlite error\n");
                                    return std::nullopt;
                                  };
                                },
                                {"a-1", "p1-1"},
                                {{"a-1", "it is no longer a leaf"}},
                                {"p1-1"}},
                    reason_case{"no_longer_a_leaf_taking_others_along",
                                [](fake_tool& t) {
                                  // a-1's dependent x-1, and y-1 through it, are not ticked, so
                                  // the reason names them instead of a-1 no longer being a leaf;
                                  // b-1 also depends on a-1 but is ticked.
                                  t.system.add("a-1");
                                  t.system.add("x-1").depends_on("a-1");
                                  t.system.add("y-1").depends_on("x-1");
                                  t.system.add("b-1").depends_on("a-1");
                                },
                                {"a-1", "b-1"},
                                {{"a-1", "deleting it would also delete x-1, y-1"}},
                                {"b-1"}},
                    reason_case{"no_longer_a_leaf_needed_by_a_locked_one",
                                [](fake_tool& t) {
                                  // A locked dependent makes the reason name it, without its
                                  // version, as lk.
                                  t.system.add("a-1");
                                  t.system.add("lk-3").depends_on("a-1").locked();
                                  t.system.add("p1-1");
                                },
                                {"a-1", "p1-1"},
                                {{"a-1", "lk is locked and needs it"}},
                                {"p1-1"}},
                    reason_case{"vital",
                                [](fake_tool& t) {
                                  // The reason carries the command, with the package's full name,
                                  // that would allow deleting it.
                                  t.system.add("doas-6.3").vital();
                                  t.system.add("p1-1");
                                },
                                {"p1-1", "doas-6.3"},
                                {{"doas-6.3", "it is vital (pkg set -v 0 doas-6.3 would allow deleting it)"}},
                                {"p1-1"}},
                    reason_case{"made_vital_since_the_leaf_query",
                                [](fake_tool& t) {
                                  t.system.add("doas-6.3");
                                  t.system.add("p1-1");
                                  // doas-6.3 becomes vital just before the first dry run is
                                  // answered: the leaf query listed it, and it is still kept as
                                  // vital.
                                  t.before_answer = [&t](size_t call) {
                                    if (call == 2)
                                      t.system.at("doas-6.3").vital();
                                  };
                                },
                                {"doas-6.3", "p1-1"},
                                {{"doas-6.3", "it is vital (pkg set -v 0 doas-6.3 would allow deleting it)"}},
                                {"p1-1"}},
                    reason_case{"locked_since_the_leaf_query",
                                [](fake_tool& t) {
                                  t.system.add("a-1");
                                  t.system.add("p1-1");
                                  // The same as above with a lock taken after the leaf query.
                                  t.before_answer = [&t](size_t call) {
                                    if (call == 2)
                                      t.system.at("a-1").locked();
                                  };
                                },
                                {"a-1", "p1-1"},
                                {{"a-1", "it has been locked"}},
                                {"p1-1"}},
                    reason_case{"pkg_itself",
                                [](fake_tool& t) {
                                  // pkg-2.8.4 takes nothing along yet is kept, as pkg does not
                                  // delete itself.
                                  t.system.add("pkg-2.8.4");
                                  t.system.add("p1-1");
                                },
                                {"pkg-2.8.4", "p1-1"},
                                {{"pkg-2.8.4", "pkg does not delete itself"}},
                                {"p1-1"}},
                    reason_case{"pkg_devel_itself",
                                [](fake_tool& t) {
                                  // pkg-devel-2.9.0 is kept as pkg itself, while pkg-plist-1,
                                  // though its name also starts with pkg-, goes.
                                  t.system.add("pkg-devel-2.9.0");
                                  t.system.add("pkg-plist-1");
                                },
                                {"pkg-devel-2.9.0", "pkg-plist-1"},
                                {{"pkg-devel-2.9.0", "pkg does not delete itself"}},
                                {"pkg-plist-1"}},
                    reason_case{"cannot_match",
                                [](fake_tool& t) {
                                  t.system.add("odd-1");
                                  t.system.add("p1-1");
                                  // Every dry run drops odd-1 from its words, as if pkg could not
                                  // match it.
                                  t.override_answer = unmatched(t, "odd-1");
                                },
                                {"p1-1", "odd-1"},
                                {{"odd-1", "pkg cannot match this name exactly"}},
                                {"p1-1"}},
                    reason_case{"cannot_match_alone",
                                [](fake_tool& t) {
                                  // odd-1 alone: its dry run has nothing left after the separator
                                  // and gets the zero-package answer; the look still goes on,
                                  // keeps odd-1 and has nothing to delete.
                                  t.system.add("odd-1");
                                  t.override_answer = unmatched(t, "odd-1");
                                },
                                {"odd-1"},
                                {{"odd-1", "pkg cannot match this name exactly"}},
                                {}},
                    reason_case{"every_reason_in_the_order_of_the_checklist",
                                [](fake_tool& t) {
                                  // Seven ticked, six kept for six reasons: the kept list follows
                                  // ticked order, not the order of the reasons.
                                  t.system.add("p1-1");
                                  t.system.add("doas-6.3").vital();
                                  t.system.add("a-1");
                                  t.system.add("x-1").depends_on("a-1");
                                  t.system.add("c-1");
                                  t.system.add("y-1").depends_on("c-1");
                                  t.system.add("pkg-2.8.4");
                                  t.system.add("lk-1").locked();
                                },
                                {"c-1", "pkg-2.8.4", "p1-1", "lk-1", "a-1", "gone-1", "doas-6.3"},
                                {{"c-1", "deleting it would also delete y-1"},
                                 {"pkg-2.8.4", "pkg does not delete itself"},
                                 {"lk-1", "it has been locked"},
                                 {"a-1", "deleting it would also delete x-1"},
                                 {"gone-1", "it is no longer installed"},
                                 {"doas-6.3", "it is vital (pkg set -v 0 doas-6.3 would allow deleting it)"}},
                                {"p1-1"}}),
    [](const testing::TestParamInfo<reason_case>& info) { return info.param.label; });

// For each count of packages taken along, from 0 to 5, both takes-along reasons name at most three
// and count the rest: five give "a-1, b-1, c-1 and 2 more", none gives the phrase alone.
TEST(keep_reason_words, name_what_goes_along) {
  const names along{"a-1", "b-1", "c-1", "d-1", "e-1"};
  for (size_t count = 0; count <= along.size(); ++count) {
    // The offset is cast because iterator arithmetic takes a signed difference.
    const names some(along.begin(), along.begin() + static_cast<long>(count));
    const char* const listings[] = {
        "", "a-1", "a-1, b-1", "a-1, b-1, c-1", "a-1, b-1, c-1 and 1 more", "a-1, b-1, c-1 and 2 more"};
    // kept_package is built as name, reason, a second name and the packages taken along; the
    // second name is filled only for locked_needs_it below.
    EXPECT_EQ(reason_words({"n-1", keep_reason::takes_along, {}, some}),
              std::string("deleting it would also delete ") + listings[count]);
    EXPECT_EQ(reason_words({"n-1", keep_reason::takes_along_with_others, {}, some}),
              std::string("deleting it with the others would also delete ") + listings[count]);
  }
}

// One case per remaining reason; only vital repeats the package's own name, inside the command it
// suggests.
TEST(keep_reason_words, of_each_reason) {
  const std::pair<kept_package, const char*> cases[] = {
      {{"n-1", keep_reason::not_installed, {}, {}}, "it is no longer installed"},
      {{"n-1", keep_reason::locked, {}, {}}, "it has been locked"},
      {{"n-1", keep_reason::no_longer_leaf, {}, {}}, "it is no longer a leaf"},
      {{"n-1", keep_reason::vital, {}, {}}, "it is vital (pkg set -v 0 n-1 would allow deleting it)"},
      {{"pkg-2", keep_reason::pkg_itself, {}, {}}, "pkg does not delete itself"},
      {{"n-1", keep_reason::cannot_match, {}, {}}, "pkg cannot match this name exactly"},
      {{"n-1", keep_reason::locked_needs_it, "lk", {}}, "lk is locked and needs it"},
  };
  for (const auto& [kept, words] : cases)
    EXPECT_EQ(reason_words(kept), words);
}

// A locked package that needs a ticked one makes pkg refuse the whole
// command: the links name the culprit at once; halving takes more.
TEST_F(last_look_test, a_refusal_costs_two_dry_runs_with_the_links) {
  // lk-2 is locked and requires what a-1 provides, so pkg refuses the whole command; the links
  // name a-1 at once, and only the whole and the rest are dry run.
  const names ticked = plain_leaves(3);
  system.add("a-1").provides_capability("cap");
  system.add("lk-2").depends_on("other-1").requires_capability("cap").locked();
  look_at({"p1-1", "p2-1", "a-1", "p3-1"});
  EXPECT_EQ(kept(), (kept_list{{"a-1", "lk is locked and needs it"}}));
  EXPECT_EQ(deletable(), ticked);
  EXPECT_EQ(tool.dry_runs(), (std::vector<names>{{"p1-1", "p2-1", "a-1", "p3-1"}, ticked}));
}

// Without links: the whole is refused; p1,a is refused; p1-1 passes, so a-1 is the culprit; the
// refusal already gives its reason, so it is not asked alone; then p1,p2,p3 whole.
TEST_F(last_look_test, a_refusal_costs_four_dry_runs_by_halving) {
  const names ticked = plain_leaves(3);
  system.add("a-1").provides_capability("cap");
  system.add("lk-2").requires_capability("cap").locked();
  fail_links();
  look_at({"p1-1", "a-1", "p2-1", "p3-1"});
  EXPECT_EQ(kept(), (kept_list{{"a-1", "lk is locked and needs it"}}));
  EXPECT_EQ(deletable(), ticked);
  EXPECT_EQ(tool.dry_runs(), (std::vector<names>{{"p1-1", "a-1", "p2-1", "p3-1"}, {"p1-1", "a-1"}, {"p1-1"}, ticked}));
}

// A package locked while the look halves: the dry run of the culprit alone
// is refused, and names it.
TEST_F(last_look_test, halving_names_a_lock_taken_before_the_dry_run_alone) {
  plain_leaves(1);
  system.add("a-1").provides_capability("cap");
  system.add("x-1").requires_capability("cap");
  fail_links();
  // The leaf query, the whole dry run, the failing dependencies query and p1-1 come first; call 5
  // is a-1's dry run alone, and x-1 is locked just before it is answered, so that answer is a
  // refusal naming x.
  tool.before_answer = [&](size_t call) {
    if (call == 5)
      system.at("x-1").locked();
  };
  look_at({"p1-1", "a-1"});
  EXPECT_EQ(kept(), (kept_list{{"a-1", "x is locked and needs it"}}));
  EXPECT_EQ(deletable(), names{"p1-1"});
  EXPECT_EQ(tool.dry_runs(), (std::vector<names>{{"p1-1", "a-1"}, {"p1-1"}, {"a-1"}, {"p1-1"}}));
}

// Two locked packages need the same ticked one: the first pkg names is the
// reason.
TEST_F(last_look_test, a_refusal_names_the_first_locked_package) {
  // lk1-2 and lk2-2 both need a-1; the reason names lk1, without its version.
  plain_leaves(1);
  system.add("a-1").provides_capability("cap");
  system.add("lk1-2").requires_capability("cap").locked();
  system.add("lk2-2").requires_capability("cap").locked();
  look_at({"a-1", "p1-1"});
  EXPECT_EQ(kept(), (kept_list{{"a-1", "lk1 is locked and needs it"}}));
  EXPECT_EQ(deletable(), names{"p1-1"});
}

// The last half is refused as its whole was: it is kept by that answer.
TEST_F(last_look_test, halving_keeps_a_refused_last_half_without_asking_again) {
  // The whole is refused; p1-1 passes; a-1 is kept by the refusal of its whole without a dry run
  // of its own, so the third and last dry run is p1,p2.
  const names ticked = plain_leaves(2);
  system.add("a-1").provides_capability("cap");
  system.add("lk-2").requires_capability("cap").locked();
  fail_links();
  look_at({"p1-1", "p2-1", "a-1"});
  EXPECT_EQ(kept(), (kept_list{{"a-1", "lk is locked and needs it"}}));
  EXPECT_EQ(deletable(), ticked);
  EXPECT_EQ(tool.dry_runs(), (std::vector<names>{{"p1-1", "p2-1", "a-1"}, {"p1-1"}, ticked}));
}

// When the tool gives no answer, nothing is deleted, and the line says why.
struct failure_case {
  // Names the instance in test output and is all PrintTo prints.
  const char* label;
  call_kind failing;
  size_t nth;  // the nth call of that kind fails
  // Builds the answer the failing call gets.
  std::function<query_answer()> failure;
  // The line the look is expected to fail with.
  const char* line;
};

void PrintTo(const failure_case& c, std::ostream* out) {
  *out << c.label;
}

class failures : public last_look_test, public testing::WithParamInterface<failure_case> {};

// p2-1 has a dependent, so the look goes on to link queries and a second dry run; p4-1 is removed
// once the fourth call is recorded, so the look also reaches a state query.
TEST_P(failures, stop_the_look_with_their_line) {
  const failure_case& c = GetParam();
  plain_leaves(3);
  system.add("x-1").depends_on("p2-1");
  system.add("p4-1");
  as_leaves({"p1-1", "p2-1", "p3-1", "p4-1"});
  // Ignores the call number given and checks the count of recorded calls instead.
  tool.before_answer = [&](size_t) {
    if (tool.calls.size() == 4)
      system.remove("p4-1");
  };
  size_t seen = 0;
  size_t failed_at = 0;
  // Counts only calls of the failing kind; the nth gets the failure, and failed_at records how
  // many calls had been made by then.
  tool.override_answer = [&](call_kind kind, const names&) -> std::optional<query_answer> {
    if (kind != c.failing || ++seen != c.nth)
      return std::nullopt;
    failed_at = tool.calls.size();
    return c.failure();
  };
  look_at({"p1-1", "p2-1", "p3-1", "p4-1"});
  EXPECT_EQ(look.outcome, run_result::run_failed);
  EXPECT_EQ(look.failure, c.line);
  // A failed look reports only its line: nothing deletable and nothing kept.
  EXPECT_EQ(deletable(), names{});
  EXPECT_EQ(kept(), kept_list{});
  // Nothing more is asked once the tool gave no answer.
  EXPECT_EQ(tool.calls.size(), failed_at);
}

// An answer from a pkg that could not be started, with ENOENT as the reason.
query_answer not_started() {
  query_answer a;
  a.start_error = ENOENT;
  return a;
}

// pkg exits cleanly but its output cannot be read; the failure line then ends with the text for
// EIO.
query_answer not_read() {
  query_answer a;
  a.read_error = EIO;
  a.exit = child_exit::exited(0);
  return a;
}

// An answer with a line longer than tool_line_limit, which read_whole
// gives up on.
query_answer line_too_long_answer() {
  // Only the read error is set; the other fields keep their defaults.
  query_answer a;
  a.read_error = line_too_long;
  return a;
}

// pkg killed by signal 9; the leaf query case expects the same line as a failed exit.
query_answer killed() {
  query_answer a;
  a.exit = child_exit::killed(9);
  return a;
}

// The line for any dry run answer whose words cannot be read, whichever dry run it is.
const char not_known[] =
    "Could not tell what pkg would delete: its dry run answered in words leafsweep does not know.\n";

// A failed or killed pkg gives "pkg returned an error."; one that cannot start gives "Error
// executing pkg."; a read error names what could not be read; unreadable words give not_known; a
// line too long gives answer_too_long_line for every kind of call.
INSTANTIATE_TEST_SUITE_P(
    cases, failures,
    testing::Values(
        failure_case{"leaf_query_fails", call_kind::leaf_query, 1, [] { return answer("", 1, "pkg: error\n"); },
                     "pkg returned an error.\n"},
        failure_case{"leaf_query_dies", call_kind::leaf_query, 1, killed, "pkg returned an error.\n"},
        failure_case{"leaf_query_cannot_start", call_kind::leaf_query, 1, not_started, "Error executing pkg.\n"},
        failure_case{"leaf_query_not_read", call_kind::leaf_query, 1, not_read,
                     "Could not read the whole list of leaf packages: Input/output error.\n"},
        failure_case{"dry_run_not_understood", call_kind::dry_run, 1, [] { return answer("Removing p1\n"); },
                     not_known},
        failure_case{"dry_run_fails", call_kind::dry_run, 1, [] { return answer("", 3); }, "pkg returned an error.\n"},
        failure_case{"dry_run_cannot_start", call_kind::dry_run, 1, not_started, "Error executing pkg.\n"},
        failure_case{"dry_run_not_read", call_kind::dry_run, 1, not_read,
                     "Could not read what pkg would delete: Input/output error.\n"},
        failure_case{"second_dry_run_not_understood", call_kind::dry_run, 2, [] { return answer("?\n"); }, not_known},
        failure_case{"last_dry_run_fails", call_kind::dry_run, 3, [] { return answer("", 70); },
                     "pkg returned an error.\n"},
        failure_case{"state_of_the_unlisted_unknown", call_kind::state_query, 1,
                     [] { return answer("", 1, "pkg: error\n"); }, "pkg returned an error.\n"},
        failure_case{"leaf_query_line_too_long", call_kind::leaf_query, 1, line_too_long_answer, answer_too_long_line},
        failure_case{"dry_run_line_too_long", call_kind::dry_run, 1, line_too_long_answer, answer_too_long_line},
        failure_case{"last_dry_run_line_too_long", call_kind::dry_run, 3, line_too_long_answer, answer_too_long_line},
        failure_case{"links_line_too_long", call_kind::dependencies, 1, line_too_long_answer, answer_too_long_line},
        failure_case{"state_of_the_unlisted_line_too_long", call_kind::state_query, 1, line_too_long_answer,
                     answer_too_long_line}),
    [](const testing::TestParamInfo<failure_case>& info) { return info.param.label; });

// Nothing is asked after an answer with a line too long: the leaf query,
// the first dry run and the first link query are the whole look.
TEST_F(last_look_test, asks_nothing_after_an_answer_with_a_line_too_long) {
  // p2-1 has a dependent, so after the leaf query and the first dry run the look reads links, and
  // the first link query answers with a line too long.
  as_leaves(plain_leaves(2));
  system.add("x-1").depends_on("p2-1");
  tool.override_answer = [&](call_kind kind, const names&) -> std::optional<query_answer> {
    if (kind == call_kind::dependencies)
      return line_too_long_answer();
    return std::nullopt;
  };
  look_at({"p1-1", "p2-1"});
  EXPECT_EQ(look.failure, answer_too_long_line);
  // Three calls in all: the leaf query, the first dry run and the dependencies query.
  EXPECT_EQ(tool.calls.size(), 3u);
  EXPECT_EQ(tool.count(call_kind::dependencies), 1u);
}

// A dry run of one culprit alone that fails stops the look too.
TEST_F(last_look_test, a_failing_dry_run_of_one_alone_stops_the_look) {
  as_leaves(plain_leaves(2));
  system.add("x-1").depends_on("p2-1");
  fail_links();
  // This override replaces the one fail_links set: dependencies fails with exit 1, so the look
  // halves, and a dry run whose last two words are the separator and p2-1, p2-1 alone, answers
  // with unreadable words.
  tool.override_answer = [&](call_kind kind, const names& words) -> std::optional<query_answer> {
    if (kind == call_kind::dependencies)
      return answer("", 1);
    if (kind == call_kind::dry_run && words.back() == "p2-1" && words[words.size() - 2] == "--")
      return answer("?\n");
    return std::nullopt;
  };
  look_at({"p1-1", "p2-1"});
  EXPECT_EQ(look.outcome, run_result::run_failed);
  // The same line as an unreadable first dry run: no failure is passed over because it comes late.
  EXPECT_EQ(look.failure, not_known);
  // The look stops at that dry run: no dry run follows p2-1 alone.
  EXPECT_EQ(tool.dry_runs().back(), names{"p2-1"});
}

}  // namespace
