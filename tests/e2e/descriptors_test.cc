// Every child of the program, whatever kind, starts with its three standard
// streams and no other descriptor: none of the terminal copies that the
// dialog library keeps, however the program's own streams were redirected.
#include <unistd.h>

#include <fstream>
#include <set>

#include "fixture.h"

namespace {

struct redirection {
  const char* label;
  bool stdin_from_null;
  bool stdout_to_null;
  bool stderr_to_file;
};

void PrintTo(const redirection& c, std::ostream* out) {
  *out << c.label;
}

class descriptors : public leafsweep_run, public testing::WithParamInterface<redirection> {
 protected:
  // The lines of descriptors.log, one for each call of the tool.
  std::vector<std::string> recorded() const {
    std::vector<std::string> lines;
    std::ifstream in(path("descriptors.log"));
    std::string line;
    while (std::getline(in, line))
      lines.push_back(line);
    return lines;
  }
};

TEST_P(descriptors, of_every_child_are_its_standard_streams_alone) {
  const redirection& c = GetParam();
  // capprov takes capreq along, so the last look reads the links; nano
  // gets a dependent while the checklist is up, so the last look asks for
  // its state.
  std::vector<package> system = small_system();
  for (const package& p : provider_and_requirer())
    system.push_back(p);
  install(system);
  ASSERT_EQ(symlink(RECORD_DESCRIPTORS, path("tool").c_str()), 0);
  run_options options = options_for(LEAFSWEEP_CWD_TOOL);
  options.stdin_from_pty = !c.stdin_from_null;
  options.stdout_to_null = c.stdout_to_null;
  if (c.stderr_to_file) {
    options.program = "/bin/sh";
    options.args = {"-c", "exec \"$0\" 2>\"$1\"", LEAFSWEEP_CWD_TOOL, path("stderr.txt")};
  }
  terminal& t = start_with(options);

  ASSERT_TRUE(wait_for_checklist());
  highlight("nano-7.2");
  press_help(t);
  ASSERT_TRUE(t.wait_for_text("GNU nano is a small and friendly text editor."));
  press_ok();
  ASSERT_TRUE(wait_for_checklist());
  tick("curl-8.4.0");
  tick("capprov-1.0");
  tick("nano-7.2");
  package nanorc{"nanorc", "1.0", "Syntax files for nano", {"nano"}, {"nanorc colours nano."}};
  system.push_back(nanorc);
  install(system);
  press_ok();
  ASSERT_TRUE(t.wait_for_text(kept_heading));
  press_ok();
  ASSERT_TRUE(wait_for_question());
  answer_no(t);
  EXPECT_EQ(exit_code(), 0);
  EXPECT_EQ(only_delete(), std::vector<std::string>{"curl-8.4.0"});

  std::set<pkg_call_kind> kinds;
  for (const pkg_call& call : calls())
    kinds.insert(call_kind(call));
  for (pkg_call_kind kind : {pkg_call_kind::leaf_query, pkg_call_kind::description_query, pkg_call_kind::state_query,
                             pkg_call_kind::link_query, pkg_call_kind::dry_run, pkg_call_kind::delete_packages})
    EXPECT_EQ(kinds.count(kind), 1u) << "no call of kind " << static_cast<int>(kind);
  const std::vector<std::string> lines = recorded();
  EXPECT_EQ(lines.size(), calls().size());
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], "0 1 2") << "call " << i + 1 << ": " << testing::PrintToString(calls()[i].args);
}

INSTANTIATE_TEST_SUITE_P(streams, descriptors,
                         testing::Values(redirection{"as_started", false, false, false},
                                         redirection{"stdin_from_dev_null", true, false, false},
                                         redirection{"stdout_to_dev_null", false, true, false},
                                         redirection{"stderr_to_a_file", false, false, true}),
                         [](const testing::TestParamInfo<redirection>& info) { return info.param.label; });

}  // namespace
