#!/bin/sh
# Compiles every product source (src/**/*.cc) for DragonFly BSD with clang's
# DragonFly target against DragonFly's own headers, then checks that every
# symbol the objects take from outside the program is one that DragonFly's
# libraries export. A call, constant or header that only Linux has fails
# here rather than on a DragonFly machine. Nothing is linked.
#
# The headers and export lists are the project's test equipment,
# dragonfly-5.8-amd64.tar.xz (LEAFSWEEP_DRAGONFLY_SYSROOT, by default
# ../shared/vendor/sysroot beside the source tree; its README says what it
# holds). It is unpacked afresh into build-dragonfly/ at each run, and the
# objects go there too.
#
# Files named as arguments are compiled and checked along with src/.

set -eu
# One collation for sort and comm.
export LC_ALL=C

top=$(cd "$(dirname "$0")/.." && pwd)
sysroot_dir=${LEAFSWEEP_DRAGONFLY_SYSROOT:-$top/../shared/vendor/sysroot}
archive=$sysroot_dir/dragonfly-5.8-amd64.tar.xz
build="build-dragonfly"
cxx=${CXX_DRAGONFLY:-clang++}

fail() {
  echo "dragonfly-compile: $*" >&2
  exit 1
}

# Debian's llvm package installs llvm-nm; llvm-N only llvm-nm-N.
nm=$(command -v llvm-nm || true)
for candidate in /usr/bin/llvm-nm-[0-9]*; do
  [ -n "$nm" ] || [ ! -x "$candidate" ] || nm=$candidate
done
[ -n "$nm" ] || fail "llvm-nm is missing (Debian package llvm)"
command -v "$cxx" >/dev/null || fail "$cxx is missing (Debian package clang)"
[ -f "$archive" ] ||
  fail "$archive is missing; set LEAFSWEEP_DRAGONFLY_SYSROOT to the directory that holds it"

# Absolute paths for the files named, before leaving the caller's directory.
extra=""
for f in "$@"; do
  [ -f "$f" ] || fail "$f: no such file"
  case $f in *[[:space:]]*) fail "$f: a path with blanks is not supported" ;; esac
  extra="$extra $(cd "$(dirname "$f")" && pwd)/$(basename "$f")"
done

cd "$top"
rm -rf "$build"
mkdir -p "$build/sysroot" "$build/obj"
tar -xJf "$archive" -C "$build/sysroot"
inc=$build/sysroot/usr/include
exports=$build/sysroot/exports
if [ ! -d "$inc/c++/8.3.1" ] || [ ! -d "$exports" ]; then
  fail "$archive does not hold usr/include/c++/8.3.1 and exports/"
fi
libraries=$(cd "$exports" && echo *)

# libstdc++ first, then the compiler's own headers, then the system's: the
# C++ headers' #include_next of <stdlib.h> and the like must find the
# system's, and <stddef.h>/<stdarg.h> come from the compiler.
resource=$("$cxx" -print-resource-dir)/include
set -- --target=x86_64-unknown-dragonfly6.4 -std=c++17 -Wall -Wextra -Werror \
  -nostdinc -nostdinc++ \
  -isystem "$inc/c++/8.3.1" -isystem "$resource" -isystem "$inc" -isystem "$inc/priv/ncurses" \
  -I "$top" -DLEAFSWEEP_PKG_TOOL='"/usr/local/sbin/pkg"'

# Each object's source, one "object source" pair a line, for the messages.
: >"$build/objects"
broken=""
n=0
for src in $(git ls-files 'src/*.cc') $extra; do
  # A tracked file deleted from the work tree is no longer a source.
  [ -f "$src" ] || continue
  n=$((n + 1))
  case $src in
    /*) obj=$build/obj/extra/$n-$(basename "$src" .cc).o ;;
    *) obj=$build/obj/${src%.cc}.o ;;
  esac
  mkdir -p "$(dirname "$obj")"
  if "$cxx" "$@" -c "$src" -o "$obj"; then
    echo "$obj $src" >>"$build/objects"
  else
    broken="$broken $src"
  fi
done
[ "$n" -gt 0 ] || fail "no source found under src/"

# What the program defines itself is not external. The C++ runtime's own
# symbols (libstdc++, libsupc++, libgcc's unwinder, the stack protector)
# have no export list here; the sysroot's README sets them aside.
cut -d ' ' -f 1 "$build/objects" | xargs -r "$nm" -g --defined-only -j | sort -u >"$build/defined"
sort -u "$exports"/* >"$build/exported"
: >"$build/external"
: >"$build/missing"
while read -r obj src; do
  "$nm" -u -j "$obj" |
    grep -vE '^(_Z|__cxa_|_Unwind_|__gxx_personality_v0$|__dso_handle$|__stack_chk_)' |
    sort -u | comm -23 - "$build/defined" | tee -a "$build/external" |
    comm -23 - "$build/exported" |
    while read -r sym; do
      echo "dragonfly-compile: $src ($obj): $sym is exported by none of" \
        "DragonFly's $libraries" >&2
      echo "$sym" >>"$build/missing"
    done
done <"$build/objects"

status=0
if [ -n "$broken" ]; then
  echo "dragonfly-compile: these sources do not compile for DragonFly (above):$broken" >&2
  status=1
fi
if [ -s "$build/missing" ]; then
  echo "dragonfly-compile: symbols that DragonFly does not export (above): $(sort -u "$build/missing" | wc -l)" >&2
  status=1
fi
[ "$status" -eq 0 ] || exit "$status"

echo "dragonfly: $n sources compile for x86_64 DragonFly with no warning, and the" \
  "$(sort -u "$build/external" | wc -l) external symbols they use are all exported"
