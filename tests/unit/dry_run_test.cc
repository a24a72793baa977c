// Reading pkg's dry run of a delete command: the answers pkg 2.8.4 gives,
// and every other shape stopping the deletion.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "src/pkg/dry_run.h"

namespace {

// How a real child that exits with code ends.
child_exit exit_status(int code) {
  // Forks a real child that exits at once with the given code, so each case feeds read_dry_run a
  // status decoded by child_exit::from_wait_status from a genuine wait status rather than one
  // built by hand.
  pid_t pid = fork();
  // Only _exit runs in the child: it ends the forked copy without running the test process's exit
  // handlers or flushing the stdio buffers the fork copied.
  if (pid == 0)
    _exit(code);
  int status = 0;
  // Reaping the child here leaves no zombie behind each case; status then holds the encoded exit
  // code.
  waitpid(pid, &status, 0);
  return child_exit::from_wait_status(status);
}

// The keys of what a dry run lists beyond the names asked about.
std::vector<std::string> keys_of(const std::vector<removal>& others) {
  // Keeps the order of others, so comparisons with a table's expected keys also check that they
  // come in pkg's list order.
  std::vector<std::string> keys;
  keys.reserve(others.size());
  for (const removal& other : others)
    keys.push_back(other.key);
  return keys;
}

// A complete answer: the integrity notice, the request line counting 2, the heading, two list
// lines, a blank line and a matching final count. The failing-status, NUL-byte, two-answers and
// signal cases are all built on it.
const char* const removes_two =
    "Checking integrity... done (0 conflicting)\n"
    "Deinstallation has been requested for the following 2 packages (of 0 packages in the universe):\n"
    "\n"
    "Installed packages to be REMOVED:\n"
    "\tgit-gui: 2.42.0\n"
    "\tgit: 2.42.0_1\n"
    "\n"
    "Number of packages to be removed: 2\n";

// One dry run as pkg's standard output plus the exit code it ended with; standard error is always
// empty in this suite.
struct dry_run_case {
  const char* label;
  std::string output;
  int exit_code;
  dry_run_outcome outcome;
  std::vector<std::string> removed;  // as keys: none of them was asked about
};

void PrintTo(const dry_run_case& c, std::ostream* out) {
  *out << c.label;
}

class dry_run_answers : public testing::TestWithParam<dry_run_case> {};

TEST_P(dry_run_answers, are_read_or_refused) {
  const dry_run_case& c = GetParam();
  // No names are asked about, so every package the list names lands in others, and removed holds
  // all their keys.
  dry_run read = read_dry_run(c.output, "", exit_status(c.exit_code), {});
  EXPECT_EQ(read.outcome, c.outcome);
  EXPECT_EQ(keys_of(read.others), c.removed);
}

// Short names so that the case table below fits on its lines.
const dry_run_outcome answered = dry_run_outcome::answered;
const dry_run_outcome not_understood = dry_run_outcome::not_understood;
const dry_run_outcome tool_failed = dry_run_outcome::tool_failed;

// The outcome depends on the text and the status together. The "N packages requested for removal"
// line counts as an answer with status 7 or 1, is tool_failed with 3 and not_understood with 0. A
// full list with status 1 is tool_failed. Empty output is tool_failed with status 1 and
// not_understood with 0. A count that disagrees with the lines (3 counted, 2 listed), another
// heading or wording, a NUL byte or a repeated answer is never read as an answer.
INSTANTIATE_TEST_SUITE_P(
    cases, dry_run_answers,
    testing::Values(
        dry_run_case{"what_pkg_removes", removes_two, 0, answered, {"git-gui-2.42.0", "git-2.42.0_1"}},
        dry_run_case{
            "after_notices_and_the_locked_or_vital_ones",
            "Updating database digests format: ......... done\n"
            "No packages matched for pattern 'gone-1'\n\n"
            "Checking integrity... done (0 conflicting)\n"
            "The following package(s) are locked or vital and may not be removed:\n\n"
            "\tdoas (vital)\n\n"
            "Deinstallation has been requested for the following 2 packages (of 0 packages in the universe):\n\n"
            "Installed packages to be REMOVED:\n"
            "\t-a: 1\n"
            "\tpkg: 2.8.4\n\n"
            "Number of packages to be removed: 2\n\n"
            "The operation will free 12 MiB.\n",
            0,
            answered,
            {"-a-1", "pkg-2.8.4"}},
        dry_run_case{
            "with_a_reason_and_odd_names",
            "Deinstallation has been requested for the following 2 packages (of 0 packages in the universe):\n\n"
            "Installed packages to be REMOVED:\n"
            "\tlib:x: 1.0,1 (vulnerability found)\n"
            "\ttwo  spaces: 1.0;touch owned\n\n"
            "Number of packages to be removed: 2\n",
            0,
            answered,
            {"lib:x-1.0,1", "two  spaces-1.0;touch owned"}},
        dry_run_case{"nothing_because_all_are_locked_or_vital",
                     "Checking integrity... done (0 conflicting)\n"
                     "The following package(s) are locked or vital and may not be removed:\n\n\tdoas (vital)\n\n"
                     "1 packages requested for removal: 1 locked, 0 missing\n",
                     7,
                     answered,
                     {}},
        dry_run_case{"nothing_because_all_are_gone",
                     "No packages matched for pattern 'gone-1'\n\nChecking integrity... done (0 conflicting)\n"
                     "1 packages requested for removal: 0 locked, 1 missing\n",
                     1,
                     answered,
                     {}},
        dry_run_case{"a_failure_without_an_answer", "", 1, tool_failed, {}},
        dry_run_case{"the_nothing_line_with_another_status",
                     "1 packages requested for removal: 1 locked, 0 missing\n",
                     3,
                     tool_failed,
                     {}},
        dry_run_case{"an_answer_with_a_failing_status", removes_two, 1, tool_failed, {}},
        dry_run_case{"nothing_at_all", "", 0, not_understood, {}},
        dry_run_case{"the_nothing_line_with_status_0",
                     "1 packages requested for removal: 0 locked, 1 missing\n",
                     0,
                     not_understood,
                     {}},
        dry_run_case{"another_wording",
                     "Deinstallation was requested for the following 2 packages:\n\n"
                     "Installed packages to be REMOVED:\n\tgit-gui: 2.42.0\n\tgit: 2.42.0_1\n\n"
                     "Number of packages to be removed: 2\n",
                     0,
                     not_understood,
                     {}},
        dry_run_case{
            "fewer_lines_than_counted",
            "Deinstallation has been requested for the following 3 packages (of 0 packages in the universe):\n\n"
            "Installed packages to be REMOVED:\n\tgit-gui: 2.42.0\n\tgit: 2.42.0_1\n\n"
            "Number of packages to be removed: 3\n",
            0,
            not_understood,
            {}},
        dry_run_case{
            "another_section_after_the_list",
            "Deinstallation has been requested for the following 3 packages (of 0 packages in the universe):\n\n"
            "Installed packages to be REMOVED:\n\tgit: 2.42.0_1\n\n"
            "Installed packages to be REMOVED as well:\n\tgit-gui: 2.42.0\n\tgitk: 2.42.0\n\n"
            "Number of packages to be removed: 3\n",
            0,
            not_understood,
            {}},
        dry_run_case{
            "the_list_under_another_heading",
            "Deinstallation has been requested for the following 1 packages (of 0 packages in the universe):\n\n"
            "Packages to be REMOVED:\n\tgit: 2.42.0_1\n\nNumber of packages to be removed: 1\n",
            0,
            not_understood,
            {}},
        dry_run_case{
            "a_line_of_another_shape",
            "Deinstallation has been requested for the following 2 packages (of 0 packages in the universe):\n\n"
            "Installed packages to be REMOVED:\n\tgit-2.42.0_1\n\tgit: \n\nNumber of packages to be removed: 2\n",
            0,
            not_understood,
            {}},
        dry_run_case{
            "no_count_at_the_end",
            "Deinstallation has been requested for the following 2 packages (of 0 packages in the universe):\n\n"
            "Installed packages to be REMOVED:\n\tgit-gui: 2.42.0\n\tgit: 2.42.0_1\n",
            0,
            not_understood,
            {}},
        dry_run_case{
            "a_nul_byte", std::string(removes_two) + std::string(1, '\0') + "\tgitk: 2.42.0\n", 0, not_understood, {}},
        dry_run_case{"two_answers", std::string(removes_two) + removes_two, 0, not_understood, {}}),
    [](const testing::TestParamInfo<dry_run_case>& info) { return info.param.label; });

// What a line of the list names, however a name or version is made: the
// names asked about are told apart from the others once, by their keys.
TEST(dry_run_answer, names_a_package_by_any_reading_of_its_words) {
  // Pairs one list line with the single key asked about; name is what listed must hold for that
  // key.
  struct reading {
    const char* removal;
    const char* key;
    const char* name;  // as pkg lists it, or empty: the key names another package
  };
  // A line may be read in more than one way. "lib: x: 1.0" splits as name "lib: x" with version
  // "1.0", or as name "lib" with version "x: 1.0". So key "lib: x-1.0" gives "lib: x" and "lib-x:
  // 1.0" gives "lib". A trailing "(vulnerability found)" may be kept or dropped, but the unclosed
  // "(x" is never dropped, so "git-2.42.0_1" misses that line.
  for (const reading& r : std::vector<reading>{
           {"git: 2.42.0_1", "git-2.42.0_1", "git"},
           {"git: 2.42.0_1", "git-2.42.0", ""},
           {"git: 2.42.0", "git-2.42.0_1", ""},
           {"git-gui: 2.42.0", "git-2.42.0", ""},
           {"lib: x: 1.0", "lib: x-1.0", "lib: x"},
           {"lib: x: 1.0", "lib-x: 1.0", "lib"},
           {"two  spaces: 1.0;touch owned", "two  spaces-1.0;touch owned", "two  spaces"},
           {"git: 2.42.0_1 (vulnerability found)", "git-2.42.0_1", "git"},
           {"git: 2.42.0_1 (vulnerability found)", "git-2.42.0_1 (vulnerability found)", "git"},
           {"git: 2.42.0_1 (x", "git-2.42.0_1", ""},
           {"-a: 1", "-a-1", "-a"},
           {"pkg: 2.8.4", "pkg-2.8.4", "pkg"},
       }) {
    // Wraps the one line in an answer whose counts agree, so that only the reading of the line
    // decides the result.
    const std::string output =
        std::string(
            "Deinstallation has been requested for the following 1 packages (of 0 packages in the universe):\n\n"
            "Installed packages to be REMOVED:\n\t") +
        r.removal + "\n\nNumber of packages to be removed: 1\n";
    dry_run read = read_dry_run(output, "", exit_status(0), {r.key});
    ASSERT_EQ(read.outcome, answered) << r.removal;
    // listed holds one entry per asked name, in the order asked; an empty string marks an asked
    // name that the list does not name.
    EXPECT_EQ(read.listed, std::vector<std::string>{r.name}) << r.removal << " / " << r.key;
    // When the key misses, the listed line is counted as another package's removal.
    EXPECT_EQ(read.others.size(), *r.name == '\0' ? 1u : 0u) << r.removal << " / " << r.key;
    // In these cases removes_exactly is true just when the asked key matched and nothing else is
    // listed.
    EXPECT_EQ(removes_exactly(read), *r.name != '\0') << r.removal << " / " << r.key;
  }
  // Asking only for git leaves git-gui as the one extra removal, named by its key.
  EXPECT_EQ(keys_of(read_dry_run(removes_two, "", exit_status(0), {"git-2.42.0_1"}).others),
            std::vector<std::string>{"git-gui-2.42.0"});
  // gitk is asked about but not listed: listed gets "" for it. With others empty, removes_exactly
  // is still false, so a missing asked name also counts against it.
  dry_run both = read_dry_run(removes_two, "", exit_status(0), {"git-2.42.0_1", "git-gui-2.42.0", "gitk-2.42.0"});
  EXPECT_EQ(both.listed, (std::vector<std::string>{"git", "git-gui", ""}));
  EXPECT_TRUE(both.others.empty());
  EXPECT_FALSE(removes_exactly(both));
}

// pkg refuses even the dry run when a locked package needs what it would
// remove: an answer, with the locked packages in pkg's words.
struct refusal_case {
  // Names the case in failure reports instead of printing its bytes.
  const char* label;
  // pkg's standard error; the standard output of these runs is always empty.
  std::string errors;
  int exit_code;
  dry_run_outcome outcome;
  // Locked packages as pkg names them, once each, in the order first seen.
  std::vector<std::string> lockers;
};

void PrintTo(const refusal_case& c, std::ostream* out) {
  *out << c.label;
}

class dry_run_refusals : public testing::TestWithParam<refusal_case> {};

TEST_P(dry_run_refusals, name_the_locked_packages_or_fail) {
  const refusal_case& c = GetParam();
  // capprov-1.0 is the one asked name in every case; whatever the outcome, a refused or failed run
  // never counts as removing exactly what was asked.
  dry_run read = read_dry_run("", c.errors, exit_status(c.exit_code), {"capprov-1.0"});
  EXPECT_EQ(read.outcome, c.outcome);
  EXPECT_EQ(read.lockers, c.lockers);
  EXPECT_FALSE(removes_exactly(read));
}

// A run counts as refused only with status 1, with each error line of the form "pkg: X is locked
// cannot delete Y" and "Cannot perform request" closing it. The lockers are taken from between
// "pkg: " and " is locked", so "a b" keeps its blank, and its second line adds nothing. Without
// the closing line, with status 3 or with another message, the run is tool_failed. The NUL case
// passes its length so that the bytes after the NUL stay in the string, where a plain const char*
// constructor would stop.
INSTANTIATE_TEST_SUITE_P(
    cases, dry_run_refusals,
    testing::Values(
        refusal_case{"one_locked",
                     "pkg: capreq is locked cannot delete capprov\nCannot perform request\n",
                     1,
                     dry_run_outcome::refused,
                     {"capreq"}},
        refusal_case{"two_locked_once_each",
                     "pkg: a b is locked cannot delete capprov\npkg: c is locked cannot delete x\n"
                     "pkg: a b is locked cannot delete y\nCannot perform request\n",
                     1,
                     dry_run_outcome::refused,
                     {"a b", "c"}},
        refusal_case{"without_the_closing_line", "pkg: capreq is locked cannot delete capprov\n", 1, tool_failed, {}},
        refusal_case{"with_another_status",
                     "pkg: capreq is locked cannot delete capprov\nCannot perform request\n",
                     3,
                     tool_failed,
                     {}},
        refusal_case{"another_failure", "pkg: sqlite error\nCannot perform request\n", 1, tool_failed, {}},
        refusal_case{"a_nul_byte",
                     std::string("pkg: capreq is locked cannot delete capprov\n\0Cannot perform request\n", 68),
                     1,
                     not_understood,
                     {}}),
    [](const testing::TestParamInfo<refusal_case>& info) { return info.param.label; });

TEST(dry_run_answer, a_death_by_signal_is_a_failure) {
  pid_t pid = fork();
  // The child waits in pause until it is killed; the loop restarts the wait if pause ever returns.
  if (pid == 0) {
    for (;;)
      pause();
  }
  // SIGKILL ends the child whether or not it has reached pause yet, so the wait status reports
  // death by signal, not an exit code.
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // Even the complete removes_two answer is a failure when the process was killed.
  EXPECT_EQ(read_dry_run(removes_two, "", child_exit::from_wait_status(status), {}).outcome, tool_failed);
  // A default child_exit is likewise read as a failure.
  EXPECT_EQ(read_dry_run(removes_two, "", child_exit{}, {}).outcome, tool_failed);
}

}  // namespace
