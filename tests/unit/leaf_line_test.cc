// How the leaf query's output becomes the leaf list.
#include <gtest/gtest.h>
#include <search.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "failing_stream.h"
#include "src/pkg/leaf_line.h"
#include "src/pkg/leaf_list.h"
#include "src/ui/checklist_items.h"

namespace {

// One expected outcome: the line is trimmed and split, and the key, the comment, and the name
// package_name takes from the key are checked.
struct split_case {
  std::string line;  // as read, line feed included
  std::string key;
  std::string comment;
  std::string name;
};

// Failure reports name the case, not its bytes.
void PrintTo(const split_case& c, std::ostream* out) {
  *out << testing::PrintToString(c.line);
}

class leaf_line_split : public testing::TestWithParam<split_case> {};

TEST_P(leaf_line_split, trims_and_splits_like_the_tool_prints) {
  const split_case& c = GetParam();
  // trim_leaf_line works in place on a C string, so the line is copied into a writable buffer and
  // given a terminating NUL.
  std::vector<char> buffer(c.line.begin(), c.line.end());
  buffer.push_back('\0');
  trim_leaf_line(buffer.data());
  leaf_line parts = split_leaf_line(buffer.data());
  EXPECT_EQ(parts.key, c.key);
  EXPECT_EQ(parts.comment, c.comment);
  EXPECT_EQ(package_name(parts.key), c.name);
}

// The cases show that only the first tab after the start splits: a tab at offset 0 stays in the
// key, later tabs stay in the comment, and trailing whitespace, including CR, VT and FF, is
// trimmed. Other bytes, including bytes above 0x7f, are kept. A lone line feed stays as the key.
// The name is what follows the last slash, so "dir/" gives an empty name.
INSTANTIATE_TEST_SUITE_P(
    cases, leaf_line_split,
    testing::Values(split_case{"curl-8.4.0\tCommand line tool for transferring data\n", "curl-8.4.0",
                               "Command line tool for transferring data", "curl-8.4.0"},
                    split_case{"nano-7.2\n", "nano-7.2", "", "nano-7.2"},
                    split_case{"a-1\tone\ttwo\n", "a-1", "one\ttwo", "a-1"},
                    split_case{"a-1\t\tstarts with a tab\n", "a-1", "\tstarts with a tab", "a-1"},
                    split_case{"\tlead-1\tcomment\n", "\tlead-1", "comment", "\tlead-1"},
                    split_case{"\tword\n", "\tword", "", "\tword"}, split_case{"\t\n", "\t", "", "\t"},
                    split_case{"x-1\tc \t\r\n\v\f  \n", "x-1", "c", "x-1"},
                    split_case{"x-1\tcaf\xc3\xa9\n", "x-1", "caf\xc3\xa9", "x-1"},
                    split_case{"x-1\tends high\x80 \n", "x-1", "ends high\x80", "x-1"},
                    split_case{"\n", "\n", "", "\n"}, split_case{" \t \n", " ", "", " "}, split_case{"", "", "", ""},
                    split_case{"sub/dir/p-2\tslashes\n", "sub/dir/p-2", "slashes", "p-2"},
                    split_case{"dir/\tends in a slash\n", "dir/", "ends in a slash", ""}));

// Each test has a fresh seen-name table and an empty list, as a run has.
class leaf_reading : public testing::Test {
 protected:
  // hcreate makes the process's single hsearch table, which serves as the seen-name table.
  // TearDown must destroy it before the next test can create another.
  void SetUp() override { ASSERT_NE(hcreate(10000), 0); }
  // The list is emptied before the table is destroyed.
  void TearDown() override {
    leaves.clear();
    hdestroy();
  }

  // fmemopen only reads the bytes in mode "r"; the const_cast only matches its parameter type.
  // Each call adds to the list and to the same seen-name table.
  void read(const std::string& output) {
    FILE* in = fmemopen(const_cast<char*>(output.data()), output.size(), "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(read_leaf_lines(in, &leaves), 0);
    (void)fclose(in);
  }

  // Copies the names into strings so they compare by value rather than by pointer.
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    result.reserve(leaves.size());
    for (size_t i = 0; i < leaves.size(); ++i)
      result.emplace_back(leaves[i].name);
    return result;
  }

