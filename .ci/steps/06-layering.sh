#!/usr/bin/env bash
# The program's two layers stay apart. src/pkg/ talks to the package tool
# and knows nothing of the screen: none of its files includes a dialog or
# curses header, or a header of src/ui/, which would bring them in. And a
# child's wait status is decoded in src/pkg/process.cc alone, into how the
# child ended, which everything else reads. Each offending line is printed.
set -euo pipefail
status=0

screen_include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](src/ui/|ncursesw?/|([^">]*/)?(dialog|dlg_[^">/]*|curses|ncurses[^">/]*|term|termcap|unctrl)\.h[">])'
if grep -rnE "$screen_include" src/pkg; then
  echo "layering: src/pkg/ must not include the screen's headers (above)" >&2
  status=1
fi

wait_macros='W(IFEXITED|EXITSTATUS|IFSIGNALED|TERMSIG|IFSTOPPED)'
if grep -rnwE "$wait_macros" src | grep -v '^src/pkg/process\.cc:'; then
  echo "layering: only src/pkg/process.cc may decode a wait status (above)" >&2
  status=1
fi

[ "$status" -eq 0 ] && echo "layering: src/pkg/ draws nothing; wait statuses are read in src/pkg/process.cc"
exit "$status"
