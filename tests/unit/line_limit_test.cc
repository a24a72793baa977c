// Lines longer than tool_line_limit: the checklist's leaf reader leaves
// each out whole and counts it, and the reader of the last look's answers
// gives up on the answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "src/pkg/leaf_line.h"
#include "src/pkg/leaf_query.h"
#include "src/pkg/package_tool.h"
#include "src/pkg/process.h"

namespace {

constexpr size_t limit = tool_line_limit;

// A stream over bytes, which must outlive it.
FILE* stream_of(const std::string& bytes) {
  return bytes.empty() ? fopen("/dev/null", "r") : fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
}

struct leaf_case {
  const char* label;
  std::string output;
  std::vector<std::string> keys;  // the keys taken, in order
  size_t too_long;
};

void PrintTo(const leaf_case& c, std::ostream* out) {
  *out << c.label;
}

class overlong_leaf_lines : public testing::TestWithParam<leaf_case> {};

int take_key(const leaf_line& line, void* keys) {
  static_cast<std::vector<std::string>*>(keys)->push_back(line.key);
  return 0;
}

TEST_P(overlong_leaf_lines, are_left_out_whole_and_counted) {
  const leaf_case& c = GetParam();
  std::vector<std::string> streamed;
  size_t too_long = 0;
  FILE* in = stream_of(c.output);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(read_leaf_output(in, take_key, &streamed, &too_long), 0);
  (void)fclose(in);
  EXPECT_EQ(streamed, c.keys);
  EXPECT_EQ(too_long, c.too_long);
  // The last look reads the same lines from the whole output.
  std::vector<std::string> whole;
  EXPECT_EQ(read_leaf_text(c.output, take_key, &whole), 0);
  EXPECT_EQ(whole, c.keys);
}

// A line of n bytes, line feed not counted: key, a tab and a comment.
std::string line_of(size_t n, const std::string& key) {
  return key + "\t" + std::string(n - key.size() - 1, 'c');
}

// A line in which the limit falls inside what would be another leaf's
// line, "evil-1.0<TAB>...", were the line cut there.
std::string cut_would_make_a_leaf() {
  return std::string(limit - 4, 'x') + "\tevil-1.0\tlooks like a leaf";
}

INSTANTIATE_TEST_SUITE_P(
    cases, overlong_leaf_lines,
    testing::Values(
        leaf_case{"at_the_limit", line_of(limit, "a-1") + "\nb-1\tB\n", {"a-1", "b-1"}, 0},
        leaf_case{"one_byte_over", line_of(limit + 1, "a-1") + "\nb-1\tB\n", {"b-1"}, 1},
        leaf_case{
            "over_with_a_tab_after_the_limit", "a-1\tA\n" + cut_would_make_a_leaf() + "\nb-1\tB\n", {"a-1", "b-1"}, 1},
        leaf_case{"key_over_the_limit", std::string(limit + 10, 'k') + "\tcomment\nb-1\tB\n", {"b-1"}, 1},
        leaf_case{"many_times_the_limit", line_of(5 * limit, "a-1") + "\nb-1\tB\n", {"b-1"}, 1},
        leaf_case{
            "two_in_a_row", line_of(limit + 1, "a-1") + "\n" + cut_would_make_a_leaf() + "\nb-1\tB\n", {"b-1"}, 2},
        leaf_case{"last_without_a_line_feed", "a-1\tA\n" + cut_would_make_a_leaf(), {"a-1"}, 1},
        leaf_case{"last_at_the_limit_without_a_line_feed", "a-1\tA\n" + line_of(limit, "b-1"), {"a-1", "b-1"}, 0}),
    [](const testing::TestParamInfo<leaf_case>& info) { return info.param.label; });

struct answer_case {
  const char* label;
  std::string output;
  int error;  // what read_whole returns; when 0, it holds the whole output
};

void PrintTo(const answer_case& c, std::ostream* out) {
  *out << c.label;
}

class answer_lines : public testing::TestWithParam<answer_case> {};

TEST_P(answer_lines, longer_than_the_limit_leave_no_answer) {
  const answer_case& c = GetParam();
  std::string output;
  FILE* in = stream_of(c.output);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(read_whole(in, &output), c.error);
  (void)fclose(in);
  if (c.error == 0) {
    EXPECT_EQ(output, c.output);
  }
}

// Many short lines, together far longer than the limit.
std::string short_lines() {
  std::string lines;
  for (int i = 0; i < 3000; ++i)
    lines += "p" + std::to_string(i) + "-1\t0\t0\n";
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    cases, answer_lines,
    testing::Values(answer_case{"short_lines", short_lines(), 0},
                    answer_case{"at_the_limit", "a\n" + std::string(limit, 'x') + "\nb\n", 0},
                    answer_case{"one_byte_over", "a\n" + std::string(limit + 1, 'x') + "\nb\n", line_too_long},
                    answer_case{"over_after_short_lines", short_lines() + std::string(limit + 1, 'x') + "\n",
                                line_too_long},
                    answer_case{"last_at_the_limit_without_a_line_feed", "a\n" + std::string(limit, 'x'), 0},
                    answer_case{"last_over_without_a_line_feed", "a\n" + std::string(limit + 1, 'x'), line_too_long},
                    answer_case{"empty", "", 0}),
    [](const testing::TestParamInfo<answer_case>& info) { return info.param.label; });

TEST(left_out_line, counts_the_leaves_left_out) {
  char buffer[left_out_line_size];
  EXPECT_STREQ(left_out_line(0, buffer, sizeof buffer), "");
  EXPECT_STREQ(left_out_line(1, buffer, sizeof buffer),
               "1 leaf package was left out: its line from pkg was longer than 64 KiB.\n");
  EXPECT_STREQ(left_out_line(12, buffer, sizeof buffer),
               "12 leaf packages were left out: their lines from pkg were longer than 64 KiB.\n");
}

}  // namespace
