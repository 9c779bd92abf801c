#!/bin/sh
# The manuals hold together: every man page's SEE ALSO names the other three
# programs, and no README command runs an unbounded number of build jobs (a
# bare --parallel is make -j, which swamps a small machine).
# usage: docs_test.sh SOURCE_DIR
set -eu
root=$1
programs="dadivurorezud dadivurorezud-table dadivurorezud-script dadivurorezud-insert"
status=0
for page in $programs; do
  see_also=$(sed -n '/^\.SH "*SEE ALSO/,/^\.SH/p' "$root/man/$page.1")
  for other in $programs; do
    [ "$other" = "$page" ] && continue
    if ! printf '%s\n' "$see_also" | grep -q "^\.BR $other (1)"; then
      echo "man/$page.1: SEE ALSO does not name $other" >&2
      status=1
    fi
  done
done
# Every line of the README's sh blocks that passes --parallel gives it a
# count.
unbounded=$(awk '/^```sh$/ {inside = 1; next} /^```$/ {inside = 0} inside' "$root/README.md" |
  grep -n -E -e '--parallel([^ 0-9]|$| +[^ 0-9])' || true)
if [ -n "$unbounded" ]; then
  echo "README commands with an unbounded --parallel:" >&2
  echo "$unbounded" >&2
  status=1
fi
exit $status
