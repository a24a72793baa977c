#!/bin/sh
# Lays out every tracked C and C++ file (the fuzzers' corpus aside, which is
# data) by .clang-format. With --check it changes nothing and fails, naming
# each line, where a file is not laid out so: .ci/steps/05-format.sh runs
# that. CLANG_FORMAT names another clang-format than the one on PATH.
set -eu
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
case ${1:-} in
  --check) set -- --dry-run -Werror ;;
  "") set -- -i ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
git ls-files -z -- '*.c' '*.cc' '*.h' ':(exclude)fuzz/corpus/*' | xargs -0 "$clang_format" "$@"
