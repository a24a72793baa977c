// The harness checked against sample_dialog, a small program built on the
// same dialog library as leafsweep.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sample_payload.h"
#include "terminal.h"

namespace {

// Builds options that run sample_dialog with the given arguments; the other fields keep their
// defaults until a test sets env, cwd, closed_fds, stdin_from_pty or cp437.
run_options sample(std::vector<std::string> args) {
  run_options options;
  options.program = SAMPLE_DIALOG_PATH;
  options.args = std::move(args);
  return options;
}

// True only for a normal exit with exactly that code; a status of -1 or a death by a signal gives
// false.
bool exited_with(int status, int code) {
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// The row on which text is shown, or -1.
int row_of(const terminal& t, const std::string& text) {
  // find gives an empty result when the text is nowhere on the screen, which becomes -1 here.
  auto at = t.find(text);
  return at ? at->row : -1;
}

// The box fields read as top, left, height, width: (24 - 5) / 2 = 9 rounded down gives the top,
// and (80 - 9) / 2 = 35 gives the left.
TEST(dialog_screens, msgbox_is_measured_exactly_and_plain_output_follows_it) {
  terminal t(sample({"msgbox"}));
  // The message box is 5 by 9, centred on 24 by 80.
  const box expected{9, 35, 5, 9};
  ASSERT_TRUE(t.wait_for([&](const terminal& s) { return s.box_containing("Hello") == expected; }));
  // The whole screen must hold exactly this one box, so nothing else on it may read as a box.
  EXPECT_EQ(t.boxes(), std::vector<box>{expected});

  // Enter closes the box; the plain line is printed only after end_dialog, so it shows that output
  // after the dialog still reaches the screen.
  t.key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.wait_for_text("msgbox returned 0"));
  EXPECT_TRUE(exited_with(t.wait_exit(), 0)) << t.describe();
}

TEST(dialog_screens, resize_reaches_the_program) {
  terminal t(sample({"msgbox"}));
  ASSERT_TRUE(t.wait_for([](const terminal& s) { return s.box_containing("Hello") == box{9, 35, 5, 9}; }));
  // With the same formula on 30 by 100, the box should move to top (30 - 5) / 2 = 12 and left (100
  // - 9) / 2 = 45.
  t.resize(30, 100);
  EXPECT_EQ(t.rows(), 30);
  EXPECT_EQ(t.cols(), 100);
  // Only a program that learnt the new size centres its box there.
  ASSERT_TRUE(t.wait_for([](const terminal& s) { return s.box_containing("Hello") == box{12, 45, 5, 9}; }));
}

TEST(dialog_screens, checklist_follows_arrow_keys_and_space) {
  terminal t(sample({"checklist"}));
  // Item help is shown on the last row, so that row tells which item is highlighted.
  const int bottom_row = t.rows() - 1;
  ASSERT_TRUE(t.wait_for([&](const terminal& s) {
    // Two boxes are expected, the dialog and its list; the wait also covers "zeta" and the Help
    // button, so the whole checklist has been drawn.
    return s.contains("zeta") && s.contains("< Help >") && row_of(s, "help for alpha") == bottom_row &&
           s.boxes().size() == 2;
  }));

  // The list is a box inside the dialog's box, whose title is on its top
  // border.
  auto list = t.box_containing("alpha");
  auto dialog = t.box_containing("Pick some letters");
  ASSERT_TRUE(list && dialog) << t.describe();
  // The title "Letters" sits on the dialog's top border, so it must count as part of the dialog's
  // box and not as a box of its own.
  EXPECT_EQ(t.box_containing("Letters"), dialog);
  EXPECT_GT(list->top, dialog->top);
  EXPECT_GT(list->left, dialog->left);
  EXPECT_LT(list->bottom(), dialog->bottom());
  EXPECT_LT(list->right(), dialog->right());

  // Down moves the highlight to beta, and the bottom row's help text follows it.
  t.key(VTERM_KEY_DOWN);
  ASSERT_TRUE(t.wait_for([&](const terminal& s) { return row_of(s, "help for beta") == bottom_row; }));
  // Space ticks the highlighted item.
  t.type(" ");
  ASSERT_TRUE(t.wait_for([](const terminal& s) {
    int beta = row_of(s, "beta");
    return beta >= 0 && s.row(beta).find("[X]") != std::string::npos;
  }));
  // The first and last "[X]" are at the same place only when there is a single one; the wait above
  // has already found one.
  EXPECT_EQ(t.screen().find("[X]"), t.screen().rfind("[X]")) << "only beta is ticked\n" << t.describe();

  t.key(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.wait_for_text("checklist returned 0: beta"));
  EXPECT_TRUE(exited_with(t.wait_exit(), 0)) << t.describe();
}

TEST(child_process, stderr_is_captured_apart_from_the_screen_byte_for_byte) {
  terminal t(sample({"stderr", "3"}));
  // The payload is larger than a pipe holds: the child only gets to exit
  // if the harness reads it while waiting.
  EXPECT_TRUE(exited_with(t.wait_exit(), 3)) << t.describe();
  // Compared as strings, so a lost, added or changed byte anywhere in the 300000 fails, including
  // NUL bytes.
  EXPECT_TRUE(t.stderr_text() == stderr_payload())
      << "got " << t.stderr_text().size() << " bytes, expected " << stderr_payload().size();
  EXPECT_TRUE(t.contains("stderr written")) << t.describe();
  // The raw log shows "\r\n" because the pty's output processing turns the program's "\n" into
  // both.
  EXPECT_EQ(t.output_log(), "stderr written\r\n");
}

TEST(child_process, exit_is_reaped_after_the_pty_closes) {
  terminal t(sample({"close-pty", "3"}));
  // Both conditions are needed: the end of pty output alone says nothing about stderr, which stays
  // open after the child closes descriptors 0 and 1.
  ASSERT_TRUE(t.wait_for([](const terminal& s) { return s.output_closed() && s.stderr_text() == "pty closed\n"; }));
  EXPECT_TRUE(t.contains("closing the pty"));
  // The child closed every pty descriptor but waits for a signal: the end
  // of the output is not its exit.
  EXPECT_FALSE(t.exited());
  // The child waits for SIGUSR1 before it exits with the status it was given.
  ASSERT_EQ(kill(t.pid(), SIGUSR1), 0);
  EXPECT_TRUE(exited_with(t.wait_exit(), 3)) << t.describe();
}

// A program that cannot be started still gives an exit status and a line on stderr, not a failure
// of the terminal itself.
TEST(child_process, a_program_that_cannot_run_exits_127) {
  run_options options;
  options.program = "/nonexistent/program";
  terminal t(options);
  EXPECT_TRUE(exited_with(t.wait_exit(), 127));
  EXPECT_EQ(t.stderr_text(), "cannot execute /nonexistent/program\n");
}

TEST(child_process, destroying_the_terminal_kills_and_reaps_the_child) {
  pid_t pid;
  {
    // Leaving this scope destroys the terminal while the child still waits for input at its
    // prompt.
    terminal t(sample({"env"}));
    ASSERT_TRUE(t.wait_for_text("ready>"));
    pid = t.pid();
  }
  // Reaped, so not even a zombie is left under that id.
  EXPECT_EQ(kill(pid, 0), -1);
  // ESRCH means no process has this id, not even an unreaped one.
  EXPECT_EQ(errno, ESRCH);
}

// given is passed as the child's environment; expected is the exact set of entries the child
// should print.
struct environment_case {
  const char* name;
  std::vector<std::string> given;
  std::set<std::string> expected;
};

TEST(child_process, environment_is_exactly_the_given_one_plus_defaults) {
  const environment_case cases[] = {
      {"nothing given", {}, {"TERM=xterm", "ESCDELAY=25"}},
      {"defaults added", {"HOME=/nowhere", "A=b c"}, {"HOME=/nowhere", "A=b c", "TERM=xterm", "ESCDELAY=25"}},
      {"defaults overridden", {"TERM=vt100", "ESCDELAY=100"}, {"TERM=vt100", "ESCDELAY=100"}},
  };
  // Set in the test's own environment so that it would show up in seen if the child inherited it;
  // no expected set contains it.
  ASSERT_EQ(setenv("LEAKED_FROM_THE_TEST", "1", 1), 0);
  for (const environment_case& c : cases) {
    SCOPED_TRACE(c.name);
    run_options options = sample({"env"});
    options.env = c.given;
    // A directory other than the test's own, so the "cwd" line shows that the option took effect.
    options.cwd = "/usr/share";
    terminal t(options);
    ASSERT_TRUE(t.wait_for_text("ready>"));
    std::set<std::string> seen;
    std::istringstream screen(t.screen());
    // Only lines starting with "env " are kept, without that prefix; a set ignores their order.
    for (std::string line; std::getline(screen, line);) {
      if (line.compare(0, 4, "env ") == 0)
        seen.insert(line.substr(4));
    }
    EXPECT_EQ(seen, c.expected) << t.describe();
    EXPECT_TRUE(t.contains("cwd /usr/share")) << t.describe();

    // Typed text arrives as UTF-8, and the line discipline echoes it.
    t.type("héllo wörld");
    t.key(VTERM_KEY_ENTER);
    EXPECT_TRUE(t.wait_for_text("got [héllo wörld]"));
    // The prompt and the echoed input share a line, because the echo comes from the pty and the
    // program prints no newline after "ready>".
    EXPECT_TRUE(t.contains("ready>héllo wörld"));
    EXPECT_TRUE(exited_with(t.wait_exit(), 0)) << t.describe();
  }
  unsetenv("LEAKED_FROM_THE_TEST");
}

TEST(child_process, stdin_can_be_kept_off_the_pty) {
  run_options options = sample({"env"});
  // With stdin on /dev/null, fgets gets end of file at once, so print_env returns 1.
  options.stdin_from_pty = false;
  terminal t(options);
  // Standard input is /dev/null: the read ends at once, with nothing got.
  EXPECT_TRUE(exited_with(t.wait_exit(), 1)) << t.describe();
  EXPECT_TRUE(t.contains("ready>"));
  EXPECT_FALSE(t.contains("got ["));
}

struct closing_case {
  std::vector<int> closed;
  const char* seen;
};

// sample_dialog writes its line to /dev/tty, so row 0 shows it even when descriptor 1 is closed.
TEST(child_process, standard_streams_can_be_closed) {
  const closing_case cases[] = {
      {{}, "fds: 0 open, 1 open, 2 open"},         {{0}, "fds: 0 closed, 1 open, 2 open"},
      {{1}, "fds: 0 open, 1 closed, 2 open"},      {{2}, "fds: 0 open, 1 open, 2 closed"},
      {{0, 2}, "fds: 0 closed, 1 open, 2 closed"},
  };
  for (const closing_case& c : cases) {
    SCOPED_TRACE(c.seen);
    run_options options = sample({"fds"});
    options.closed_fds = c.closed;
    terminal t(options);
    EXPECT_TRUE(exited_with(t.wait_exit(), 0)) << t.describe();
    EXPECT_EQ(t.row(0), c.seen) << t.describe();
  }
}

TEST(screen_reading, an_8_bit_console_shows_bytes_in_code_page_437) {
  // syscons draws boxes with these bytes; the other two are letters.
  run_options options = sample({"print", "\xDA\xC4\xBF\n\xB3\x82\xB3\n\xC0\xC4\xD9\n\x9A"});
  // Turns on reading screen bytes through code page 437, as the test's name describes.
  options.cp437 = true;
  terminal t(options);
  EXPECT_TRUE(exited_with(t.wait_exit(), 0)) << t.describe();
  // The screen is cut at the first blank line, which leaves only the four printed rows.
  EXPECT_EQ(t.screen().substr(0, t.screen().find("\n\n")), "┌─┐\n│é│\n└─┘\nÜ") << t.describe();
  EXPECT_EQ(t.boxes(), (std::vector<box>{{0, 0, 3, 3}}));
  // The raw log keeps the bytes as they were sent, before any translation for the screen.
  EXPECT_EQ(t.output_log().substr(0, 3), "\xDA\xC4\xBF");
}

struct drawing_case {
  const char* name;
  const char* text;  // written to the screen from its top left corner
  std::vector<box> expected;
};

// The last three cases draw shapes that are not quite boxes and must yield no box at all.
TEST(screen_reading, boxes_are_found_in_drawings) {
  const drawing_case cases[] = {
      {"plain", "┌──┐\n│ab│\n└──┘", {{0, 0, 3, 4}}},
      {"title, separator and a button over the right edge",
       "┌─ Title ─┐\n│ text    │\n├─────────┤\n│ <  OK  >>\n└─────────┘",
       {{0, 0, 5, 11}}},
      {"marker over the bottom edge", "┌─────┐\n│     │\n└─(+)─┘", {{0, 0, 3, 7}}},
      {"nested and side by side",
       "┌──────┐┌─┐\n│┌──┐  ││ │\n│└──┘  │└─┘\n└──────┘",
       {{0, 0, 4, 8}, {0, 8, 3, 3}, {1, 1, 2, 4}}},
      {"line drawing set", "\x1b(0lqqk\nx  x\nmqqj\x1b(B", {{0, 0, 3, 4}}},
      {"away from the corner", "\n\n   ┌┐\n   └┘", {{2, 3, 2, 2}}},
      {"a side crossed by a line", "┌──┐\n─  │\n└──┘", {}},
      {"a corner missing", "┌──┐\n│  │\n└── ", {}},
      {"corners only", "┌  ┐\n    \n└  ┘", {}},
  };
  for (const drawing_case& c : cases) {
    SCOPED_TRACE(c.name);
    terminal t(sample({"print", c.text}));
    EXPECT_TRUE(exited_with(t.wait_exit(), 0)) << t.describe();
    // The results are compared as vectors, so the order in which boxes() lists the boxes counts as
    // well as their sizes.
    EXPECT_EQ(t.boxes(), c.expected) << t.describe();
  }
}

}  // namespace
