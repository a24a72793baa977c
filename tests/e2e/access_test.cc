// Who may delete: pkg's delete refuses at once a user who may not change its
// database, so the program asks pkg where the database is and refuses such
// a user before anything is drawn or chosen.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fixture.h"

namespace {

// The ids of the ordinary user "nobody" on Debian and the BSDs alike.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

class database_access_run : public leafsweep_run {
 protected:
  // A database directory that root owns, with a local.sqlite of the given
  // mode, which the stand-in names as its own.
  std::string make_database(mode_t mode) {
    std::string dir = path("db");
    std::filesystem::create_directory(dir);
    write_file("db/local.sqlite", "");
    EXPECT_EQ(chmod((dir + "/local.sqlite").c_str(), mode), 0);
    write_file("dbdir.txt", dir + "\n");
    control("dbdir_file dbdir.txt\n");
    return dir;
  }

  // Lets nobody read the stand-in's files and write its call log.
  void open_to_everyone() {
    for (const auto& entry : std::filesystem::directory_iterator(path(".")))
      (void)chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    ASSERT_EQ(chmod(path("").c_str(), 0777), 0);
  }

  terminal& start_as_nobody() {
    run_options options = options_for();
    options.user = nobody;
    options.group = nogroup;
    return start_with(options);
  }
};

TEST_F(database_access_run, a_user_who_may_not_change_the_database_is_refused_before_anything_is_drawn) {
  if (geteuid() != 0)
    GTEST_SKIP() << "the program is run as another user only by a suite run as root";
  install(small_system());
  const std::string dir = make_database(0644);
  open_to_everyone();
  terminal& t = start_as_nobody();
  EXPECT_EQ(exit_code(), 1);
  EXPECT_EQ(t.stderr_text(),
            "leafsweep cannot change pkg's database in " + dir + ": run it as a user who may, usually root.\n");
  EXPECT_EQ(t.output_log(), "");
  const std::vector<pkg_call> all = calls();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(is_config_query(all[0]));
}

TEST_F(database_access_run, a_user_who_may_change_the_database_goes_on) {
  if (geteuid() != 0)
    GTEST_SKIP() << "the program is run as another user only by a suite run as root";
  install(small_system());
  make_database(0666);
  open_to_everyone();
  terminal& t = start_as_nobody();
  ASSERT_TRUE(wait_for_checklist());
  t.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(exit_code(), 0);
  EXPECT_EQ(t.stderr_text(), closing_line);
}

// Where pkg cannot say where its database is, the delete command still
// tells whether it may delete: the run goes on as before.
struct unsaid_dir {
  const char* label;
  const char* directives;
  const char* answer;
};

void PrintTo(const unsaid_dir& c, std::ostream* out) {
  *out << c.label;
}

class unsaid_dirs : public database_access_run, public testing::WithParamInterface<unsaid_dir> {};

TEST_P(unsaid_dirs, leave_the_run_as_it_was) {
  install(small_system());
  write_file("dbdir.txt", GetParam().answer);
  control(GetParam().directives);
  terminal& t = start();
  ASSERT_TRUE(wait_for_checklist());
  tick("nano-7.2");
  press_ok();
  ASSERT_TRUE(wait_for_question());
  answer_no(t);
  EXPECT_EQ(exit_code(), 0);
  EXPECT_EQ(only_delete(), std::vector<std::string>{"nano-7.2"});
}

INSTANTIATE_TEST_SUITE_P(
    answers, unsaid_dirs,
    testing::Values(unsaid_dir{"failed", "dbdir_file dbdir.txt\ndbdir_exit 1\n", "/nonexistent/db\n"},
                    unsaid_dir{"empty", "dbdir_file dbdir.txt\n", ""},
                    unsaid_dir{"relative", "dbdir_file dbdir.txt\n", "var/db/pkg\n"},
                    unsaid_dir{"two_lines", "dbdir_file dbdir.txt\n", "/var/db/pkg\n/var/db/other\n"},
                    unsaid_dir{"no_line_feed", "dbdir_file dbdir.txt\n", "/var/db/pkg"}),
    [](const testing::TestParamInfo<unsaid_dir>& info) { return info.param.label; });

}  // namespace
