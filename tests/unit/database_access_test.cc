// Whether this user may change pkg's database, checked as pkg's delete
// checks it: read the directory, read and write local.sqlite.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "src/pkg/database_access.h"

namespace {

// dir_mode is given to the db directory and file_mode to local.sqlite inside it; for_nobody is the
// verdict expected for uid 65534.
struct access_case {
  const char* label;
  mode_t dir_mode;
  mode_t file_mode;  // 0: no local.sqlite at all
  database_access::verdict for_nobody;
};

void PrintTo(const access_case& c, std::ostream* out) {
  *out << c.label;
}

// The verdict for the user nobody, found in a child that becomes nobody.
database_access::verdict verdict_for_nobody(const std::string& dir) {
  // The child drops its supplementary groups, then its gid, then its uid. The uid goes last
  // because after setuid to nobody it may no longer change its gid. Exit 100 marks a failed
  // switch; any other exit code is the verdict itself, so verdicts must fit in 0..255 and none may
  // be 100.
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
      _exit(100);
    _exit(static_cast<int>(access_to(dir)));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A run that could not become nobody, or died by a signal, fails here; its returned verdict is
  // then meaningless.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 100);
  return static_cast<database_access::verdict>(WEXITSTATUS(status));
}

class database_access_check : public testing::TestWithParam<access_case> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/leafsweep-access-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
    dir_ = root_ + "/db";
    ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
    // mkdtemp makes the directory 0700; opening it to 0755 lets nobody reach db, so only the
    // case's own modes decide.
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string root_, dir_;
};

TEST_P(database_access_check, follows_what_pkg_delete_demands) {
  const access_case& c = GetParam();
  if (c.file_mode != 0) {
    std::ofstream(dir_ + "/local.sqlite").put('x');
    ASSERT_EQ(chmod((dir_ + "/local.sqlite").c_str(), c.file_mode), 0);
  }
  ASSERT_EQ(chmod(dir_.c_str(), c.dir_mode), 0);
  // Only root can fork a child that becomes nobody, so the whole case is skipped otherwise.
  if (geteuid() != 0)
    GTEST_SKIP() << "the check is made as another user only by a suite run as root";
  // root may change any of them.
  EXPECT_EQ(access_to(dir_), database_access::verdict::may_change);
  EXPECT_EQ(verdict_for_nobody(dir_), c.for_nobody);
}

// For example, a 0644 file may be read but not written by nobody, so the verdict is may_not; with
// no local.sqlite in a readable directory there is nothing to deny, so the verdict is may_change.
INSTANTIATE_TEST_SUITE_P(
    cases, database_access_check,
    testing::Values(access_case{"roots_database", 0755, 0644, database_access::verdict::may_not},
                    access_case{"writable_by_all", 0755, 0666, database_access::verdict::may_change},
                    access_case{"readable_by_root_alone", 0755, 0600, database_access::verdict::may_not},
                    access_case{"a_directory_nobody_may_read", 0700, 0666, database_access::verdict::may_not},
                    access_case{"no_database_yet", 0755, 0, database_access::verdict::may_change}),
    [](const testing::TestParamInfo<access_case>& info) { return info.param.label; });

TEST(database_access_check, a_directory_that_is_not_there_is_left_to_pkg) {
  // A missing database directory yields may_change, so pkg itself reports the problem.
  EXPECT_EQ(access_to("/nonexistent/leafsweep/db"), database_access::verdict::may_change);
}

}  // namespace
