// pkg's links as the last look reads them: what goes along with a package,
// by the rules pkg's delete follows, and when the links are of no use.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fake_tool.h"
#include "src/pkg/dry_run.h"
#include "src/pkg/taken_along.h"

namespace {

// The pointers point into the strings of names, so they stay valid only while that vector lives
// unchanged; the test keeps c.start, from GetParam, alive for as long as it uses them.
std::vector<const char*> pointers(const std::vector<std::string>& names) {
  std::vector<const char*> words;
  words.reserve(names.size());
  for (const std::string& name : names)
    words.push_back(name.c_str());
  return words;
}

// One closure case: install fills the fake system, start is what is asked to go, removed is the
// expected closure, and lockers are the expected locked names, in order.
struct closure_case {
  const char* label;
  std::function<void(fake_system&)> install;
  std::vector<std::string> start;
  // Checked only when lockers is empty, because pkg then removes nothing; the locked cases leave
  // it empty and it is not compared.
  std::set<std::string> removed;
  // Names without their versions, compared as an ordered vector, so order matters as well as
  // content.
  std::vector<std::string> lockers;
};

// gtest prints a failing parameter through this overload; printing only the label keeps the
// std::function member out of the output.
void PrintTo(const closure_case& c, std::ostream* out) {
  *out << c.label;
}

class link_closure : public testing::TestWithParam<closure_case> {};

// The links agree with pkg's dry run of the start, and then tell what goes
// with it, or the locked packages that make pkg refuse.
TEST_P(link_closure, follows_pkgs_rules) {
  // Each case installs its packages into a fresh fake tool, reads the links, has them checked
  // against pkg's dry run of the same start, and only then asks for the closure.
  const closure_case& c = GetParam();
  fake_tool tool;
  c.install(tool.system);
  package_links links;
  // The links must be read before agree_with or closure can tell anything.
  ASSERT_TRUE(links.read(tool));
  const std::vector<const char*> start = pointers(c.start);
  // Asserted, so the closure is never checked against links that failed to explain the dry run;
  // agreeing can also teach the links what pkg spares, as the base-library case below relies on.
  ASSERT_TRUE(links.agree_with(start, run_dry_run(tool, start)));
  const package_links::reach r = links.closure(c.start);
  EXPECT_EQ(r.lockers, c.lockers);
  // When pkg would refuse, only the lockers are compared.
  if (c.lockers.empty()) {
    EXPECT_EQ(r.removed, c.removed);
  }
}

// The name generator uses each label as the test's name, so labels must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, link_closure,
                         testing::Values(closure_case{"nothing_needs_it",
                                                      [](fake_system& s) {
                                                        s.add("a-1");
                                                        // b-1 depends on c-1, which is not installed, and
                                                        // a-1 has no dependents, so a-1 goes alone.
                                                        s.add("b-1").depends_on("c-1");
                                                      },
                                                      {"a-1"},
                                                      {"a-1"},
                                                      {}},
                                         closure_case{"dependents_down_a_chain",
                                                      [](fake_system& s) {
                                                        s.add("a-1");
                                                        s.add("x-1").depends_on("a-1");
                                                        // The chain runs a-1, x-1, y-2.0_1, z-1, and other-1
                                                        // stays; the version with a dot and an underscore
                                                        // must still be matched.
                                                        s.add("y-2.0_1").depends_on("x-1");
                                                        s.add("z-1").depends_on("y-2.0_1");
                                                        s.add("other-1");
                                                      },
                                                      {"a-1"},
                                                      {"a-1", "x-1", "y-2.0_1", "z-1"},
                                                      {}},
                                         closure_case{"a_dependent_by_name_whatever_the_version",
                                                      [](fake_system& s) {
                                                        s.add("git-2.42.0");
                                                        // git-gui depends on git-2.41 while git-2.42.0 is
                                                        // installed, yet it is expected to go: a dependency
                                                        // is matched by the name git, not by its version.
                                                        s.add("git-gui-2.42.0").depends_on("git-2.41");
                                                      },
                                                      {"git-2.42.0"},
                                                      {"git-2.42.0", "git-gui-2.42.0"},
                                                      {}},
                                         closure_case{"a_capability_with_one_provider",
                                                      [](fake_system& s) {
                                                        s.add("a-1").provides_capability("cap");
                                                        s.add("x-1").requires_capability("cap");
                                                      },
                                                      {"a-1"},
                                                      {"a-1", "x-1"},
                                                      {}},
                                         closure_case{"a_capability_while_another_provider_stays",
                                                      [](fake_system& s) {
                                                        s.add("a-1").provides_capability("cap");
                                                        // b-1 still provides cap after a-1 goes, so x-1
                                                        // stays.
                                                        s.add("b-1").provides_capability("cap");
                                                        s.add("x-1").requires_capability("cap");
                                                      },
                                                      {"a-1"},
                                                      {"a-1"},
                                                      {}},
                                         closure_case{"a_capability_once_every_provider_goes",
                                                      [](fake_system& s) {
                                                        s.add("a-1").provides_capability("cap");
                                                        s.add("b-1").provides_capability("cap");
                                                        s.add("x-1").requires_capability("cap");
                                                      },
                                                      {"a-1", "b-1"},
                                                      {"a-1", "b-1", "x-1"},
                                                      {}},
                                         closure_case{"a_capability_whose_last_provider_goes_along",
                                                      [](fake_system& s) {
                                                        s.add("a-1").provides_capability("cap");
                                                        // b-1 goes because it depends on a-1, which leaves
                                                        // no provider of cap, so x-1 goes too.
                                                        s.add("b-1").provides_capability("cap").depends_on("a-1");
                                                        s.add("x-1").requires_capability("cap");
                                                      },
                                                      {"a-1"},
                                                      {"a-1", "b-1", "x-1"},
                                                      {}},
                                         closure_case{"a_library_with_one_provider",
                                                      [](fake_system& s) {
                                                        s.add("a-1").provides_library("liba.so.1");
                                                        s.add("x-1").requires_library("liba.so.1");
                                                      },
                                                      {"a-1"},
                                                      {"a-1", "x-1"},
                                                      {}},
                                         closure_case{"a_library_while_another_provider_stays",
                                                      [](fake_system& s) {
                                                        s.add("a-1").provides_library("liba.so.1");
                                                        // Here b-1 is the one asked to go, and a-1 still
                                                        // provides liba.so.1, so x-1 stays.
                                                        s.add("b-1").provides_library("liba.so.1");
                                                        s.add("x-1").requires_library("liba.so.1");
                                                      },
                                                      {"b-1"},
                                                      {"b-1"},
                                                      {}},
                                         closure_case{"a_library_once_every_provider_goes",
                                                      [](fake_system& s) {
                                                        s.add("a-1").provides_library("liba.so.1");
                                                        s.add("b-1").provides_library("liba.so.1");
                                                        s.add("x-1").requires_library("liba.so.1");
                                                      },
                                                      {"a-1", "b-1"},
                                                      {"a-1", "b-1", "x-1"},
                                                      {}},
                                         closure_case{
                                             "a_library_of_the_base_system",
                                             [](fake_system& s) {
                                               // a-1 is the only provider of both libraries, yet
                                               // x-1 stays while y-1 goes; this rests on agree_with
                                               // having seen the dry run keep x-1, as the learning
                                               // test below shows.
                                               s.base_libraries.insert("libc.so.7");
                                               s.add("a-1").provides_library("libc.so.7").provides_library("liba.so.1");
                                               s.add("x-1").requires_library("libc.so.7");
                                               s.add("y-1").requires_library("liba.so.1");
                                             },
                                             {"a-1"},
                                             {"a-1", "y-1"},
                                             {}},
                                         closure_case{"library_dependency_and_capability_in_a_row",
                                                      [](fake_system& s) {
                                                        s.add("a-1").provides_library("liba.so.1");
                                                        s.add("x-1").requires_library("liba.so.1");
                                                        s.add("y-1").depends_on("x-1").provides_capability("cap");
                                                        // The closure crosses all three kinds in a row: a
                                                        // library from a-1 to x-1, a dependency from x-1 to
                                                        // y-1, and a capability from y-1 to z-1.
                                                        s.add("z-1").requires_capability("cap");
                                                      },
                                                      {"a-1"},
                                                      {"a-1", "x-1", "y-1", "z-1"},
                                                      {}},
                                         closure_case{"a_locked_dependent",
                                                      [](fake_system& s) {
                                                        s.add("a-1");
                                                        s.add("x-1").depends_on("a-1");
                                                        // lk-1 is reached only through x-1, and it is
                                                        // reported by name alone, without its version.
                                                        s.add("lk-1").depends_on("x-1").locked();
                                                      },
                                                      {"a-1"},
                                                      {},
                                                      {"lk"}},
                                         closure_case{"a_locked_requirer_of_a_capability",
                                                      [](fake_system& s) {
                                                        s.add("a-1").provides_capability("cap");
                                                        // A locked package is also reached through a
                                                        // capability it requires.
                                                        s.add("lk-1").requires_capability("cap").locked();
                                                      },
                                                      {"a-1"},
                                                      {},
                                                      {"lk"}},
                                         closure_case{"a_locked_requirer_of_a_library",
                                                      [](fake_system& s) {
                                                        s.add("a-1").provides_library("liba.so.1");
                                                        // A locked package is also reached through a library
                                                        // it requires.
                                                        s.add("lk-1").requires_library("liba.so.1").locked();
                                                      },
                                                      {"a-1"},
                                                      {},
                                                      {"lk"}},
                                         closure_case{"a_locked_package_reached_twice_and_another",
                                                      [](fake_system& s) {
                                                        s.add("a-1").provides_library("liba.so.1");
                                                        s.add("lk-1").requires_library("liba.so.1").locked();
                                                        // lk-1 is reached through both the library and the
                                                        // dependency, yet it is expected once, and b-lk
                                                        // comes first although it was added later.
                                                        s.add("lk-1").depends_on("a-1");
                                                        s.add("b-lk-1").depends_on("a-1").locked();
                                                      },
                                                      {"a-1"},
                                                      {},
                                                      {"b-lk", "lk"}}),
                         [](const testing::TestParamInfo<closure_case>& info) { return info.param.label; });

