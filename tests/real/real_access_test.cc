// Who may delete, over a real package database: pkg's delete refuses at
// once a user who may not change its database, so the program asks pkg
// where the database is and refuses such a user itself, before anything is
// drawn or chosen. A user who may goes on as usual, whether root or the
// database's owner.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "real_fixture.h"
#include "real_system.h"

namespace {

// The ids of the ordinary user "nobody" on Debian and the BSDs alike.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// The program's question where the database is, as the wrapper logs it.
const std::string database_dir_query = "-o ALIAS=x=x config PKG_DBDIR";

// Text as the program shows a path: bytes other than printable ASCII, and
// backslashes and quotes, as octal escapes; cut after 64 bytes.
std::string shown(const std::string& text) {
  std::string out;
  size_t count = 0;
  for (; count < 64 && count < text.size(); ++count) {
    const auto byte = static_cast<unsigned char>(text[count]);
    if (byte < 0x20 || byte > 0x7e || byte == '\\' || byte == '"') {
      char escape[5];
      (void)std::snprintf(escape, sizeof escape, "\\%03o", byte);
      out += escape;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return count < text.size() ? out + "..." : out;
}

class database_access : public real_tool_run {
 protected:
  // Makes the wrapper log every call of the tool from here on, into a log
  // that any user may write.
  void log_calls() {
    write_file("log-calls", "");
    write_file("tool-calls.log", "");
    ASSERT_EQ(chmod(path("tool-calls.log").c_str(), 0666), 0) << std::strerror(errno);
  }
  std::vector<std::string> logged_calls() const {
    std::ifstream in(path("tool-calls.log"));
    std::vector<std::string> calls;
    for (std::string line; std::getline(in, line);)
      calls.push_back(line);
    return calls;
  }
  // Lets every user reach the root and the wrapper's files in the scratch
  // directory; what is in the database directory keeps its owner and mode.
  void open_to_everyone() {
    for (const char* name : {".", "root", "root/var", "root/var/db", "root/var/db/pkg"})
      ASSERT_EQ(chmod(path(name).c_str(), 0755), 0) << name << ": " << std::strerror(errno);
    ASSERT_EQ(chmod(path("log-calls").c_str(), 0644), 0) << std::strerror(errno);
  }
  terminal& start_as(uid_t user, gid_t group) {
    run_options options = options_for(LEAFSWEEP_REAL);
    options.user = user;
    options.group = group;
    return start_with(options);
  }
};

TEST_F(database_access, a_user_pkg_would_not_let_delete_is_refused_before_anything_is_drawn) {
  if (geteuid() != 0)
    GTEST_SKIP() << "the program is run as another user only by a suite run as root";
  const std::vector<package> system = real_system();
  add_packages(system);
  log_calls();
  open_to_everyone();
  const std::string db = path("root/var/db/pkg");
  struct stat database;
  ASSERT_EQ(stat((db + "/local.sqlite").c_str(), &database), 0);
  ASSERT_EQ(database.st_uid, 0u);
  const std::vector<std::string> before = database_rows();

  // pkg itself refuses this user a delete, and deletes nothing.
  const tool_result refused = run_real_tool(dir(), {"delete", "-y", "nano"}, nobody, nogroup);
  ASSERT_FALSE(refused.ok()) << refused.output << refused.errors;
  ASSERT_NE(refused.errors.find("Insufficient privileges"), std::string::npos) << refused.errors;
  ASSERT_EQ(database_rows(), before);
  ASSERT_EQ(logged_calls(), std::vector<std::string>{"delete -y nano"});
  write_file("tool-calls.log", "");

  terminal& t = start_as(nobody, nogroup);
  EXPECT_EQ(exit_code(), 1);
  EXPECT_EQ(t.stderr_text(),
            "leafsweep cannot change pkg's database in " + shown(db) + ": run it as a user who may, usually root.\n");
  EXPECT_TRUE(t.output_log().empty()) << t.describe();
  EXPECT_EQ(logged_calls(), std::vector<std::string>{database_dir_query});
  EXPECT_EQ(database_rows(), before);
  EXPECT_TRUE(file_installed(find_package(system, "nano-7.2")));
}

// The user who added the packages, root as the suite runs in CI, asks the
// same question and goes on to the leaf query and the checklist.
TEST_F(database_access, the_user_who_added_the_packages_goes_on_to_the_checklist) {
  add_packages(real_system());
  const std::vector<std::string> leaves = tool_leaves_now();
  log_calls();
  terminal& t = start_real();
  ASSERT_TRUE(wait_for_listed(leaves));
  const std::vector<std::string> calls = logged_calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], database_dir_query);
  EXPECT_EQ(calls[1].rfind("-o ALIAS=x=x query -e ", 0), 0u) << calls[1];
  t.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(exit_code(), 0);
  EXPECT_EQ(t.stderr_text(), closing_line);
}

// Not the user but the rights count: an ordinary user who owns the
// database, as pkg allows with INSTALL_AS_USER, goes on too.
TEST_F(database_access, the_user_who_owns_the_database_goes_on_to_the_checklist) {
  if (geteuid() != 0)
    GTEST_SKIP() << "the program is run as another user only by a suite run as root";
  add_packages(real_system());
  const std::vector<std::string> leaves = tool_leaves_now();
  log_calls();
  open_to_everyone();
  const std::string db = path("root/var/db/pkg");
  for (const std::string& name : {db, db + "/local.sqlite"})
    ASSERT_EQ(chown(name.c_str(), nobody, nogroup), 0) << name << ": " << std::strerror(errno);
  terminal& t = start_as(nobody, nogroup);
  ASSERT_TRUE(wait_for_listed(leaves));
  const std::vector<std::string> calls = logged_calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], database_dir_query);
  t.key(VTERM_KEY_ESCAPE);
  EXPECT_EQ(exit_code(), 0);
  EXPECT_EQ(t.stderr_text(), closing_line);
}

}  // namespace
