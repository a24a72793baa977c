#!/usr/bin/env bash
# Every product source compiles for DragonFly BSD against its own headers,
# and every symbol the objects take from outside the program is exported by
# its libraries (tools/dragonfly-compile.sh). Files named as arguments are
# checked along with them.
set -euo pipefail
sh tools/deps.sh clang llvm
sh tools/dragonfly-compile.sh "$@"