// pkg spares a library of the base system, and no query says which: the
// links learn it from a dry run in which every provider went and a requirer
// stayed.
TEST(links, learn_the_base_systems_libraries_from_a_dry_run) {
  // The closure is checked three times: after reading, after a dry run that teaches nothing, and
  // after one that teaches.
  fake_tool tool;
  tool.system.base_libraries.insert("libc.so.7");
  tool.system.add("a-1").provides_library("libc.so.7");
  tool.system.add("b-1").provides_library("libc.so.7");
  tool.system.add("x-1").requires_library("libc.so.7");
  package_links links;
  ASSERT_TRUE(links.read(tool));
  // Before any dry run the links treat libc.so.7 like any library, so x-1 goes once both of its
  // providers go.
  EXPECT_EQ(links.closure({"a-1", "b-1"}).removed, (std::set<std::string>{"a-1", "b-1", "x-1"}));
  // Asking for a-1 alone leaves b-1 to provide libc.so.7, so x-1 staying explains nothing new and
  // the closure is unchanged.
  ASSERT_TRUE(links.agree_with({"a-1"}, run_dry_run(tool, {"a-1"})));
  EXPECT_EQ(links.closure({"a-1", "b-1"}).removed, (std::set<std::string>{"a-1", "b-1", "x-1"}));
  // Here every provider of libc.so.7 goes while x-1 stays, so the library is learned as the base
  // system's, and x-1 no longer goes.
  ASSERT_TRUE(links.agree_with({"a-1", "b-1"}, run_dry_run(tool, {"a-1", "b-1"})));
  EXPECT_EQ(links.closure({"a-1", "b-1"}).removed, (std::set<std::string>{"a-1", "b-1"}));
}

