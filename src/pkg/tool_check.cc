/*
 * Tells whether the package tool's path could be executed, from stat, access and its first four
 * bytes, and returns 0 or the errno value of what is wrong.
 */
#include "src/pkg/tool_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "src/pkg/tool_path.h"

int tool_fault() {
  struct stat info;
  if (stat(pkg_tool_path, &info) == -1)
    return errno;
  if (S_ISDIR(info.st_mode))
    return EISDIR;
  // Devices, sockets, pipes and other non-regular files give EACCES.
  if (!S_ISREG(info.st_mode))
    return EACCES;
  if (access(pkg_tool_path, X_OK) == -1)
    return errno;
  // A file that may be executed without being read is taken as it is.
  int fd = open(pkg_tool_path, O_RDONLY | O_CLOEXEC);
  if (fd == -1)
    return 0;
  char start[4] = {};
  ssize_t got = read(fd, start, sizeof start);
  (void)close(fd);
  // Only an ELF magic number or a leading "#!" passes; a shorter read or any other start gives
  // ENOEXEC.
  bool program = got == 4 && memcmp(start, "\177ELF", 4) == 0;
  bool script = got >= 2 && memcmp(start, "#!", 2) == 0;
  return program || script ? 0 : ENOEXEC;
}
