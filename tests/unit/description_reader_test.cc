// The description query's output becomes one text, byte for byte, as far as
// the reader is asked to read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "failing_stream.h"
#include "src/pkg/tool_text.h"

namespace {

// The bytes a, b, ... z, a, ... of the given size.
std::string letters(size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i)
    bytes += static_cast<char>('a' + i % 26);
  return bytes;
}

// Reads bytes from a file, at most most of them; *next is the byte after
// what was read, or EOF.
tool_text read_from(const std::string& bytes, size_t most = SIZE_MAX, int* next = nullptr) {
  FILE* in = tmpfile();
  EXPECT_NE(in, nullptr);
  if (in == nullptr)
    return {nullptr, 0, EIO};
  EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), in), bytes.size());
  rewind(in);
  tool_text read = read_tool_text(in, most);
  if (next != nullptr)
    *next = getc(in);
  (void)fclose(in);
  EXPECT_EQ(read.error, 0);
  return read;
}

TEST(description_reader, nothing_read_gives_null) {
  EXPECT_EQ(read_from("").text, nullptr);
}

TEST(description_reader, returns_every_byte_then_one_zero) {
  for (size_t size : {1u, 1023u, 1024u, 1025u, 2048u, 100000u}) {
    const std::string bytes = letters(size);
    tool_text read = read_from(bytes);
    ASSERT_NE(read.text, nullptr) << size;
    EXPECT_EQ(read.length, size);
    EXPECT_EQ(std::string(read.text), bytes) << size;
    EXPECT_EQ(read.text[size], '\0');
    free(read.text);
  }
}

// A description is read only as far as it can be shown: the rest stays in
// the stream, never in memory.
TEST(description_reader, stops_after_the_most_it_is_asked_for) {
  const size_t most = 1500;
  for (size_t size : {size_t{1}, most - 1, most, most + 1, 3 * most, size_t{100000}}) {
    const std::string bytes = letters(size);
    int next = 0;
    tool_text read = read_from(bytes, most, &next);
    const size_t kept = std::min(size, most);
    ASSERT_NE(read.text, nullptr) << size;
    EXPECT_EQ(read.length, kept) << size;
    EXPECT_EQ(std::string(read.text, read.length), bytes.substr(0, kept)) << size;
    EXPECT_EQ(read.text[kept], '\0') << size;
    EXPECT_EQ(next, size > most ? bytes[most] : EOF) << size;
    free(read.text);
  }
}

// A read that fails before the reader has what it asked for gives no text;
// one that would fail after it is never made.
TEST(description_reader, a_failed_read_gives_its_error_and_no_text) {
  const size_t most = 1024;
  for (size_t size : {0u, 3u, 1023u, 1024u, 3000u}) {
    failing_source source{std::string(size, 'd'), EIO};
    FILE* in = open_failing(source);
    ASSERT_NE(in, nullptr);
    tool_text read = read_tool_text(in, most);
    (void)fclose(in);
    if (size < most) {
      EXPECT_EQ(read.error, EIO) << size;
      EXPECT_EQ(read.text, nullptr) << size;
    } else {
      EXPECT_EQ(read.error, 0) << size;
      EXPECT_EQ(std::string(read.text, read.length), std::string(most, 'd')) << size;
    }
    free(read.text);
  }
}

}  // namespace
