// The keys and names read from the lines of pkg's dry run, however odd their
// shape, and the lines that are no list line at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/pkg/dry_run.h"

namespace {

// pkg's answer that lists lines, counted.
std::string listing(const std::vector<std::string>& lines) {
  const std::string count = std::to_string(lines.size());
  std::string output = "Deinstallation has been requested for the following " + count +
                       " packages (of 0 packages in the universe):\n\nInstalled packages to be REMOVED:\n";
  for (const std::string& line : lines)
    output += line + "\n";
  return output + "\nNumber of packages to be removed: " + count + "\n";
}

struct key_case {
  const char* label;
  std::string line;
  std::string key;
  std::string name;
};

void PrintTo(const key_case& c, std::ostream* out) {
  *out << c.label;
}

class dry_run_key : public testing::TestWithParam<key_case> {};

// A line not asked about names another package: by the key the user reads,
// and by pkg's name for it.
TEST_P(dry_run_key, of_a_package_not_asked_about) {
  const key_case& c = GetParam();
  const dry_run read = read_dry_run(listing({c.line}), "", child_exit::exited(0), {"other-1"});
  ASSERT_EQ(read.outcome, dry_run_outcome::answered);
  EXPECT_EQ(read.listed, std::vector<std::string>{""});
  ASSERT_EQ(read.others.size(), 1u);
  EXPECT_EQ(read.others[0].key, c.key);
  EXPECT_EQ(read.others[0].name, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    cases, dry_run_key,
    testing::Values(
        key_case{"plain", "\tgit: 2.42.0_1", "git-2.42.0_1", "git"},
        key_case{"a_dash_in_the_name", "\tgit-gui: 2.42.0", "git-gui-2.42.0", "git-gui"},
        key_case{"a_name_that_starts_with_a_dash", "\t-a: 1", "-a-1", "-a"},
        key_case{"a_reason_after_the_version", "\tgit: 2.42.0_1 (vulnerability found)", "git-2.42.0_1", "git"},
        key_case{"only_the_last_of_two_reasons", "\tgit: 1 (a) (b)", "git-1 (a)", "git"},
        key_case{"an_opening_without_its_closing", "\tgit: 2.42.0_1 (x", "git-2.42.0_1 (x", "git"},
        key_case{"a_closing_without_its_opening", "\tgit: 1.0)", "git-1.0)", "git"},
        key_case{"a_closing_not_at_the_end", "\tgit: 1 (x) y", "git-1 (x) y", "git"},
        key_case{"an_opening_with_no_blank_before", "\tgit: 1(x)", "git-1(x)", "git"},
        key_case{"a_second_colon", "\tlib: x: 1.0", "lib-x: 1.0", "lib"},
        key_case{"blanks_in_the_words", "\ttwo  spaces: 1.0;touch owned", "two  spaces-1.0;touch owned", "two  spaces"},
        key_case{"a_second_tab", "\t\tgit: 1", "\tgit-1", "\tgit"}),
    [](const testing::TestParamInfo<key_case>& info) { return info.param.label; });

// A list line is a tab, a name, ": " and a version; any other line in the
// list is an answer in other words.
TEST(dry_run_list_line, of_another_shape_is_not_understood) {
  for (const std::string line : {"\tgit-2.42.0_1", "\tgit:2.42.0_1", "\t: 1", "\tgit: ", "\tgit:", "\t:", "\t"}) {
    EXPECT_EQ(read_dry_run(listing({"\tgit: 1", line}), "", child_exit::exited(0), {"git-1"}).outcome,
              dry_run_outcome::not_understood)
        << testing::PrintToString(line);
  }
  const dry_run shortest = read_dry_run(listing({"\tg: 1", "\th: 2"}), "", child_exit::exited(0), {"g-1"});
  ASSERT_EQ(shortest.outcome, dry_run_outcome::answered);
  EXPECT_EQ(shortest.listed, std::vector<std::string>{"g"});
  ASSERT_EQ(shortest.others.size(), 1u);
  EXPECT_EQ(shortest.others[0].key, "h-2");
}

// An asked name is matched by any reading of a line; the name is pkg's.
TEST(dry_run_list_line, names_an_asked_package_by_its_reading) {
  const dry_run read = read_dry_run(listing({"\tlib: x: 1.0 (why)", "\tgit: 1 (a) (b)", "\tz: 1"}), "",
                                    child_exit::exited(0), {"git-1 (a)", "lib: x-1.0", "y-1"});
  ASSERT_EQ(read.outcome, dry_run_outcome::answered);
  EXPECT_EQ(read.listed, (std::vector<std::string>{"git", "lib: x", ""}));
  ASSERT_EQ(read.others.size(), 1u);
  EXPECT_EQ(read.others[0].key, "z-1");
  EXPECT_EQ(read.others[0].name, "z");
}

}  // namespace
