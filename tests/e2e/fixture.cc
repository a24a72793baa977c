/*
 * Each test gets a scratch directory and a fixed environment, writes the package database, control
 * directives and files there, then starts the program in a terminal. It then drives the program by
 * keys and checks the screen and the recorded tool calls. install remembers package comments,
 * which highlighted uses to name the entry whose comment is on the bottom row, so highlight and
 * tick work only on packages of the last install. The wait helpers poll the terminal until their
 * condition holds, so checks do not race the drawing.
 */
#include "fixture.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

void leafsweep_run::SetUp() {
  // mkdtemp replaces the six X's in place, so the buffer must be writable; if it fails, setup
  // stops before any directory is recorded.
  char name[] = "/tmp/leafsweep-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  dir_ = name;
  // Each run's environment starts from these variables, with HOME inside the scratch directory.
  env_ = {"PATH=/usr/bin:/bin", "HOME=" + dir_, "LANG=C.UTF-8", "SECRET_TOKEN=do-not-pass"};
  // A sanitizer build's program must run with the options the suite was
  // started with (tests/sanitizer/env.sh), not the sanitizers' defaults.
  for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = getenv(variable))
      env_.push_back(std::string(variable) + "=" + value);
  }
}

void leafsweep_run::TearDown() {
  term_.reset();
  std::error_code ignored;
  // A failed test keeps its directory and prints where it is; removal errors go to the error_code,
  // so teardown never throws.
  if (!HasFailure())
    std::filesystem::remove_all(dir_, ignored);
  else
    std::cerr << "scratch directory kept: " << dir_ << "\n";
}

// Writes pkgdb with one record per package: a package line with name and version, then a comment
// line, always written even when empty. After those come one line per dependency, provision,
// requirement, shared library, flag and description line; nano 7.2 starts with
// package<tab>nano<tab>7.2.
void leafsweep_run::install(const std::vector<package>& packages) {
  std::string db;
  // Comments are remembered first, so highlight can find entries of the new set.
  remember_comments(packages);
  for (const package& p : packages) {
    db += "package\t" + p.name + "\t" + p.version + "\n";
    db += "comment\t" + p.comment + "\n";
    for (const std::string& d : p.depends)
      db += "depends\t" + d + "\n";
    for (const std::string& c : p.provides)
      db += "provides\t" + c + "\n";
    for (const std::string& c : p.requires)
      db += "requires\t" + c + "\n";
    for (const std::string& l : p.shlib_provides)
      db += "shlib_provides\t" + l + "\n";
    for (const std::string& l : p.shlib_requires)
      db += "shlib_requires\t" + l + "\n";
    if (p.locked)
      db += "locked\n";
    if (p.vital)
      db += "vital\n";
    for (const std::string& line : p.description)
      db += "description\t" + line + "\n";
  }
  // Each install replaces the whole database, so installing a longer list in the middle of a test
  // adds packages.
  write_file("pkgdb", db);
}

void leafsweep_run::make_fifo(const std::string& name) {
  if (mkfifo(path(name).c_str(), 0600) != 0)
    ADD_FAILURE() << "cannot make the FIFO " << path(name);
}

