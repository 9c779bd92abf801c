#!/bin/sh
# The README walks the round with text that does not fit on the sample:
# its commands must work as written, and print what the README shows.
# usage: readme_moved_round_test.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1 build_dir=$2
. "$source_dir/tests/readme_sample_dir.sh"
# The first fenced block after the line that introduces the round, and
# the first after the line that says what it prints.
block() {
  awk -v start="$1" 'index($0, start) == 1 { after = 1; next }
       after && /^```/ { if (inside) exit; inside = 1; next }
       inside' "$source_dir/README.md"
}
block 'The round with text that does not fit' > "$dir/round.sh"
block 'It prints (the report' > "$dir/said.txt"
test -s "$dir/round.sh"
test -s "$dir/said.txt"
(cd "$dir" && bash -e -o pipefail round.sh) > "$dir/out.txt" 2>&1
diff -u "$dir/said.txt" "$dir/out.txt"
