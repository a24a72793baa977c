#include "src/pkg/leaf_line.h"

#include <search.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "src/pkg/heap.h"
#include "src/pkg/leaf_list.h"
#include "src/pkg/process.h"

// The C locale's white space. Bytes above 0x7f are never white space here,
// whatever the locale says, so a trailing UTF-8 byte ends the trimming.
static bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void trim_leaf_line(char* line) {
  size_t length = strlen(line);
  if (length < 2)
    return;
  for (size_t i = length - 1; i > 0 && is_space(line[i]); --i)
    line[i] = '\0';
}

leaf_line split_leaf_line(char* line) {
  leaf_line parts{line, ""};
  char* start = line + strspn(line, "\t");
  char* tab = strchr(start, '\t');
  if (*start == '\0' || tab == nullptr)
    return parts;
  *tab = '\0';
  parts.comment = tab + 1;
  return parts;
}

const char* package_name(const char* key) {
  const char* slash = strrchr(key, '/');
  return slash != nullptr ? slash + 1 : key;
}

// Whether the checklist shows the key exactly as it is. A control byte can
// move the cursor (a backspace or a carriage return writes over the name)
// and a byte above 0x7f can hide the rest of it, so the user could tick one
// name on the screen and delete another.
static bool shows_as_is(const char* key) {
  for (const char* c = key; *c != '\0'; ++c) {
    unsigned char byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte > 0x7e)
      return false;
  }
  return true;
}

char* seen_key(const char* key) {
  static const char hex[] = "0123456789abcdef";
  // FNV-1a, 32 bits.
  uint32_t hash = 2166136261u;
  for (const char* c = key; *c != '\0'; ++c)
    hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  size_t length = strlen(key);
  auto copy = static_cast<char*>(malloc(8 + length + 1));
  if (copy == nullptr)
    return nullptr;
  for (int i = 0; i < 8; ++i)
    copy[i] = hex[(hash >> (28 - 4 * i)) & 0xf];
  memcpy(copy + 8, key, length + 1);
  return copy;
}

int offer_leaf(const leaf_line& parts, void* leaves) {
  // The table keeps pointers to its keys, so each key gets a copy of its own
  // that lives until the process ends. One ENTER both looks the key up and
  // enters it, handing back the entry already there for a key seen before,
  // so that a new key's probe sequence is walked once instead of twice.
  char* key_copy = seen_key(parts.key);
  if (key_copy == nullptr)
    return ENOMEM;
  ENTRY entry{key_copy, nullptr};
  ENTRY* held = hsearch(entry, ENTER);
  bool seen = held != nullptr && held->key != key_copy;
  if (held == nullptr || seen)
    free(key_copy);
  // A key the full table cannot take is still offered: past the table's
  // size a package may come twice, but none is hidden from the user.
  if (!seen && !static_cast<leaf_list*>(leaves)->append(package_name(parts.key), parts.comment))
    return ENOMEM;
  return 0;
}

// Takes one line of a leaf query, length bytes and perhaps a line feed,
// unless it holds a NUL byte, which would end the line early for every
// string function and leave a shortened key that could name another
// package.
static int take_line(char* line, size_t length, leaf_line_taker take, void* context) {
  if (memchr(line, '\0', length) != nullptr)
    return 0;
  trim_leaf_line(line);
  leaf_line parts = split_leaf_line(line);
  return shows_as_is(parts.key) ? take(parts, context) : 0;
}

namespace {

// Gathers the lines of a stream in a buffer of its own, handed bytes as they
// are read. A line longer than tool_line_limit is dropped as its bytes come,
// so that it never costs more than the buffer, and no part of it is taken.
class line_gatherer {
 public:
  line_gatherer(leaf_line_taker take, void* context) : take_(take), context_(context) {}

  // False when there is no memory for the buffer.
  bool ready() const { return line_ != nullptr; }
  size_t too_long() const { return too_long_; }

  // Takes in count bytes of the stream; returns 0, or the value take
  // returned for a line they ended, and then the rest was not looked at.
  int add(const char* bytes, size_t count) {
    const char* const end = bytes + count;
    while (bytes < end) {
      auto feed = static_cast<const char*>(memchr(bytes, '\n', static_cast<size_t>(end - bytes)));
      const size_t piece = static_cast<size_t>((feed != nullptr ? feed + 1 : end) - bytes);
      const size_t content = feed != nullptr ? piece - 1 : piece;
      if (!dropping_ && length_ + content > tool_line_limit)
        dropping_ = true;
      if (!dropping_) {
        memcpy(line_.get() + length_, bytes, piece);
        length_ += piece;
      }
      bytes += piece;
      if (feed != nullptr) {
        if (int error = end_line())
          return error;
      }
    }
    return 0;
  }

  // Takes the last line, which has no line feed, if there is one.
  int finish() { return length_ != 0 || dropping_ ? end_line() : 0; }

 private:
  int end_line() {
    int error = 0;
    if (dropping_) {
      ++too_long_;
    } else {
      line_.get()[length_] = '\0';
      error = take_line(line_.get(), length_, take_, context_);
    }
    length_ = 0;
    dropping_ = false;
    return error;
  }

  leaf_line_taker take_;
  void* context_;
  // A line of at most tool_line_limit bytes, its line feed and a NUL.
  std::unique_ptr<char, free_deleter> line_{static_cast<char*>(malloc(tool_line_limit + 2))};
  size_t length_ = 0;
  bool dropping_ = false;
  size_t too_long_ = 0;
};

}  // namespace

int read_leaf_output(FILE* in, leaf_line_taker take, void* context, size_t* too_long) {
  line_gatherer lines(take, context);
  if (!lines.ready())
    return ENOMEM;
  char chunk[4096];
  size_t count;
  int error = 0;
  while (error == 0 && (count = fread(chunk, 1, sizeof chunk, in)) > 0)
    error = lines.add(chunk, count);
  // fread gives 0 both at the end and on a read error; only the first is
  // the whole list. Where a read fails partway through a line, the part
  // before it is no line: it may even be another package's name.
  if (error == 0 && !feof(in))
    error = errno != 0 ? errno : EIO;
  if (error == 0)
    error = lines.finish();
  *too_long += lines.too_long();
  return error;
}

int read_leaf_text(const std::string& output, leaf_line_taker take, void* context) {
  std::string line;
  int error = 0;
  for (size_t start = 0; error == 0 && start < output.size();) {
    size_t end = output.find('\n', start);
    const size_t content = (end == std::string::npos ? output.size() : end) - start;
    end = end == std::string::npos ? output.size() : end + 1;
    if (content <= tool_line_limit) {
      line.assign(output, start, end - start);
      error = take_line(line.data(), line.size(), take, context);
    }
    start = end;
  }
  return error;
}

int read_leaf_lines(FILE* in, leaf_list* leaves) {
  size_t too_long = 0;
  return read_leaf_output(in, offer_leaf, leaves, &too_long);
}
