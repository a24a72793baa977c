// The delete command's words, how its end is judged, and how children start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "src/pkg/command_lines.h"
#include "src/pkg/leaf_list.h"
#include "src/pkg/process.h"
#include "src/ui/checklist_items.h"
#include "src/ui/delete_selected.h"

namespace {

// ticks holds the checklist state given to each record in turn; names holds the argv words
// expected after "--".
struct argv_case {
  const char* label;
  std::vector<int> ticks;          // one state per record
  std::vector<std::string> names;  // expected names after "--"
};

// Failure reports name the case, not its bytes.
void PrintTo(const argv_case& c, std::ostream* out) {
  *out << c.label;
}

class delete_argv : public testing::TestWithParam<argv_case> {};

TEST_P(delete_argv, holds_the_ticked_names_in_list_order_after_the_options_then_null) {
  const argv_case& c = GetParam();
  leaf_list leaves;
  for (size_t i = 0; i < c.ticks.size(); ++i) {
    // Names that read as options must stay names.
    std::string name = (i % 2 == 0 ? "-a" : "p") + std::to_string(i) + "-1";
    ASSERT_TRUE(leaves.append(name.c_str(), "comment"));
  }
  checklist_items list;
  ASSERT_TRUE(list.make(leaves));
  for (size_t i = 0; i < c.ticks.size(); ++i)
    list.items()[i].state = c.ticks[i];
  std::vector<const char*> names = list.ticked_names();
  ASSERT_EQ(names.size(), c.names.size());
  // Both builds must be identical apart from "-n", which only the dry run adds, right after "-C".
  for (bool dry_run : {false, true}) {
    const char** words = build_delete_argv(names, dry_run);
    ASSERT_NE(words, nullptr);
    std::vector<std::string> expected{pkg_tool_path, "-o", "ALIAS=x=x", "-o", "AUTOREMOVE=false", "delete", "-C"};
    if (dry_run)
      expected.emplace_back("-n");
    expected.insert(expected.end(), {"-y", "--"});
    expected.insert(expected.end(), c.names.begin(), c.names.end());
    std::vector<std::string> got;
    // The copy stops at expected.size() or at the first null, whichever comes first, so a short
    // array is not read past its end here.
    for (size_t i = 0; i < expected.size() && words[i] != nullptr; ++i)
      got.emplace_back(words[i]);
    EXPECT_EQ(got, expected) << (dry_run ? "dry run" : "delete");
    // The terminating null must sit exactly one past the last expected word.
    EXPECT_EQ(words[expected.size()], nullptr);
    // The names are the list's own strings, not copies.
    for (size_t i = 0, w = expected.size() - c.names.size(); i < c.ticks.size(); ++i) {
      if (c.ticks[i] != 0) {
        EXPECT_EQ(words[w++], leaves[i].name);
      }
    }
    // Only the pointer array is freed; the strings it points to belong to leaves.
    free(words);
  }
}

INSTANTIATE_TEST_SUITE_P(cases, delete_argv,
                         testing::Values(argv_case{"empty_list", {}, {}}, argv_case{"nothing_ticked", {0, 0, 0}, {}},
                                         argv_case{"all_ticked", {1, 1, 1}, {"-a0-1", "p1-1", "-a2-1"}},
                                         argv_case{"middle_only", {0, 1, 0}, {"p1-1"}},
                                         argv_case{"any_non_zero_state_is_a_tick", {-1, 0, 7}, {"-a0-1", "-a2-1"}}),
                         [](const testing::TestParamInfo<argv_case>& info) { return info.param.label; });

// A "*" in one name would make pkg read every name as a glob; then each name
// is an anchored regular expression that matches only the package itself.
TEST(delete_argv, matches_every_name_exactly_when_one_holds_a_star) {
  const std::vector<const char*> names{"lib*compat-1.0", "font[misc]-1.0", "a.b+c?-(1){2}|^$\\", "-a-1"};
  for (bool dry_run : {false, true}) {
    const char** words = build_delete_argv(names, dry_run);
    ASSERT_NE(words, nullptr);
    std::vector<std::string> got;
    for (size_t i = 0; words[i] != nullptr; ++i)
      got.emplace_back(words[i]);
    std::vector<std::string> expected{pkg_tool_path, "-o", "ALIAS=x=x", "-o", "AUTOREMOVE=false", "delete", "-C"};
    if (dry_run)
      expected.emplace_back("-n");
    // With "-x", every name is escaped and anchored, not just the one with the star. For example,
    // "lib*compat-1.0" becomes "^lib\*compat-1\.0$", and "-a-1" still becomes "^-a-1$".
    expected.insert(expected.end(), {"-y", "-x", "--", "^lib\\*compat-1\\.0$", "^font\\[misc\\]-1\\.0$",
                                     "^a\\.b\\+c\\?-\\(1\\)\\{2\\}\\|\\^\\$\\\\$", "^-a-1$"});
    EXPECT_EQ(got, expected);
    free(words);
  }
}

// Real wait statuses, made by real children.
int status_of_exit(int code) {
  // The child exits at once, so the status comes from a real exit, not a hand-built value.
  pid_t pid = fork();
  if (pid == 0)
    _exit(code);
  int status;
  waitpid(pid, &status, 0);
  return status;
}

int status_of_signal(int number) {
  pid_t pid = fork();
  if (pid == 0) {
    (void)signal(number, SIG_DFL);
    (void)raise(number);
    _exit(0);
  }
  int status;
  waitpid(pid, &status, 0);
  return status;
}

TEST(child_exit, decodes_exits_and_deaths_once) {
  EXPECT_TRUE(child_exit::from_wait_status(status_of_exit(0)).succeeded());
  EXPECT_TRUE(child_exit::from_wait_status(status_of_exit(7)).exited_with(7));
  EXPECT_FALSE(child_exit::from_wait_status(status_of_exit(7)).succeeded());
  const child_exit killed = child_exit::from_wait_status(status_of_signal(SIGTERM));
  EXPECT_EQ(killed.how, child_exit::kind::killed);
  EXPECT_EQ(killed.code, SIGTERM);
  EXPECT_FALSE(killed.succeeded());
  EXPECT_FALSE(killed.exited_with(0));
  // A default child_exit counts as neither success nor an exit with 0.
  EXPECT_FALSE(child_exit{}.succeeded());
  EXPECT_FALSE(child_exit{}.exited_with(0));
}

// An Enter prompt follows any non-zero exit, any death by signal and an unknown end; only exit 0
// skips it.
TEST(enter_prompt, follows_failure_death_and_an_unknown_end_but_not_success) {
  EXPECT_FALSE(needs_enter_prompt(child_exit::from_wait_status(status_of_exit(0))));
  EXPECT_TRUE(needs_enter_prompt(child_exit::from_wait_status(status_of_exit(1))));
  EXPECT_TRUE(needs_enter_prompt(child_exit::from_wait_status(status_of_exit(255))));
  EXPECT_TRUE(needs_enter_prompt(child_exit::from_wait_status(status_of_signal(SIGTERM))));
  EXPECT_TRUE(needs_enter_prompt(child_exit::from_wait_status(status_of_signal(SIGKILL))));
  EXPECT_TRUE(needs_enter_prompt(child_exit{}));
}

TEST(wait_for_child, waits_for_the_end_not_a_stop) {
  // This child stops itself first, then exits with 4 once continued.
  pid_t pid = fork();
  if (pid == 0) {
    (void)raise(SIGSTOP);
    _exit(4);
  }
  int stopped;
  // WUNTRACED makes waitpid report the stop. from_wait_status must read that status as unknown,
  // not as an exit.
  ASSERT_EQ(waitpid(pid, &stopped, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(stopped));
  EXPECT_EQ(child_exit::from_wait_status(stopped).how, child_exit::kind::unknown);
  kill(pid, SIGCONT);
  // After SIGCONT the child runs on, and wait_for_child must return its real exit code, 4.
  EXPECT_TRUE(wait_for_child(pid).exited_with(4));
}

// Runs start_child with standard error sent to a pipe; returns what it wrote.
std::string child_stderr(const char* const argv[], child_exit* status) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  int saved = dup(STDERR_FILENO);
  // Standard error points at the pipe only while start_child runs, so the child inherits it and
  // the test's own stderr comes back right after.
  dup2(ends[1], STDERR_FILENO);
  // Closing the parent's write end leaves the child's copy as the only writer, so the read loop
  // sees end of file once the child is gone.
  close(ends[1]);
  pid_t pid = start_child(argv, -1, -1, -1);
  dup2(saved, STDERR_FILENO);
  close(saved);
  *status = pid == -1 ? child_exit{} : wait_for_child(pid);
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(ends[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  close(ends[0]);
  return text;
}

TEST(start_child, a_tool_that_cannot_start_says_errno_and_exits_1) {
  const char* const missing[] = {"/nonexistent/leafsweep/pkg", "delete", "-y", "x-1", nullptr};
  child_exit status;
  // The child reports its failed exec's errno in decimal: ENOENT (2) for a missing program here,
  // and EACCES (13) below for a directory.
  EXPECT_EQ(child_stderr(missing, &status), "ERROR: 2!\n");
  EXPECT_TRUE(status.exited_with(1));

  const char* const not_a_program[] = {"/", nullptr};
  EXPECT_EQ(child_stderr(not_a_program, &status), "ERROR: 13!\n");
}

// The reader gets the query's output stream and, as out, the std::string to fill; it reads until
// fread returns 0.
int read_all(FILE* in, void* out) {
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
    static_cast<std::string*>(out)->append(buffer, n);
  return 0;
}

// Everything a query wrote; how it ended goes to exit.
std::string query_output(const char* const argv[], child_exit* exit) {
  std::string out;
  const query_run run = run_query(argv, read_all, &out);
  // A start_error other than 0 means the child never started, so the output and exit that follow
  // would be empty.
  EXPECT_EQ(run.start_error, 0);
  *exit = run.exit;
  return out;
}

TEST(run_query, passes_every_word_unchanged_and_returns_the_exit_status) {
  // "sh" becomes $0, and printf echoes each later word followed by "|". Any shell metacharacter
  // that comes back unchanged shows no shell went over the words; /tmp/leafsweep-owned would only
  // appear if a word were run through one.
  const char* const argv[] = {"/bin/sh",      "-c",    "printf '%s|' \"$@\"; exit 3",
                              "sh",           "a b",   "$(touch /tmp/leafsweep-owned)",
                              "\"quoted\\\"", "`x`;y", nullptr};
  child_exit exit;
  EXPECT_EQ(query_output(argv, &exit), "a b|$(touch /tmp/leafsweep-owned)|\"quoted\\\"|`x`;y|");
  EXPECT_TRUE(exit.exited_with(3));
}

TEST(run_query, gives_the_child_the_system_path_and_nothing_else) {
  // PKG_DBDIR is set in this process so its absence from env's output proves the child gets a new
  // environment instead of inheriting this one.
  ASSERT_EQ(setenv("PKG_DBDIR", "/elsewhere", 1), 0);
  const char* const argv[] = {"/usr/bin/env", nullptr};
  child_exit exit;
  EXPECT_EQ(query_output(argv, &exit), "PATH=/sbin:/bin:/usr/sbin:/usr/bin:/usr/local/sbin:/usr/local/bin\n");
  EXPECT_TRUE(exit.succeeded());
  (void)unsetenv("PKG_DBDIR");
}

TEST(run_query, hands_back_what_the_child_wrote_on_standard_error) {
  // Standard output goes to the reader; standard error is collected into run.errors, and
  // wrote_errors is set because something was written there.
  const char* const argv[] = {"/bin/sh", "-c", "echo out; echo err >&2; exit 2", nullptr};
  std::string out;
  const query_run run = run_query(argv, read_all, &out);
  EXPECT_EQ(out, "out\n");
  EXPECT_EQ(run.errors, "err\n");
  EXPECT_TRUE(run.wrote_errors);
  EXPECT_TRUE(run.exit.exited_with(2));
}

}  // namespace
