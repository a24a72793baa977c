// The documents' pictures of the three screens are the program's own: this
// test takes them from a run at 80x24 and compares each with the one file
// of LEAFSWEEP_PICTURE_FILES (README.md and docs/screens.md) that holds it.
// With LEAFSWEEP_UPDATE_SCREENS=1 in its environment it writes them into
// those files instead. It also runs a delete as the README shows one and
// compares the command line the stand-in logged with the README's.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "fixture.h"

namespace {

// A picture stands in a document as a fenced text block between
// "<!-- screen: NAME -->" and the next "<!-- /screen -->".
const std::string picture_end = "<!-- /screen -->";

std::string picture_start(const std::string& name) {
  return "<!-- screen: " + name + " -->";
}

const std::string fence_open = "\n```text\n", fence_close = "\n```\n";

std::string fenced(const std::string& screen) {
  return fence_open + screen + fence_close;
}

// The screen inside a block, or the whole block when it is not fenced.
std::string unfenced(const std::string& block) {
  bool is_fenced = block.size() >= fence_open.size() + fence_close.size() &&
                   block.compare(0, fence_open.size(), fence_open) == 0 &&
                   block.compare(block.size() - fence_close.size(), fence_close.size(), fence_close) == 0;
  if (!is_fenced)
    return block;
  return block.substr(fence_open.size(), block.size() - fence_open.size() - fence_close.size());
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The documents that hold pictures, from the ':'-separated list CMake gives.
std::vector<std::string> picture_files() {
  std::vector<std::string> files;
  std::istringstream in(LEAFSWEEP_PICTURE_FILES);
  for (std::string file; std::getline(in, file, ':');) {
    if (!file.empty())
      files.push_back(file);
  }
  return files;
}

// Where the text between the two markers of the named picture lies; npos
// for start when the document lacks them.
struct block_span {
  size_t start = std::string::npos, length = 0;
};

block_span find_between(const std::string& text, const std::string& start_marker, const std::string& end_marker) {
  block_span span;
  size_t open = text.find(start_marker);
  if (open == std::string::npos)
    return span;
  size_t start = open + start_marker.size();
  size_t close = text.find(end_marker, start);
  if (close == std::string::npos)
    return span;
  span.start = start;
  span.length = close - start;
  return span;
}

block_span find_block(const std::string& text, const std::string& name) {
  return find_between(text, picture_start(name), picture_end);
}

// The one document that holds the named picture, or "" with a failure
// added when none or more than one does.
std::string file_holding(const std::string& name) {
  std::vector<std::string> holders;
  for (const std::string& file : picture_files()) {
    if (find_block(read_file(file), name).start != std::string::npos)
      holders.push_back(file);
  }
  if (holders.size() == 1)
    return holders[0];
  std::ostringstream names;
  for (const std::string& file : holders)
    names << " " << file;
  ADD_FAILURE() << holders.size() << " documents hold " << picture_start(name) << " ... " << picture_end
                << ", not one:" << names.str() << " (looked in " << LEAFSWEEP_PICTURE_FILES << ")";
  return "";
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Every screen row that differs, as "-" README and "+" program.
std::string row_diff(const std::string& readme, const std::string& program) {
  std::vector<std::string> old_rows = lines_of(readme), new_rows = lines_of(program);
  std::ostringstream out;
  for (size_t i = 0; i < std::max(old_rows.size(), new_rows.size()); ++i) {
    const std::string none = "(no row)";
    const std::string& was = i < old_rows.size() ? old_rows[i] : none;
    const std::string& is = i < new_rows.size() ? new_rows[i] : none;
    if (was != is)
      out << "row " << i << "\n- " << was << "\n+ " << is << "\n";
  }
  return out.str();
}

// A system that makes small, ordinary pictures: four leaves, two of them
// holding up a library each, and the package tool locked.
std::vector<package> pictured_system() {
  package git{"git",
              "2.42.0",
              "Distributed source code management tool",
              {"curl"},
              {"Git is a free and open source distributed version control system",
               "designed to handle everything from small to very large projects", "with speed and efficiency.", "",
               "WWW: https://git-scm.com/"}};
  package curl{"curl",
               "8.4.0",
               "Command line tool and library for transferring data with URLs",
               {},
               {"curl is a command line tool for transferring data with URL syntax."}};
  package nano{"nano",
               "7.2",
               "Nano's ANOther editor, an enhanced free Pico clone",
               {},
               {"GNU nano is a small and friendly text editor. Besides basic editing,",
                "it offers an interactive search and replace, undo and redo, syntax",
                "coloring, smooth scrolling, auto-indentation and more.", "", "WWW: https://www.nano-editor.org/"}};
  package tmux{
      "tmux",
      "3.3a_1",
      "Terminal Multiplexer",
      {"libevent"},
      {"tmux is a terminal multiplexer: it lets you switch easily between",
       "several programs in one terminal, detach them and reattach them.", "", "WWW: https://tmux.github.io/"}};
  package libevent{"libevent",
                   "2.1.12",
                   "API for executing callback functions on events",
                   {},
                   {"libevent calls a function when an event occurs on a file descriptor."}};
  package wget{"wget",
               "1.21.4",
               "Retrieve files from the Net via HTTP(S) and FTP",
               {},
               {"GNU Wget retrieves files using HTTP, HTTPS and FTP."}};
  package pkg{"pkg", "1.20.9", "Package manager", {}, {"The package manager."}};
  pkg.locked = true;
  return {git, curl, nano, tmux, libevent, wget, pkg};
}

class readme_screens : public leafsweep_run {
 protected:
  // Once the screen has reached its complete state: in update mode keeps
  // the picture; otherwise waits for the README's picture to show, since
  // the last cells of a screen may still be on their way, and reports every
  // differing row when it does not.
  void take(const std::string& name) {
    if (updating_) {
      taken_[name] = term().screen();
      return;
    }
    std::string file = file_holding(name);
    ASSERT_FALSE(file.empty());
    std::string text = read_file(file);
    block_span span = find_block(text, name);
    std::string block = text.substr(span.start, span.length);
    if (!term().wait_for([&](const terminal& t) { return fenced(t.screen()) == block; }, 20))
      ADD_FAILURE() << "the " << name << " picture in " << file << " is out of date; refresh it with "
                    << "LEAFSWEEP_UPDATE_SCREENS=1 ctest -R readme_screens\n"
                    << row_diff(unfenced(block), term().screen());
  }

  void TearDown() override {
    if (updating_ && !HasFailure())
      write_pictures();
    leafsweep_run::TearDown();
  }

  // Writes each picture taken into the document that holds it.
  void write_pictures() {
    for (const auto& picture : taken_) {
      std::string file = file_holding(picture.first);
      ASSERT_FALSE(file.empty());
      std::string text = read_file(file);
      block_span span = find_block(text, picture.first);
      text.replace(span.start, span.length, fenced(picture.second));
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << text;
      ASSERT_TRUE(out.good()) << "cannot write " << file;
    }
  }

  const bool updating_ = [] {
    const char* update = std::getenv("LEAFSWEEP_UPDATE_SCREENS");
    return update != nullptr && std::string(update) == "1";
  }();
  std::map<std::string, std::string> taken_;
};

bool row_shows(const terminal& t, int row, const std::string& text) {
  return t.row(row).find(text) != std::string::npos;
}

TEST_F(readme_screens, match_the_program) {
  install(pictured_system());
  terminal& t = start(24, 80);
  ASSERT_TRUE(wait_for_checklist());
  tick("git-2.42.0");
  tick("tmux-3.3a_1");
  highlight("nano-7.2");
  ASSERT_TRUE(box_around(checklist_title, 23, 80));
  ASSERT_TRUE(t.wait_for([](const terminal& s) {
    return s.contains("[X] git-2.42.0") && s.contains("[ ] nano-7.2") && s.contains("[X] tmux-3.3a_1") &&
           s.contains("[ ] wget-1.21.4") && row_shows(s, 23, "Nano's ANOther editor, an enhanced free Pico clone");
  }));
  take("checklist");

  press_help(t);
  ASSERT_TRUE(box_around("GNU nano is a small and friendly text editor.", 20, 76));
  ASSERT_TRUE(t.wait_for([](const terminal& s) {
    return s.contains("WWW: https://www.nano-editor.org/") && s.contains("<  OK  >") &&
           row_shows(s, 2, "Nano's ANOther editor, an enhanced free Pico clone");
  }));
  take("help");

  press_ok();
  ASSERT_TRUE(wait_for_checklist());
  ASSERT_TRUE(
      t.wait_for([](const terminal& s) { return s.contains("[X] tmux-3.3a_1") && s.contains("[X] git-2.42.0"); }));
  press_ok();
  ASSERT_TRUE(wait_for_question());
  ASSERT_TRUE(box_around(next_pass_question, 24, 80));
  take("next-pass");

  // No ends the run.
  answer_no(t);
  EXPECT_EQ(exit_code(), 0);
  EXPECT_EQ(installed(),
            (std::vector<std::string>{"curl-8.4.0", "nano-7.2", "libevent-2.1.12", "wget-1.21.4", "pkg-1.20.9"}));
}

// A command line as a shell would take it: each word that holds anything
// but letters, digits and _./=:,+- is put in single quotes.
std::string shell_line(const std::vector<std::string>& words) {
  const std::string plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./=:,+-";
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty())
      line += ' ';
    if (!word.empty() && word.find_first_not_of(plain) == std::string::npos) {
      line += word;
      continue;
    }
    line += '\'';
    for (char c : word)
      line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

// The README shows the delete command of the run pictured, as a fenced
// block between "<!-- command: delete -->" and "<!-- /command -->", with
// the path of pkg on DragonFly. It must be the line the program runs: the
// stand-in's log of the same run, its own path replaced by that one.
TEST_F(readme_screens, show_the_delete_command) {
  const std::string documented_tool = "/usr/local/sbin/pkg";
  std::string readme = read_file(LEAFSWEEP_README);
  block_span span = find_between(readme, "<!-- command: delete -->", "<!-- /command -->");
  ASSERT_NE(span.start, std::string::npos)
      << LEAFSWEEP_README << " has no <!-- command: delete --> ... <!-- /command -->";
  std::string block = readme.substr(span.start, span.length);

  install(pictured_system());
  terminal& t = start(24, 80);
  ASSERT_TRUE(wait_for_checklist());
  tick("git-2.42.0");
  tick("tmux-3.3a_1");
  press_ok();
  ASSERT_TRUE(wait_for_question());
  answer_no(t);
  EXPECT_EQ(exit_code(), 0);

  std::vector<pkg_call> deletes = calls_of(pkg_call_kind::delete_packages);
  ASSERT_EQ(deletes.size(), 1U);
  std::vector<std::string> words = deletes[0].args;
  ASSERT_FALSE(words.empty());
  words[0] = documented_tool;
  EXPECT_EQ(block, "\n```sh\n" + shell_line(words) + "\n```\n")
      << "the delete command in " << LEAFSWEEP_README << " is not the one the program runs";
}

}  // namespace