  leaf_list leaves;
};

// The order is the output's order, not sorted: b-1 comes before a-1.
TEST_F(leaf_reading, records_are_complete_unticked_and_in_order) {
  read("b-1\tsecond letter\na-2\tfirst letter\n");
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_STREQ(leaves[0].name, "b-1");
  EXPECT_STREQ(leaves[0].comment, "second letter");
  EXPECT_STREQ(leaves[1].name, "a-2");
  EXPECT_STREQ(leaves[1].comment, "first letter");
  checklist_items list;
  ASSERT_TRUE(list.make(leaves));
  ASSERT_EQ(list.count(), 2);
  for (int i = 0; i < list.count(); ++i) {
    // The checklist shows the list's own strings.
    EXPECT_EQ(list.items()[i].name, leaves[static_cast<size_t>(i)].name);
    EXPECT_EQ(list.items()[i].help, leaves[static_cast<size_t>(i)].comment);
    EXPECT_EQ(list.items()[i].state, 0);
    EXPECT_STREQ(list.items()[i].text, "");
  }
  // Ticking only the second item must give back exactly that item's name pointer.
  list.items()[1].state = 1;
  EXPECT_EQ(list.ticked_names(), (std::vector<const char*>{leaves[1].name}));
}

// The last look reads the leaf query whole; its lines must be taken as the
// checklist's stream reader takes them.
TEST(leaf_text, is_read_as_the_stream_is) {
  // The NUL case passes its length, 21, so the embedded NUL is kept.
  const std::string outputs[] = {
      "a-1\tA\nb-1\tB\n",
      "a-1\tA\nb-1\tB",
      "a-1\t1\n\n\tx-1\t0\n",
      std::string("a-1\t0\nnul\0-1\t0\nc-1\t1\n", 21),
      "bad\x1b-1\t0\nok-1 \t1  \r\n",
      "",
  };
  auto take = [](const leaf_line& line, void* lines) {
    static_cast<std::vector<std::string>*>(lines)->push_back(std::string(line.key) + "|" + line.comment);
    return 0;
  };
  for (const std::string& output : outputs) {
    std::vector<std::string> streamed, whole;
    FILE* in = fmemopen(const_cast<char*>(output.data()), output.size(), "r");
    // An empty buffer is not given to fmemopen; /dev/null gives an empty stream instead.
    if (output.empty())
      in = fopen("/dev/null", "r");
    ASSERT_NE(in, nullptr);
    size_t too_long = 0;
    EXPECT_EQ(read_leaf_output(in, take, &streamed, &too_long), 0);
    (void)fclose(in);
    EXPECT_EQ(read_leaf_text(output, take, &whole), 0);
    // The stream reader's result is the reference that the whole-text reader must match line for
    // line.
    EXPECT_EQ(whole, streamed) << output;
  }
}

// The table outlives each read within a test. A key offered once is dropped later in the same pass
// and in every later pass, so the third read adds nothing.
TEST_F(leaf_reading, no_key_is_offered_twice_in_a_run) {
  read("a-1\tA\nb-1\tB\na-1\tA again in the same pass\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"a-1", "b-1"}));
  leaves.clear();

  // A later pass: a-1 is still a leaf but was offered already; c-1 is new.
  read("a-1\tA\nc-1\tC\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"c-1"}));
  leaves.clear();

  read("b-1\tB\nc-1\tC\n");
  EXPECT_TRUE(leaves.empty());
}

// Only x/p-1 repeats, so both keys' "p-1" appear once each.
TEST_F(leaf_reading, the_table_keeps_the_whole_key_and_the_list_the_name) {
  // Two keys that end in the same name are two packages for the table.
  read("x/p-1\tfirst\ny/p-1\tsecond\nx/p-1\trepeated\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"p-1", "p-1"}));
}

// The replacement puts "evil-1.0\t " at offset 1500. A reader holding fewer bytes per read would
// start a bogus record there.
TEST_F(leaf_reading, a_long_line_within_the_limit_is_one_record) {
  std::string comment(5000, 'c');
  comment.replace(1500, 10, "evil-1.0\t ");  // would be a package if the line were cut
  read("long-1\t" + comment + "\nshort-1\tok\n");
  ASSERT_EQ(names(), (std::vector<std::string>{"long-1", "short-1"}));
  std::string help = leaves[0].comment;
  EXPECT_EQ(help.size(), comment.size());
  EXPECT_EQ(help, comment);
}

// 3000 records check that growth keeps every entry, with the last one intact.
TEST_F(leaf_reading, many_packages_grow_the_list_without_loss) {
  std::string output;
  for (int i = 0; i < 3000; ++i)
    output += "p" + std::to_string(i) + "-1\tcomment " + std::to_string(i) + "\n";
  read(output);
  ASSERT_EQ(leaves.size(), 3000u);
  EXPECT_STREQ(leaves[2999].name, "p2999-1");
  EXPECT_STREQ(leaves[2999].comment, "comment 2999");
}

TEST_F(leaf_reading, a_last_line_without_line_feed_counts) {
  read("a-1\tA\nb-1\tB");
  EXPECT_EQ(names(), (std::vector<std::string>{"a-1", "b-1"}));
}

// A read that fails is reported, and never leaves part of a line in the
// list: "bravo-2" cut short would be "bra", or "b", another package's name.
TEST_F(leaf_reading, a_failed_read_is_reported_and_leaves_no_fragment) {
  const std::string output = "alpha-1\tA\nbravo-2\tB\n";
  for (int error : {EIO, EINTR}) {
    // Each cut delivers the first cut bytes, then fails with the given error.
    for (size_t cut = 0; cut <= output.size(); ++cut) {
      failing_source source{output.substr(0, cut), error};
      FILE* in = open_failing(source);
      ASSERT_NE(in, nullptr);
      EXPECT_EQ(read_leaf_lines(in, &leaves), error) << cut;
      (void)fclose(in);
      std::vector<std::string> read_whole = names();
      std::vector<std::string> complete;
      for (const char* name : {"alpha-1", "bravo-2"}) {
        // A line counts only once its tab, one-byte comment and line feed have arrived: name
        // offset + length + 3. For example, alpha-1 is at offset 0 with length 7, so it needs cut
        // >= 10; bravo-2 needs cut >= 20, the whole output.
        if (output.find(std::string(name) + "\t") + strlen(name) + 3 <= cut)
          complete.emplace_back(name);
      }
      EXPECT_EQ(read_whole, complete) << "after " << cut << " bytes";
      leaves.clear();
      // The table is reset so that names seen at one cut don't hide them at the next.
      hdestroy();
      ASSERT_NE(hcreate(10000), 0);
    }
  }
}

// seen_key returns a malloc'd string of 8 lowercase hex digits followed by the whole key. The
// caller frees it.
TEST(seen_key, is_a_digest_of_the_whole_key_then_the_key) {
  char* a = seen_key("rubygem-aaaaaaaa-1.0");
  char* b = seen_key("rubygem-aaaaaaab-1.0");
  char* again = seen_key("rubygem-aaaaaaaa-1.0");
  ASSERT_TRUE(a && b && again);
  EXPECT_STREQ(a + 8, "rubygem-aaaaaaaa-1.0");
  // The key starts with 'r', so exactly 8 leading characters are hex.
  EXPECT_EQ(strspn(a, "0123456789abcdef"), 8u);
  EXPECT_STREQ(a, again);
  // Names alike in their first bytes differ at once in the table.
  EXPECT_NE(std::string(a, 8), std::string(b, 8));
  free(a);
  free(b);
  free(again);
}

// Clearing an already empty list must leave it usable for append.
TEST(leaf_list, clear_on_an_empty_list_is_harmless) {
  leaf_list leaves;
  leaves.clear();
  EXPECT_TRUE(leaves.empty());
  ASSERT_TRUE(leaves.append("n-1", ""));
  EXPECT_EQ(leaves.size(), 1u);
  leaves.clear();
  EXPECT_TRUE(leaves.empty());
  EXPECT_EQ(leaves.size(), 0u);
}

}  // namespace
