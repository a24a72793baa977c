// How the program sizes the text of its boxes and shows outside text in
// its own lines.
#include <gtest/gtest.h>

#include <string>

#include "src/ui/escaped_text.h"
#include "src/ui/text_rows.h"

namespace {

// width is the line width in columns, and rows is the number of rows the text is expected to take.
struct rows_case {
  const char* label;
  std::string text;
  int width;
  int rows;
};

void PrintTo(const rows_case& c, std::ostream* out) {
  *out << c.label;
}

class wrapped : public testing::TestWithParam<rows_case> {};

TEST_P(wrapped, text_takes_the_rows_the_library_wraps_it_to) {
  EXPECT_EQ(wrapped_rows(GetParam().text.c_str(), GetParam().width), GetParam().rows);
}

// Worked counts at width 10: "aaaa bbbbb" is 4+1+5=10 columns, so one row, and one more b makes
// two; "a\n\nb" takes three because the empty line counts; a 31-character word takes 10+10+10+1,
// so four rows; "0123456789abcde fg" ends its word on a second row with 5 columns, which "fg" then
// shares.
INSTANTIATE_TEST_SUITE_P(
    cases, wrapped,
    testing::Values(rows_case{"empty", "", 10, 1}, rows_case{"one_word", "word", 10, 1},
                    rows_case{"exactly_full", "aaaa bbbbb", 10, 1}, rows_case{"one_over", "aaaa bbbbbb", 10, 2},
                    rows_case{"line_feeds", "a\n\nb", 10, 3},
                    rows_case{"heading_then_lines", "head\n\nx: y\nz: w", 10, 4},
                    rows_case{"a_word_wider_than_a_line", "0123456789abcdefghijklmnopqrstu", 10, 4},
                    rows_case{"a_wide_word_after_another", "ab 0123456789abcdefghij", 10, 3},
                    rows_case{"words_after_a_wide_word", "0123456789abcde fg", 10, 2},
                    rows_case{"spaces_do_not_count", "a     b", 3, 1}),
    [](const testing::TestParamInfo<rows_case>& info) { return info.param.label; });

// shown is the exact text expected on screen for text.
struct escape_case {
  const char* label;
  std::string text;
  std::string shown;
};

void PrintTo(const escape_case& c, std::ostream* out) {
  *out << c.label;
}

class escaped : public testing::TestWithParam<escape_case> {};

TEST_P(escaped, text_is_never_obeyed_by_the_terminal_and_stays_one_line) {
  EXPECT_EQ(escaped_text(GetParam().text), GetParam().shown);
}

// Control bytes, quotes, backslashes and bytes beyond ASCII are shown as a backslash and three
// octal digits, as with \033 and \012; text over 64 characters is cut to 64 and followed by "...",
// while exactly 64 is kept whole.
INSTANTIATE_TEST_SUITE_P(cases, escaped,
                         testing::Values(escape_case{"plain", "/var/db/pkg", "/var/db/pkg"},
                                         escape_case{"controls", "/var/\x1b[2J\n", "/var/\\033[2J\\012"},
                                         escape_case{"quotes_and_backslashes", "a\"b\\c", "a\\042b\\134c"},
                                         escape_case{"beyond_ascii", "caf\xc3\xa9", "caf\\303\\251"},
                                         escape_case{"long", std::string(70, 'x'), std::string(64, 'x') + "..."},
                                         escape_case{"exactly_64", std::string(64, 'y'), std::string(64, 'y')}),
                         [](const testing::TestParamInfo<escape_case>& info) { return info.param.label; });

}  // namespace
