/* Stands in for the package tool as the file "tool" of leafsweep-cwd-tool,
   a link to this program: appends to descriptors.log, in the working
   directory, a line with the descriptors it was started with, in ascending
   order, then executes the stand-in package tool (PKG_STANDIN) with its
   words. They are read from /proc/self/fd before anything else is opened;
   reading the directory opens one more, which is left out. */
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

enum { most_descriptors = 256, cannot_record = 70 };

/* Writes the decimal digits of value, which is not negative, at to;
   returns how many there are. */
static size_t put_number(char* to, int value) {
  char digits[12];
  size_t count = 0;
  do {
    digits[count++] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < count; ++i)
    to[i] = digits[count - 1 - i];
  return count;
}

static int ascending(const void* a, const void* b) {
  int x = *(const int*)a;
  int y = *(const int*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  (void)argc;
  int descriptors[most_descriptors];
  size_t count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == NULL)
    return cannot_record;
  const struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    if (entry->d_name[0] == '.')
      continue;
    int fd = (int)strtol(entry->d_name, NULL, 10);
    if (fd != dirfd(dir) && count < most_descriptors)
      descriptors[count++] = fd;
  }
  (void)closedir(dir);
  qsort(descriptors, count, sizeof *descriptors, ascending);

  char line[most_descriptors * 12 + 2];
  size_t length = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i != 0)
      line[length++] = ' ';
    length += put_number(line + length, descriptors[i]);
  }
  line[length++] = '\n';
  int log = open("descriptors.log", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log == -1 || write(log, line, length) != (ssize_t)length)
    return cannot_record;
  (void)close(log);

  argv[0] = (char*)PKG_STANDIN;
  execv(PKG_STANDIN, argv);
  return 127;
}
