#ifndef LEAFSWEEP_PKG_DATABASE_ACCESS_H
#define LEAFSWEEP_PKG_DATABASE_ACCESS_H

#include <string>

#include "src/pkg/package_tool.h"

// Whether pkg would let this user change its database. pkg's delete refuses
// at once, before it reads anything else, when the user may not write the
// database; the program asks first, so that nobody chooses packages for a
// delete that can never happen.
struct database_access {
  enum class verdict {
    may_change,
    may_not,  // dir names the database's directory
    unknown,  // pkg did not say where its database is
  };
  verdict answer = verdict::unknown;
  std::string dir;
};

// Asks the tool where its database is (database_dir_line) and checks that
// directory as pkg's delete does.
database_access check_database_access(package_tool& tool);

// Whether this process, with its effective ids, may change the database in
// dir: read the directory, and read and write local.sqlite in it, as
// pkgdb_access in pkg's libpkg/pkgdb.c checks before a delete. A database
// that is not there is pkg's to report ("No packages installed").
database_access::verdict access_to(const std::string& dir);

#endif
