// What the program reads of the package tool is bounded: a description
// only as far as the Help box shows it, and no line longer than 64 KiB.
#include <fstream>

#include "fixture.h"

namespace {

// The longest line the program takes from the tool.
constexpr size_t line_limit = size_t{64} * 1024;

class limits : public leafsweep_run {};

// The program's address space in the run under a limit. A run without one
// peaks at about 7 MB.
constexpr long address_limit_kib = 64L * 1024;

// The line of /proc/PID/limits for the address space of process pid.
std::string address_space_limit(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Max address space", 0) == 0)
      return line;
  }
  return "";
}

// A description far larger than the address space the program has: only
// its start is read, and the Help box shows it.
TEST_F(limits, a_description_of_400_mb_shows_its_start_in_64_mib_of_address_space) {
  if (!std::string(ADDRESS_LIMIT_SKIP_REASON).empty())
    GTEST_SKIP() << ADDRESS_LIMIT_SKIP_REASON;
  install(small_system());
  const std::string line = "This description goes on for 400 MB.";
  write_tool("#!/bin/sh\ncase \"$*\" in\n*' %e '*) yes '" + line + "' | head -c 400000000; exit 0 ;;\nesac\nexec " +
             PKG_STANDIN + " \"$@\"\n");
  terminal& t = start(24, 80, "/bin/sh", {},
                      {"-c", "ulimit -v " + std::to_string(address_limit_kib) + " && exec \"$0\"", LEAFSWEEP_CWD_TOOL});
  ASSERT_TRUE(wait_for_checklist());
  EXPECT_NE(address_space_limit(t.pid()).find(" " + std::to_string(address_limit_kib * 1024) + " "), std::string::npos)
      << address_space_limit(t.pid());
  highlight("nano-7.2");
  press_help(t);
  ASSERT_TRUE(t.wait_for([&](const terminal& s) {
    return s.find(line).has_value() && s.find(line)->row == 3 && s.contains("<  OK  >");
  })) << t.describe();
  EXPECT_FALSE(t.contains("Could not read"));
  press_ok();
  ASSERT_TRUE(wait_for_checklist());
  t.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(exit_code(), 0);
  EXPECT_EQ(t.stderr_text(), closing_line);
}

// A leaf whose line is longer than 64 KiB is left out of the checklist
// whole, and the run's end says so. Cut at the limit, the line would end in
// what looks like another leaf.
TEST_F(limits, a_leaf_line_over_64_kib_is_left_out_and_counted_at_the_end) {
  install(small_system());
  write_file("leaves", "curl-8.4.0\tCommand line tool for transferring data\n" + std::string(line_limit - 4, 'x') +
                           "\tevil-1.0\tlooks like a leaf\nnano-7.2\tNano's ANOther editor\n");
  control("leaves_file leaves\n");
  terminal& t = start();
  ASSERT_TRUE(wait_for_checklist());
  EXPECT_EQ(checklist_entries(t), (std::vector<std::string>{"curl-8.4.0", "nano-7.2"}));
  t.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(exit_code(), 0);
  EXPECT_EQ(t.stderr_text(), "1 leaf package was left out: its line from pkg was longer than 64 KiB.\n" + closing_line);
}

// An answer of the last look with a line longer than 64 KiB is not
// understood: nothing is deleted, and the line says why.
TEST_F(limits, a_dry_run_line_over_64_kib_deletes_nothing) {
  install(small_system());
  write_file("dry-run", "Checking integrity... done (0 conflicting)\n" + std::string(line_limit + 1, 'x') + "\n");
  control("dryrun_file dry-run\n");
  terminal& t = start();
  ASSERT_TRUE(wait_for_checklist());
  tick("nano-7.2");
  press_ok();
  EXPECT_EQ(exit_code(), 1);
  EXPECT_EQ(t.stderr_text(),
            "Could not tell what pkg would delete: a line of its answer was longer than 64 KiB.\n"
            "The ticked packages were not deleted.\n");
  EXPECT_TRUE(calls_of(pkg_call_kind::delete_packages).empty());
  EXPECT_EQ(calls_of(pkg_call_kind::dry_run).size(), 1u);
}

}  // namespace