// A capability that pkg does not follow although its providers go is
// learned as the base system's libraries are.
TEST(links, learn_a_capability_that_pkg_leaves_alone) {
  fake_tool tool;
  tool.system.add("a-1").provides_capability("cap");
  tool.system.add("x-1");
  // The override makes the links' query read that x-1 requires cap, which the fake system's own
  // records do not say; the dry run keeps x-1, and the last expectation rests on that.
  tool.override_answer = [](call_kind kind, const std::vector<std::string>&) -> std::optional<query_answer> {
    if (kind == call_kind::required_capabilities)
      return answer("x-1\t0\tcap\n");
    return std::nullopt;
  };
  package_links links;
  ASSERT_TRUE(links.read(tool));
  EXPECT_EQ(links.closure({"a-1"}).removed, (std::set<std::string>{"a-1", "x-1"}));
  ASSERT_TRUE(links.agree_with({"a-1"}, run_dry_run(tool, {"a-1"})));
  EXPECT_EQ(links.closure({"a-1"}).removed, (std::set<std::string>{"a-1"}));
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
// void; a failed read is recorded and the links are still returned.
package_links read_links(fake_tool& tool) {
  package_links links;
  EXPECT_TRUE(links.read(tool));
  return links;
}

// A dry run that goes further or less far than the links is not explained
// by them, nor is one that lists another number of names.
TEST(links, disagree_with_a_dry_run_they_do_not_explain) {
  fake_tool tool;
  tool.system.add("a-1").provides_capability("cap");
  tool.system.add("x-1").requires_capability("cap");
  tool.system.add("b-1");
  tool.system.add("y-1").depends_on("a-1");
  // Asking for a-1 alone takes x-1, through cap, and y-1, through its dependency, while b-1 stays.
  const dry_run a_alone = run_dry_run(tool, {"a-1"});
  EXPECT_TRUE(read_links(tool).agree_with({"a-1"}, a_alone));
  // The same dry run against another start, a longer start, or an outcome of not_understood must
  // each be rejected.
  EXPECT_FALSE(read_links(tool).agree_with({"b-1"}, a_alone));
  EXPECT_FALSE(read_links(tool).agree_with({"a-1", "b-1"}, a_alone));
  EXPECT_FALSE(read_links(tool).agree_with({"a-1"}, dry_run{dry_run_outcome::not_understood, 0, {}, {}, {}}));

  // before is read while y-1 still depends on a-1; once that dependency is cleared, the new dry
  // run keeps y-1, which before would have removed.
  package_links before = read_links(tool);
  tool.system.at("y-1").dependencies.clear();
  EXPECT_FALSE(before.agree_with({"a-1"}, run_dry_run(tool, {"a-1"})));

  // With x-1 locked, pkg refuses; links read now agree with the refusal, while before, read when
  // x-1 was unlocked, cannot explain it.
  tool.system.at("x-1").locked();
  const dry_run refused = run_dry_run(tool, {"a-1"});
  ASSERT_EQ(refused.outcome, dry_run_outcome::refused);
  EXPECT_TRUE(read_links(tool).agree_with({"a-1"}, refused));
  EXPECT_FALSE(read_links(tool).agree_with({"b-1"}, refused));
  EXPECT_FALSE(before.agree_with({"a-1"}, refused));
}

// Names listed by the dry run are those the links name lockers with.
TEST(links, name_a_locked_package_as_pkg_does) {
  fake_tool tool;
  tool.system.add("a-1").provides_capability("cap");
  // The version 2.1_3,1, with its comma, is dropped, and the locker is named lib-gui both before
  // and after agreeing with the dry run.
  tool.system.add("lib-gui-2.1_3,1").requires_capability("cap").locked();
  package_links links;
  ASSERT_TRUE(links.read(tool));
  EXPECT_EQ(links.closure({"a-1"}).lockers, std::vector<std::string>{"lib-gui"});
  ASSERT_TRUE(links.agree_with({"a-1"}, run_dry_run(tool, {"a-1"})));
  EXPECT_EQ(links.closure({"a-1"}).lockers, std::vector<std::string>{"lib-gui"});
}

// Once a query of the links has failed the others are not asked.
TEST(links, are_of_no_use_once_a_query_fails) {
  // These must be listed in the order read asks its queries, since the call count below counts up
  // to the failing one.
  const call_kind link_kinds[] = {call_kind::dependencies, call_kind::required_capabilities,
                                  call_kind::provided_capabilities, call_kind::required_libraries,
                                  call_kind::provided_libraries};
  // Five is the size of link_kinds; each kind is made to fail in each of the three ways in turn.
  for (size_t failing = 0; failing < 5; ++failing) {
    for (const query_answer& failure :
         {answer("", 1, "pkg: sqlite error\n"), answer("a-1\t0\tb\n", 70), answer(std::string("a-1\t0\tb\n\0", 9))}) {
      fake_tool tool;
      tool.system.add("a-1").depends_on("b-1");
      // failing and failure are captured by reference, which is sound only because the tool does
      // not outlive this iteration.
      tool.override_answer = [&](call_kind kind, const std::vector<std::string>&) -> std::optional<query_answer> {
        if (kind == link_kinds[failing])
          return failure;
        return std::nullopt;
      };
      package_links links;
      EXPECT_FALSE(links.read(tool)) << failing;
      // failing + 1 calls shows read stopped at the failed query and asked none after it.
      EXPECT_EQ(tool.calls.size(), failing + 1) << failing;
    }
  }
}

// Failing to start the tool and failing to read its output both make read fail.
TEST(links, are_of_no_use_when_the_tool_cannot_run) {
  fake_tool tool;
  tool.override_answer = [](call_kind, const std::vector<std::string>&) -> std::optional<query_answer> {
    query_answer failed;
    // start_error stands for the tool failing to start at all.
    failed.start_error = ENOENT;
    return failed;
  };
  package_links links;
  EXPECT_FALSE(links.read(tool));
  tool.override_answer = [](call_kind, const std::vector<std::string>&) -> std::optional<query_answer> {
    query_answer failed;
    failed.read_error = EIO;
    return failed;
  };
  // The same links object is read a second time; each read fails after one call, which makes two
  // calls in all.
  EXPECT_FALSE(links.read(tool));
  EXPECT_EQ(tool.calls.size(), 2u);
}

// Releases before 2.8 know no capability keys: they say so, and the links
// are read without capabilities.
TEST(links, read_without_capabilities_where_pkg_knows_none) {
  fake_tool tool;
  tool.system.add("a-1").provides_capability("cap").provides_library("liba.so.1");
  tool.system.add("x-1").requires_capability("cap");
  tool.system.add("y-1").requires_library("liba.so.1");
  tool.system.add("z-1").depends_on("a-1");
  tool.override_answer = [](call_kind kind, const std::vector<std::string>&) -> std::optional<query_answer> {
    if (kind == call_kind::required_capabilities)
      return answer("", 1, "pkg: Unknown query format key: 'Y'\n");
    if (kind == call_kind::provided_capabilities)
      return answer("", 1, "pkg: Unknown query format key: 'y'\n");
    return std::nullopt;
  };
  package_links links;
  ASSERT_TRUE(links.read(tool));
  // All five queries are asked: the unknown-key answers for the two capability queries do not stop
  // the rest the way other failures do.
  EXPECT_EQ(tool.calls.size(), 5u);
  // With no capabilities read, x-1 stays, while y-1, through the library, and z-1, through the
  // dependency, go with a-1.
  EXPECT_EQ(links.closure({"a-1"}).removed, (std::set<std::string>{"a-1", "y-1", "z-1"}));
}

// Lines of another shape are left out, and the rest are read; the last
// field is the rest of the line.
TEST(links, leave_out_lines_of_another_shape) {
  fake_tool tool;
  tool.override_answer = [](call_kind kind, const std::vector<std::string>&) -> std::optional<query_answer> {
    switch (kind) {
      case call_kind::dependencies:
        // Of these dependency lines only x-1's takes effect: the others have an empty name, an
        // empty value, or too few fields.
        return answer("x-1\t0\ta\n\t1\ta\nw-1\t1\t\nv-1\t1\nu-1\n");
      case call_kind::required_capabilities:
        // y-1 requires the whole value "cap\twith a tab", which a-1 provides below; z-1 requires
        // plain cap, which nothing provides, so z-1 stays.
        return answer("y-1\t0\tcap\twith a tab\nz-1\t0\tcap\n");
      case call_kind::provided_capabilities:
        // Lines for provided capabilities have two fields; the second and third lines here, with
        // an empty name or an empty value, are left out.
        return answer("a-1\tcap\twith a tab\n\tcap\nb-1\t\n");
      default:
        // The library queries answer with empty output, which reads as no links rather than as a
        // failure.
        return answer("");
    }
  };
  package_links links;
  ASSERT_TRUE(links.read(tool));
  const package_links::reach r = links.closure({"a-1"});
  EXPECT_EQ(r.removed, (std::set<std::string>{"a-1", "x-1", "y-1"}));
  EXPECT_EQ(r.lockers, std::vector<std::string>{});
}

}  // namespace
