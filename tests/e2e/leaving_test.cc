// Only OK deletes: the keys that leave a screen otherwise, Escape and ^D,
// never go on to a delete, and the notice of kept packages shows its
// reasons whole where the screen can hold them.
#include <string>
#include <vector>

#include "fixture.h"

namespace {

// A leaf that provides capfoo and every package that requires it, those
// named long enough that the reason for keeping the leaf is wider than the
// screen.
std::vector<package> provider_of_many(int requirers) {
  std::vector<package> system = {provider_and_requirer()[0]};
  for (int i = 1; i <= requirers; ++i) {
    package requirer{
        "a-requirer-with-a-name-long-enough-to-wrap-" + std::to_string(i), "1.0", "Requires capfoo", {}, {}};
    requirer.requires = {"capfoo"};
    system.push_back(requirer);
  }
  return system;
}

struct leaving_key {
  const char* label;
  const char* bytes;
};

void PrintTo(const leaving_key& c, std::ostream* out) {
  *out << c.label;
}

const leaving_key escape{"escape", "\x1b"};
const leaving_key control_d{"control_d", "\x04"};

class leaving_keys : public leafsweep_run, public testing::WithParamInterface<leaving_key> {};

TEST_P(leaving_keys, at_the_checklist_delete_nothing_and_end_the_run) {
  install(small_system());
  terminal& t = start();
  ASSERT_TRUE(wait_for_checklist());
  tick("nano-7.2");
  t.send_raw(GetParam().bytes);
  EXPECT_EQ(exit_code(), 0);
  EXPECT_EQ(t.stderr_text(), closing_line);
  // Not even the last look is taken.
  EXPECT_TRUE(calls_of(pkg_call_kind::dry_run).empty());
  EXPECT_TRUE(calls_of(pkg_call_kind::delete_packages).empty());
  EXPECT_EQ(t.output_log().find(next_pass_question), std::string::npos);
}

TEST_P(leaving_keys, at_the_kept_notice_cancel_the_delete) {
  std::vector<package> system = small_system();
  for (const package& p : provider_and_requirer())
    system.push_back(p);
  install(system);
  terminal& t = start();
  ASSERT_TRUE(wait_for_checklist());
  tick("capprov-1.0");
  tick("nano-7.2");
  press_ok();
  ASSERT_TRUE(alone_on_screen(kept_heading));
  t.send_raw(GetParam().bytes);
  EXPECT_EQ(exit_code(), 0);
  EXPECT_EQ(t.stderr_text(), closing_line);
  // nano would have gone with OK; its dry run came, its delete does not.
  EXPECT_TRUE(calls_of(pkg_call_kind::delete_packages).empty());
  EXPECT_EQ(t.output_log().find(next_pass_question), std::string::npos);
}

TEST_P(leaving_keys, at_the_next_pass_question_end_the_run) {
  install(small_system());
  terminal& t = start();
  ASSERT_TRUE(wait_for_checklist());
  tick("tmux-3.3a");
  press_ok();
  ASSERT_TRUE(wait_for_question());
  t.send_raw(GetParam().bytes);
  EXPECT_EQ(exit_code(), 0);
  EXPECT_EQ(t.stderr_text(), closing_line);
  EXPECT_EQ(calls_of(pkg_call_kind::leaf_query).size(), 2u) << "no second pass";
}

INSTANTIATE_TEST_SUITE_P(keys, leaving_keys, testing::Values(escape, control_d),
                         [](const testing::TestParamInfo<leaving_key>& info) { return info.param.label; });

TEST_F(leafsweep_run, a_kept_reason_wider_than_the_screen_shows_whole_without_scrolling) {
  install(provider_of_many(5));
  terminal& t = start();
  ASSERT_TRUE(wait_for_checklist());
  tick("capprov-1.0");
  press_ok();
  ASSERT_TRUE(alone_on_screen(kept_heading));
  // The reason's last words are on the screen, and no position marker
  // ("75%") says that more is to come.
  EXPECT_TRUE(t.contains("capprov-1.0: deleting it would also delete")) << t.describe();
  EXPECT_TRUE(t.contains("and 2 more")) << t.describe();
  EXPECT_FALSE(t.contains("%")) << t.describe();
  press_ok();
  ASSERT_TRUE(wait_for_question());
  answer_no(t);
  EXPECT_EQ(exit_code(), 0);
}

TEST_F(leafsweep_run, a_notice_longer_than_the_screen_fills_it_and_scrolls) {
  std::vector<package> system;
  std::vector<std::string> providers;
  for (int i = 1; i <= 20; ++i) {
    package provider{"prov" + std::to_string(i), "1.0", "Provides cap" + std::to_string(i), {}, {}};
    provider.provides = {"cap" + std::to_string(i)};
    package requirer{"req" + std::to_string(i), "1.0", "Requires cap" + std::to_string(i), {}, {}};
    requirer.requires = {"cap" + std::to_string(i)};
    system.push_back(provider);
    system.push_back(requirer);
    providers.push_back(provider.key());
  }
  install(system);
  terminal& t = start();
  ASSERT_TRUE(wait_for_checklist());
  for (const std::string& key : providers)
    tick(key);
  press_ok();
  ASSERT_TRUE(t.wait_for_text(kept_heading));
  ASSERT_TRUE(t.wait_for_text("%"));
  const std::optional<box> notice = t.box_containing(kept_heading);
  ASSERT_TRUE(notice.has_value()) << t.describe();
  EXPECT_EQ(notice->height, t.rows()) << t.describe();
  EXPECT_FALSE(t.contains("prov20-1.0:")) << "the end is out of sight";
  press_ok();
  ASSERT_TRUE(wait_for_question());
  answer_no(t);
  EXPECT_EQ(exit_code(), 0);
}

}  // namespace