// Returns a write end of the FIFO once the tool has opened it for reading, or -1 if the wait times
// out; the caller must close it.
int leafsweep_run::tool_waiting_at(const std::string& name) {
  int writer = -1;
  // Opening for writing without blocking fails until the tool opens it.
  (void)term().wait_for([&](const terminal&) {
    // O_NONBLOCK keeps the test from blocking in open; O_CLOEXEC keeps the descriptor out of
    // processes started later.
    writer = open(path(name).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return writer != -1;
  });
  return writer;
}

// Keyed by name-version, the form of the checklist entries; clearing first drops packages of an
// earlier install.
void leafsweep_run::remember_comments(const std::vector<package>& packages) {
  comments_.clear();
  for (const package& p : packages)
    comments_[p.key()] = p.comment;
}

void leafsweep_run::control(const std::string& directives) {
  write_file("pkgctl", directives);
}

void leafsweep_run::write_file(const std::string& name, const std::string& bytes) {
  // Truncates, so a second write replaces the file rather than appending to it.
  std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << name;
}

void leafsweep_run::write_tool(const std::string& script) {
  write_file("tool", script);
  // Mode 0755 lets the program execute the script.
  ASSERT_EQ(chmod(path("tool").c_str(), 0755), 0);
}

// Base options for a run: the given program, the fixture's environment, and the scratch directory
// as the working directory; callers set the rest.
run_options leafsweep_run::options_for(const std::string& program) const {
  run_options options;
  options.program = program;
  options.env = env_;
  options.cwd = dir_;
  return options;
}

terminal& leafsweep_run::start(int rows, int cols, const std::string& program,
                               const std::vector<std::string>& extra_env, const std::vector<std::string>& args) {
  run_options options = options_for(program);
  options.args = args;
  // Extra variables follow the base ones.
  options.env.insert(options.env.end(), extra_env.begin(), extra_env.end());
  options.rows = rows;
  options.cols = cols;
  // Replacing term_ drops any terminal from an earlier start.
  term_ = std::make_unique<terminal>(options);
  return *term_;
}

terminal& leafsweep_run::start_redirected(bool stdin_from_null, bool stdout_to_null) {
  run_options options = options_for(LEAFSWEEP_DEMO);
  options.stdin_from_pty = !stdin_from_null;
  options.stdout_to_null = stdout_to_null;
  term_ = std::make_unique<terminal>(options);
  return *term_;
}

terminal& leafsweep_run::start_with(const run_options& options) {
  term_ = std::make_unique<terminal>(options);
  return *term_;
}

// Keeps the recorded calls of one kind, in the order they were recorded.
std::vector<pkg_call> leafsweep_run::calls_of(pkg_call_kind kind) const {
  std::vector<pkg_call> result;
  for (const pkg_call& c : calls()) {
    if (call_kind(c) == kind)
      result.push_back(c);
  }
  return result;
}

// Exactly one delete command must have run; otherwise the test fails and an empty list is
// returned.
std::vector<std::string> leafsweep_run::only_delete() const {
  std::vector<pkg_call> deletes = calls_of(pkg_call_kind::delete_packages);
  if (deletes.size() != 1) {
    ADD_FAILURE() << deletes.size() << " delete commands ran, not one";
    return {};
  }
  return deleted_packages(deletes[0]);
}

// Reads the keys of pkgdb's package lines as the file stands now, so packages that a delete
// removed are missing.
std::vector<std::string> leafsweep_run::installed() const {
  std::vector<std::string> keys;
  std::ifstream in(path("pkgdb"));
  std::string line;
  while (std::getline(in, line)) {
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    if (line.rfind("package\t", 0) != 0)
      continue;
    std::string rest = line.substr(8);
    size_t tab = rest.find('\t');
    // The line package<tab>nano<tab>7.2 leaves rest as nano<tab>7.2 and gives the key nano-7.2.
    keys.push_back(rest.substr(0, tab) + "-" + rest.substr(tab + 1));
  }
  return keys;
}

bool leafsweep_run::wait_for_checklist() {
  // All three buttons must be drawn too, so a half-drawn checklist does not count.
  return term().wait_for([](const terminal& t) {
    return t.contains(checklist_title) && t.contains("<  OK  >") && t.contains("<Cancel>") && t.contains("< Help >");
  });
}

bool leafsweep_run::wait_for_question() {
  return term().wait_for([](const terminal& t) {
    return t.contains(next_pass_question) && t.contains("< Yes >") && t.contains("< No  >");
  });
}

// Waits until a box around text is exactly height by width; on timeout the failure reports the
// last box seen, or that none was found.
testing::AssertionResult leafsweep_run::box_around(const std::string& text, int height, int width) {
  std::optional<box> found;
  bool sized = term().wait_for([&](const terminal& t) {
    found = t.box_containing(text);
    return found && found->height == height && found->width == width;
  });
  if (sized)
    return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure();
  failure << "wanted a " << height << "x" << width << " box around \"" << text << "\", ";
  if (found)
    failure << "found " << found->height << "x" << found->width;
  else
    failure << "found none";
  return failure;
}

// Names the visible entry whose remembered comment equals the bottom row with its leading spaces
// removed. It is empty when no entry matches or when two entries share the comment.
std::string leafsweep_run::highlighted() const {
  // The highlighted entry's comment stands on the bottom line.
  std::string bottom = term_->row(term_->rows() - 1);
  bottom.erase(0, bottom.find_first_not_of(' '));
  std::string found;
  for (const auto& entry : comments_) {
    // Requiring "] key" on screen leaves out packages that are not in the list or have scrolled
    // out of sight.
    if (entry.second != bottom || !term_->find("] " + entry.first))
      continue;
    if (!found.empty())
      return "";  // two entries with that comment
    found = entry.first;
  }
  return found;
}

// Moves the highlight one step at a time toward key, waiting after each key press for the
// highlight to change; it gives up after 100 steps.
void leafsweep_run::highlight(const std::string& key) {
  ASSERT_NE(comments_.find(key), comments_.end()) << key << " is not installed";
  for (int step = 0; step < 100; ++step) {
    std::string now;
    ASSERT_TRUE(term().wait_for([&](const terminal&) { return !(now = highlighted()).empty(); }));
    if (now == key)
      return;
    auto target = term().find("] " + key);
    auto current = term().find("] " + now);
    // Entries scrolled out of sight lie below: the list starts at the top.
    term().key(target && current && target->row < current->row ? VTERM_KEY_UP : VTERM_KEY_DOWN);
    ASSERT_TRUE(term().wait_for([&](const terminal&) { return highlighted() != now; }));
  }
  ADD_FAILURE() << "could not highlight " << key << "\n" << term().describe();
}

// Space on the highlighted entry marks it; the tests then look for [X].
void leafsweep_run::tick(const std::string& key) {
  highlight(key);
  term().type(" ");
}

// Blocks until the program ends; returns -1 when the wait fails or a signal ended the program, so
// a killed run never matches an expected status.
int leafsweep_run::exit_code() {
  int status = term().wait_exit();
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The entries of the checklist on the screen, top to bottom, without their
// tick boxes.
std::vector<std::string> checklist_entries(const terminal& t) {
  std::vector<std::string> found;
  for (int r = 0; r < t.rows(); ++r) {
    std::string row = t.row(r);
    size_t box = row.find("] ");
    // Only rows with '[' two places before "] " are entries; box < 2 keeps row[box - 2] in range.
    if (box == std::string::npos || box < 2 || row[box - 2] != '[')
      continue;
    std::string entry = row.substr(box + 2);
    // Cuts the entry at the list's right border; std::min turns a missing border's npos into size,
    // because erase past the end would throw.
    entry.erase(std::min(entry.size(), entry.find("│")));
    // For an entry of spaces only, npos + 1 wraps to 0 and empties it.
    entry.erase(entry.find_last_not_of(' ') + 1);
    found.push_back(entry);
  }
  return found;
}

// Splits a UTF-8 row into one string per code point by joining continuation bytes (10xxxxxx) to
// the cell before. The three bytes of │ become one cell, so indices count characters rather than
// bytes.
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  for (char c : row) {
    if ((static_cast<unsigned char>(c) & 0xc0) == 0x80 && !out.empty())
      out.back() += c;
    else
      out.emplace_back(1, c);
  }
  return out;
}

// Waits until every cell outside the box around text is a space; on timeout it names the box's
// absence or the first stray row last seen.
testing::AssertionResult leafsweep_run::alone_on_screen(const std::string& text) {
  std::optional<box> found;
  std::string stray;
  bool alone = term().wait_for([&](const terminal& t) {
    found = t.box_containing(text);
    if (!found)
      return false;
    for (int r = 0; r < t.rows(); ++r) {
      std::vector<std::string> row = cells(t.row(r));
      for (int c = 0; c < static_cast<int>(row.size()); ++c) {
        bool inside = r >= found->top && r <= found->bottom() && c >= found->left && c <= found->right();
        if (!inside && row[static_cast<size_t>(c)] != " ") {
          stray = "row " + std::to_string(r) + ": " + t.row(r);
          return false;
        }
      }
    }
    return true;
  });
  if (alone)
    return testing::AssertionSuccess();
  if (!found)
    return testing::AssertionFailure() << "no box around \"" << text << "\"";
  return testing::AssertionFailure() << "beside the box around \"" << text << "\": " << stray;
}

// Returns the terminal modes a newly opened pty has, read from its slave end, and closes both
// ends; if openpty fails, the modes stay zero-initialized.
termios fresh_pty_modes() {
  int master = -1, slave = -1;
  termios modes{};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &modes);
    close(slave);
    close(master);
  }
  return modes;
}
